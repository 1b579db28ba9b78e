// Every wizard page rendered natively on Windows (ui/win32): the window's title,
// every control of the template as a window of the system's class with its text, the About
// item in the system menu, and a screenshot of each page (PNG, in TARVIK_SCREENSHOT_DIR).
// Needs a display: under Wine, an X server (scripts/checks/windows runs it under Xvfb).
#include "app/tarvik_app.h"
#include "platform/api/windows_headers.h"
#include "resources/dialogs.h"
#include "ui/win32/win32_dialog_backend.h"
#include "wizard/about_dlg.h"
#include "wizard/app_object_dlg.h"
#include "wizard/source_dlg.h"
#include "wizard/type_library_dlg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::dialog;

namespace {

// ---- A PNG writer: 8-bit RGB, stored (uncompressed) deflate blocks ----

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // Built once, on the first call: entry n is the CRC remainder of the single byte n after eight
    // shift steps with the reflected polynomial. For n = 1 the first step gives 0xEDB88320 and the
    // seven after it end at 0x77073096.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and again on return lets a caller continue a checksum by passing the
    // previous result as crc; the default 0 starts a new one.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG wants its numbers: 0x12345678 is appended as 12 34 56 78.
// The cast keeps just the low eight bits of each shifted value.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends length, type, data and CRC. type must have at least four characters, since exactly four
// are read.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the CRC below covers type and data, which is why
    // those two are joined in body first. An empty chunk such as IEND has length 0 and a CRC over
    // its four letters.
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian(out, Crc32(body.data(), body.size()));
}

