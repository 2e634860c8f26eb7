/*
 * Opens a short-lived X connection for each call, queues client messages on it and closes it on
 * return. Both public functions share the same path: connect, send the activation request to the
 * root window, then wait for a server reply before the connection is dropped. The notice itself is
 * queued between the last two steps. No state is kept between calls, and failures come back as
 * false with an English reason.
 */
#include "CallerNotice.h"

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

xcb_atom_t internAtom(xcb_connection_t *conn, const char *name)
{
    // The 0 lets the server create an atom that does not exist yet, so NONE here means the request
    // itself failed.
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(conn, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void sendClientMessage(xcb_connection_t *conn, xcb_window_t destination, xcb_window_t window,
                       xcb_atom_t type, std::uint32_t eventMask, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // This only queues the 32-byte event; nothing is certain to leave the process until
    // roundTrip().
    xcb_send_event(conn, 0, destination, eventMask, reinterpret_cast<const char *>(&event));
}

// Asks the window manager to activate window (a request to the root window, as a
// pager or a tool makes it; the window manager decides).
void requestActivation(xcb_connection_t *conn, int screenNumber, xcb_window_t window)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Walks to the screen the display name selected: for ":0.1" screenNumber is 1, so one step is
    // taken.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    const xcb_atom_t active = internAtom(conn, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    const std::uint32_t data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0}; // 2: request from a pager/tool
    sendClientMessage(conn, it.data->root, window, active,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, data);
}

// A connection to the display named by $DISPLAY, or nothing with why.
std::unique_ptr<xcb_connection_t, Disconnect> connectDisplay(int &screenNumber, const char *&why)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        why = "no display";
        return nullptr;
    }
    // xcb_connect reports failure through an error object rather than null, hence the second test;
    // that object must be disconnected too, which the deleter does.
    std::unique_ptr<xcb_connection_t, Disconnect> conn(xcb_connect(nullptr, &screenNumber));
    if (!conn || xcb_connection_has_error(conn.get())) {
        why = "the display cannot be reached";
        return nullptr;
    }
    return conn;
}

// Makes sure the server has taken what was sent before the connection closes.
bool roundTrip(xcb_connection_t *conn)
{
    // The server handles a connection's requests in order, so this reply shows that the earlier
    // ones were processed. True does not prove that the target window existed or that the window
    // manager complied.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return !xcb_connection_has_error(conn);
}

} // namespace

bool activateWindow(std::uint32_t window, QString *errorText)
{
    // This reason stands only when window is 0; connectDisplay() overwrites it on failure.
    const char *why = "no window";
    int screenNumber = 0;
    auto conn = window ? connectDisplay(screenNumber, why) : nullptr;
    if (conn) {
        requestActivation(conn.get(), screenNumber, window);
        if (roundTrip(conn.get()))
            return true;
        why = "the display connection failed";
    }
    if (errorText)
        *errorText = QString::fromUtf8(why);
    return false;
}

bool postCallerNotice(const CallerNotice &notice, QString *errorText)
{
    auto fail = [errorText](const char *why) {
        if (errorText)
            *errorText = QString::fromUtf8(why);
        return false;
    };
    if (notice.window == 0)
        return fail("no caller window");
    int screenNumber = 0;
    const char *why = nullptr;
    const auto conn = connectDisplay(screenNumber, why);
    if (!conn)
        return fail(why);

    // Bring the caller to the front first.
    requestActivation(conn.get(), screenNumber, notice.window);

    // Negative values keep their bit pattern: -1 travels as 0xFFFFFFFF and the receiver must read
    // it as signed.
    const std::uint32_t data[5] = {std::uint32_t(notice.number), std::uint32_t(notice.result), 0, 0, 0};
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected. The message number is used directly as the atom, without interning.
    sendClientMessage(conn.get(), notice.window, notice.window, notice.message, XCB_EVENT_MASK_NO_EVENT, data);
    if (!roundTrip(conn.get()))
        return fail("the display connection failed");
    return true;
}

} // namespace platform
