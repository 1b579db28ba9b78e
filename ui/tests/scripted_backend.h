// A dialog backend without a display: each modal run plays the next script queued for its
// template, then ends the way the close box would. Message boxes and file dialogs are
// recorded and answered from queues.
#pragma once

#include "ui/dialog.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::dialog {

// Windows made here keep a reference to the backend and take their scripts from it, so the backend
// must outlive them. The public members are the record that tests read and the answers they set
// beforehand.
class CScriptedBackend : public CDialogBackend {
public:
    using Script = std::function<void(CDialog&)>;

    // The next modal run of a dialog with this template plays the script.
    void OnDialog(int templateId, Script script) {
        // Scripts for one template queue up and play in the order they were added, one for each
        // run.
        m_scripts[templateId].push_back(std::move(script));
    }

    std::unique_ptr<CDialogWindow> CreateDialogWindow(CDialog& dialog) override {
        // Recorded when the window is created, before its script runs, so nested dialogs appear
        // after the one that opened them.
        shown.push_back(dialog.Template().id);
        return std::make_unique<CScriptedWindow>(*this, dialog);
    }
    int MessageBox(const std::string& text, const std::string& title, MessageBoxIcon) override {
        messages.push_back(text);
        titles.push_back(title);
        return IDOK;
    }
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override {
        openRequests.push_back(request);
        // The request is recorded even when no answer is queued and the caller sees a cancelled
        // dialog.
        return Answer(openAnswers);
    }
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override {
        saveRequests.push_back(request);
        return Answer(saveAnswers);
    }
    // waitDepth falls again with each EndWaitCursor and is back at 0 when calls are balanced;
    // waitCursors only grows and tells how often a wait began.
    void BeginWaitCursor() override { ++waitDepth, ++waitCursors; }
    void EndWaitCursor() override { --waitDepth; }
    // Every byte counts as 6 units whatever the font, so widths are predictable: "abc" gives 18.
    int TextExtent(const CControl&, std::string_view text) override {
        return static_cast<int>(text.size()) * kCharWidth;
    }
    int AverageCharWidth(const CControl&) override { return kCharWidth; }
    bool CreatePointFont(const FontSpec& font) override {
        // The request is recorded whether or not fontsAvailable lets it succeed.
        fonts.push_back(font);
        return fontsAvailable;
    }

    static constexpr int kCharWidth = 6;

    std::vector<int> shown; // template ids, in the order the dialogs opened
    std::vector<std::string> messages;
    std::vector<std::string> titles;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    // A queued nullopt also means cancelled, which allows a cancel between two real answers.
    std::deque<std::optional<std::string>> openAnswers; // empty queue: cancelled
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<FontSpec> fonts;
    bool fontsAvailable = true;
    int waitDepth = 0;
    int waitCursors = 0;
    int waitDepthAtGenerate = -1;

private:
    class CScriptedWindow : public CDialogWindow {
    public:
        CScriptedWindow(CScriptedBackend& backend, CDialog& dialog)
            : m_backend(backend), m_dialog(dialog) {}
        void Run() override {
            // The lookup creates an empty queue for a template without scripts; such a dialog is
            // simply closed.
            auto& queue = m_backend.m_scripts[m_dialog.Template().id];
            if (!queue.empty()) {
                // The script leaves the queue before it runs. A dialog with the same template
                // opened from inside it then gets the next script, and a script that throws is not
                // played again.
                Script script = std::move(queue.front());
                queue.pop_front();
                script(m_dialog);
            }
            // A script may have ended the dialog itself, for example by clicking OK; that result
            // is kept.
            if (!m_dialog.IsEnded())
                m_dialog.UserClose();
            // The dialog may handle the close without ending. Ending it here guarantees that a run
            // cannot return with the dialog still open.
            if (!m_dialog.IsEnded())
                m_dialog.EndDialog(IDCANCEL);
        }
        // There is nothing to redraw: scripts read the state straight from the dialog, so the
        // change calls are ignored.
        void ControlChanged(const CControl&) override {}
        void FocusChanged(int) override {}
        void FrameChanged() override {}
        void Ended(int) override {}

    private:
        CScriptedBackend& m_backend;
        CDialog& m_dialog;
    };

    // Takes the oldest answer and removes it; with none left the result is nullopt.
    static std::optional<std::string> Answer(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    std::map<int, std::deque<Script>> m_scripts;
};

// Lets a CWizardInterface own a backend while the test keeps the scripted one.
class CForwardingBackend : public CDialogBackend {
public:
    // Holds only a reference: the target must outlive this object and all windows made through it.
    explicit CForwardingBackend(CDialogBackend& target) : m_target(target) {}
    std::unique_ptr<CDialogWindow> CreateDialogWindow(CDialog& dialog) override {
        // The window belongs to the target's world: scripts and records are looked up there, not
        // here.
        return m_target.CreateDialogWindow(dialog);
    }
    int MessageBox(const std::string& text, const std::string& title,
                   MessageBoxIcon icon) override {
        return m_target.MessageBox(text, title, icon);
    }
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override {
        return m_target.OpenFileDialog(request);
    }
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override {
        return m_target.SaveFileDialog(request);
    }
    void BeginWaitCursor() override { m_target.BeginWaitCursor(); }
    void EndWaitCursor() override { m_target.EndWaitCursor(); }
    int TextExtent(const CControl& control, std::string_view text) override {
        return m_target.TextExtent(control, text);
    }
    int AverageCharWidth(const CControl& control) override {
        return m_target.AverageCharWidth(control);
    }
    bool CreatePointFont(const FontSpec& font) override { return m_target.CreatePointFont(font); }

private:
    CDialogBackend& m_target;
};

} // namespace tarvik::dialog