// rows: height rows of width RGB triples, each row led by filter byte 0.
std::vector<std::uint8_t> PngFile(int width, int height, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth 8 and colour type 2 (RGB) must agree with the three bytes per pixel that
    // SaveScreenshot puts in rows.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    // Adler-32 over the uncompressed rows, which closes the zlib stream. Reducing at each byte
    // keeps both sums below 65521, so b fits the upper 16 bits when they are packed. A single zero
    // byte gives a = 1, b = 1, stored as 00 01 00 01.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, hence at most 65535 bytes each. 70000 bytes become a
    // block of 65535 and a final one of 4465. The test for at == 0 lets empty input still produce
    // one final block of length 0, which the stream needs to be complete.
    for (std::size_t at = 0; at < rows.size() || at == 0; at += 65535) {
        const std::size_t size = std::min<std::size_t>(65535, rows.size() - at);
        const bool last = at + size >= rows.size();
        zlib.push_back(last ? 1 : 0);
        // Length, then its complement, both low byte first, unlike the big-endian numbers in the
        // rest of the PNG.
        zlib.push_back(static_cast<std::uint8_t>(size));
        zlib.push_back(static_cast<std::uint8_t>(size >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~size));
        zlib.push_back(static_cast<std::uint8_t>(~size >> 8));
        zlib.insert(zlib.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                    rows.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (last)
            break;
    }
    PutBigEndian(zlib, (b << 16) | a);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

// The window as it is on the screen, frame and caption included.
bool SaveScreenshot(HWND window, const std::string& name) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A window without area has no pixels to copy, so the caller's EXPECT_TRUE reports it and no
    // file is written.
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 of the memory is the top row, the
    // order in which PNG stores rows.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits per pixel each row is a multiple of four bytes and has no padding; the pixel
    // address below, (y * width + x) * 4, relies on that.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen at the window's position, not from the window's own device context,
    // so whatever covers the window at that moment appears in the picture too.
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch its calls; the copy has to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::vector<std::uint8_t> rows;
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        // Filter byte 0 means the row is stored unfiltered. A 2 by 2 picture therefore takes 2 *
        // (1 + 6) = 14 bytes.
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            // The bitmap holds blue, green, red and an unused byte; PNG wants red first.
            rows.insert(rows.end(), {p[2], p[1], p[0]});
        }
    }
    // A bitmap must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const std::filesystem::path dir = TARVIK_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const std::vector<std::uint8_t> png = PngFile(width, height, rows);
    std::ofstream out(dir / (name + ".png"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string Text(HWND window) {
    // Holds 511 characters and the terminator. A longer text is cut and would then differ from the
    // control's full text in ExpectControlsMatch.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Group boxes, radio buttons and check boxes are all styles of the system's Button class, and
// icons are a style of Static, so several kinds share a name. A kind outside the switch gives an
// empty string, which matches no window class.
const char* SystemClass(ControlKind kind) {
    switch (kind) {
    case ControlKind::GroupBox:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::PushButton:
        return "Button";
    case ControlKind::Label:
    case ControlKind::Icon:
        return "Static";
    case ControlKind::Edit:
        return "Edit";
    case ControlKind::ComboBox:
        return "ComboBox";
    case ControlKind::ListBox:
        return "ListBox";
    }
    return "";
}

// Compares the native window with the dialog's own state, so the expected values are what the
// dialog holds now, not constants. A missing control ends this function alone; RenderPage's check
// goes on to the screenshot.
void ExpectControlsMatch(HWND page, CDialog& dialog) {
    char title[256] = {};
    GetWindowTextA(page, title, sizeof title);
    EXPECT_EQ(std::string(title), dialog.Template().title);
    const auto& controls = dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CControl& control = *controls[i];
        HWND window = GetDlgItem(page, Win32ControlId(control.Id(), i));
        ASSERT_NE(window, nullptr) << dialog.Template().title << " control " << i;
        // Window class names are case-insensitive, so the comparison ignores case.
        EXPECT_EQ(_stricmp(ClassName(window).c_str(), SystemClass(control.Kind())), 0)
            << ClassName(window);
        EXPECT_EQ(IsWindowEnabled(window) != FALSE, control.IsWindowEnabled()) << i;
        // Lists are compared by item count and icons by having an image, and neither has its text
        // checked. Radio buttons and check boxes have their state checked and then fall through to
        // the text comparison used for the remaining kinds.
        switch (control.Kind()) {
        case ControlKind::ComboBox:
            EXPECT_EQ(SendMessageA(window, CB_GETCOUNT, 0, 0), control.GetCount());
            break;
        case ControlKind::ListBox:
            EXPECT_EQ(SendMessageA(window, LB_GETCOUNT, 0, 0), control.GetCount());
            break;
        case ControlKind::Icon:
            EXPECT_NE(SendMessageA(window, STM_GETICON, 0, 0), 0);
            break;
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
            EXPECT_EQ(SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED,
                      control.GetCheck() != 0);
            [[fallthrough]];
        default:
            EXPECT_EQ(Text(window), control.GetWindowText()) << i;
        }
    }
}

struct PageSearch {
    std::string title;
    HWND found;
};

BOOL CALLBACK MatchPage(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<PageSearch*>(parameter);
    // A hidden window does not count, so a page is found once it is actually shown. Returning
    // FALSE stops the enumeration at the first match.
    if (IsWindowVisible(window) && Text(window) == search->title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The dialog of this thread whose title is the template's.
HWND FindPage(const CDialog& dialog) {
    PageSearch search{dialog.Template().title, nullptr};
    // The enumeration finishes before this call returns, so passing a pointer to the local search
    // is valid.
    EnumThreadWindows(GetCurrentThreadId(), &MatchPage, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What one run of a page does once the page is on the screen.
struct PageVisit {
    CDialog* dialog = nullptr;
    std::function<void(HWND)> check;
    bool visited = false;
    int ticks = 0;
};
// A timer callback has no parameter for user data, so the running visit is reached through this
// pointer. It is set just while RenderPage is inside DoModal, and one page runs at a time.
PageVisit* g_visit = nullptr;

// Runs from the message loop of the thread that set the timer, while DoModal is still active on
// that thread; FindPage depends on this because it searches the current thread's windows.
void CALLBACK OnTick(HWND, UINT, UINT_PTR timer, DWORD) {
    PageVisit& visit = *g_visit;
    HWND page = FindPage(*visit.dialog);
    // Ticks are counted only while the page is missing. At 200 ms each, the 50th miss, after about
    // 10 seconds, gives up.
    if (!page && ++visit.ticks < 50)
        return;
    // Stopped before the check runs, so that messages handled during the check cannot start a
    // second one.
    KillTimer(nullptr, timer);
    if (page) {
        visit.visited = true;
        // Makes the window paint what is pending now, since the screenshot reads the screen.
        UpdateWindow(page);
        visit.check(page);
    }
    // Asked for in both cases, found or not, because the test is blocked in DoModal. On giving up,
    // visited stays false and RenderPage fails the test.
    visit.dialog->UserClose();
}

class Win32PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = CreateWin32DialogBackend();
        // Without a backend the test bodies do not run, so they may dereference m_backend without
        // testing it.
        if (!m_backend)
            GTEST_SKIP() << "no display to show windows on";
        m_app.InitDictionary();
    }

    // Shows the page modally and checks it from the timer. The visit and the lambda's references
    // live on this stack frame, which outlasts them because DoModal blocks until the page closes.
    void RenderPage(CDialog& dialog, const std::string& name,
                    std::function<void(HWND)> more = {}) {
        PageVisit visit;
        visit.dialog = &dialog;
        visit.check = [&](HWND page) {
            ExpectControlsMatch(page, dialog);
            if (more)
                more(page);
            EXPECT_TRUE(SaveScreenshot(page, name)) << name;
        };
        g_visit = &visit;
        // Must be set before DoModal, which does not return until the page is closed. Without a
        // window the system picks the timer's id, which OnTick receives and uses to stop it.
        SetTimer(nullptr, 0, 200, &OnTick);
        dialog.DoModal();
        g_visit = nullptr;
        EXPECT_TRUE(visit.visited) << name;
    }

    struct NullTerminal : CUserInterface {
        void ShowMessage(const std::string&) override {}
        void ShowInformation(const std::string&) override {}
        void ShowHelp(const std::string&) override {}
    };

    std::unique_ptr<CDialogBackend> m_backend;
    // Declared before m_app, which is constructed with a reference to it.
    NullTerminal m_terminal;
    CTarvikApp m_app{m_terminal};
};

TEST_F(Win32PagesTest, SourcePageWithTheAboutItemInTheSystemMenu) {
    CSourceDlg page(m_app, *m_backend);
    RenderPage(page, "win32-source", [](HWND window) {
        // FALSE asks for the window's own copy of the menu, with the added item; TRUE would reset
        // it to the default.
        HMENU menu = GetSystemMenu(window, FALSE);
        ASSERT_NE(menu, nullptr);
        char text[128] = {};
        EXPECT_GT(GetMenuStringA(menu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND), 0);
        EXPECT_EQ(std::string(text), "&About Fortran Tarvik...");
    });
}

// The libraries offered depend on the registry of the machine, so the count is compared with the
// dialog's own and not with a fixed number.
TEST_F(Win32PagesTest, TypeLibraryPage) {
    m_app.SetAt(kEncapType, kEncapTlbCom);
    CTypeLibraryDlg page(m_app, *m_backend);
    RenderPage(page, "win32-type-library");
}

TEST_F(Win32PagesTest, ApplicationObjectPage) {
    CAppObjectDlg page(m_app, *m_backend);
    RenderPage(page, "win32-application-object");
}

TEST_F(Win32PagesTest, AboutBox) {
    CAboutDlg page(*m_backend);
    RenderPage(page, "win32-about");
}

TEST_F(Win32PagesTest, CommandLineHelp) {
    CCommandLineHelpDlg page(*m_backend);
    // Filled in before RenderPage, which returns only after the page has closed.
    page.m_helpText = "TARVIK - writes a Fortran 90 module from COM type information\r\n"
                      "Usage:  tarvik [options] typeinfo-name\r\n";
    RenderPage(page, "win32-help");
}

} // namespace
