#pragma once
// What only a desktop can do for the data module and the module launcher: the busy
// (hourglass) cursor and ending the application. Core code asks these services; the
// GUI installs implementations on Qt Widgets, tests and the command line their own.

#include <functional>

namespace datastore {

/// The application-wide busy cursor.
class BusyCursorService {
public:
    virtual ~BusyCursorService() = default;
    /// True while the hourglass is shown.
    virtual bool isBusy() const = 0;
    /// Shows the hourglass (true) or the default cursor (false).
    virtual void setBusy(bool busy) = 0;
};

/// A busy flag without any display: the default service, and enough for tests.
class PlainBusyCursor : public BusyCursorService {
public:
    bool isBusy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }

private:
    bool m_busy = false;
};

/// The service in use; a PlainBusyCursor until another is installed.
BusyCursorService &busyCursor();
/// Installs a service (not owned); nullptr restores the plain one.
void setBusyCursorService(BusyCursorService *service);

/// Shows the hourglass for the life of the object and the default cursor afterwards.
class BusyCursorGuard {
public:
    BusyCursorGuard() { busyCursor().setBusy(true); }
    ~BusyCursorGuard() { busyCursor().setBusy(false); }
    BusyCursorGuard(const BusyCursorGuard &) = delete;
    BusyCursorGuard &operator=(const BusyCursorGuard &) = delete;
};

/// Ends the application in an orderly way (the message loop finishes, shutdown runs).
/// The default asks QCoreApplication to quit when one exists.
using ApplicationExitHook = std::function<void()>;
void setApplicationExitHook(ApplicationExitHook hook);
/// Requests the end of the application through the installed hook.
void requestApplicationExit();

} // namespace datastore
