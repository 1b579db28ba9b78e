/*
 * Checks that a display counts as reachable only when something listens at its socket. One test
 * probes a real listening Unix socket by name and folder and by full path; the other feeds X11
 * display strings that lead to no server.
 */
#include "testing/temp_folder.h"
#include "ui/qt/display_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvik::dialog;

namespace {

// A listening Unix socket in a fresh directory, standing in for a display server.
class ListeningSocket {
public:
    ListeningSocket() : m_path(m_dir.Below("wayland-7")) {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // No accept is needed: a connect to a listening Unix stream socket succeeds while the
        // backlog has room.
        EXPECT_EQ(listen(m_fd, 4), 0);
    }
    ~ListeningSocket() { close(m_fd); }
    const std::string& Dir() const { return m_dir.Path(); }
    const std::string& Path() const { return m_path; }

private:
    // Declared before m_path, whose initializer builds the path from it.
    tarvik::test::TempFolder m_dir{"tarvik-display"};
    std::string m_path;
    int m_fd = -1;
};

TEST(DisplayProbe, ReachesOnlyDisplaysThatAcceptAConnection) {
    ListeningSocket server;
    EXPECT_TRUE(WaylandDisplayReachable("wayland-7", server.Dir()));
    EXPECT_TRUE(WaylandDisplayReachable(server.Path(), ""));
    EXPECT_TRUE(X11DisplayReachable(server.Path()));
    EXPECT_FALSE(WaylandDisplayReachable("wayland-8", server.Dir()));
    // The name that was reachable above fails without a folder to look it up in.
    EXPECT_FALSE(WaylandDisplayReachable("wayland-7", ""));
    EXPECT_FALSE(WaylandDisplayReachable("", server.Dir()));
}

TEST(DisplayProbe, StaleOrMalformedX11DisplaysAreNotReachable) {
    for (const char* display :
         {":4711", "unix:4711.0", "localhost:4711", ":", "", "host", ":x", ":99999", ":1.", "::"}) {
        EXPECT_FALSE(X11DisplayReachable(display)) << display;
    }
}

} // namespace
