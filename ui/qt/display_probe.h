// Whether the display that the environment names can be reached, asked before Qt is started:
// Qt ends the process when it cannot connect to the display it was told to use.
#pragma once

#include <string>

namespace tarvik::dialog {

// The X11 display in DISPLAY ("[host]:N[.screen]", a Unix socket when the host is empty or
// "unix", TCP port 6000+N otherwise) accepts a connection.
bool X11DisplayReachable(const std::string& display);
// The Wayland socket named by WAYLAND_DISPLAY (relative to runtimeDir unless absolute)
// accepts a connection.
bool WaylandDisplayReachable(const std::string& display, const std::string& runtimeDir);

} // namespace tarvik::dialog
