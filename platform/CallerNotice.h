#pragma once
// The notice a calling program receives when this program ends: an X11 ClientMessage
// to the caller's window (format 32, type = the caller's message number, data[0] = the
// caller's number, data[1] = the result code), and a request to bring that window to
// the front. The same request brings this program's running window forward when a
// second copy is started. Nothing is sent when no display can be reached.

#include <QString>
#include <cstdint>

namespace platform {

struct CallerNotice {
    std::uint32_t window = 0;
    std::uint32_t message = 0;
    std::int32_t number = 0;
    std::int32_t result = 0;
};

/// Asks the window manager on $DISPLAY to bring window to the front. False when no
/// display could be reached or window is 0.
bool activateWindow(std::uint32_t window, QString *errorText = nullptr);

/// Sends the notice on the display named by $DISPLAY. False when no display could be
/// reached or window is 0; errorText receives why.
bool postCallerNotice(const CallerNotice &notice, QString *errorText = nullptr);

} // namespace platform
