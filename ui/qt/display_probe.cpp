/*
 * Finds out whether a display server is listening by connecting a stream socket to the address
 * that the text describes and closing it at once. An X11 name is taken as a socket path when it
 * starts with a slash, and is otherwise split into host and number, which lead to a local socket
 * or to TCP; a Wayland name leads to a socket file. No protocol data is exchanged, so true means
 * that something accepted the connection, not that it would serve this client.
 */
#include "ui/qt/display_probe.h"

#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvik::dialog {

namespace {

bool ConnectUnixSocket(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0; // an abstract name starts with a NUL
    // One byte stays spare: with Linux's 108-byte sun_path a file name may have 107 bytes, an
    // abstract name 106.
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The exact length matters for an abstract socket, where trailing zero bytes within the length
    // would count as part of the name.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

bool ConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        connected = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

// The display number of "[host]:N[.screen]", or -1 when the text is not of that form.
int DisplayNumber(const std::string& display, std::string& host) {
    // The last colon separates the number, so a host may contain colons itself.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 >= display.size())
        return -1;
    host = display.substr(0, colon);
    int number = 0;
    std::size_t i = colon + 1;
    for (; i < display.size() && display[i] >= '0' && display[i] <= '9'; ++i) {
        number = number * 10 + (display[i] - '0');
        // Tested after each digit, which keeps number from overflowing and 6000 + number within
        // the ports: 59535 is the largest accepted.
        if (number > 65535 - 6000)
            return -1;
    }
    if (i == colon + 1 || (i < display.size() && display[i] != '.'))
        return -1;
    return number;
}

} // namespace

bool X11DisplayReachable(const std::string& display) {
    // A path to the socket itself, as some systems put in DISPLAY.
    if (!display.empty() && display[0] == '/')
        return ConnectUnixSocket(display.substr(0, display.rfind(':')), false) ||
               ConnectUnixSocket(display, false);
    std::string host;
    const int number = DisplayNumber(display, host);
    if (number < 0)
        return false;
    if (host.empty() || host == "unix") {
        const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
        return ConnectUnixSocket(socketPath, false) || ConnectUnixSocket(socketPath, true);
    }
    return ConnectTcp(host, 6000 + number);
}

bool WaylandDisplayReachable(const std::string& display, const std::string& runtimeDir) {
    if (display.empty())
        return false;
    if (display[0] == '/')
        return ConnectUnixSocket(display, false);
    return !runtimeDir.empty() && ConnectUnixSocket(runtimeDir + "/" + display, false);
}

} // namespace tarvik::dialog
