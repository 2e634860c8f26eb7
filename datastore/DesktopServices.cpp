/*
 * Holds the process-wide busy cursor and exit hook that core code calls, each with a default until
 * another is installed.
 */
#include "datastore/DesktopServices.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace datastore {

namespace {
PlainBusyCursor g_plainCursor;
BusyCursorService *g_cursor = nullptr;

void quitApplication()
{
    // Queued, so the caller finishes its own work before the event loop runs quit.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

ApplicationExitHook &exitHook()
{
    static ApplicationExitHook hook = quitApplication;
    return hook;
}
} // namespace

BusyCursorService &busyCursor()
{
    return g_cursor ? *g_cursor : g_plainCursor;
}

void setBusyCursorService(BusyCursorService *service)
{
    g_cursor = service;
}

void setApplicationExitHook(ApplicationExitHook hook)
{
    // An empty std::function would throw when called, so the default takes its place.
    exitHook() = hook ? std::move(hook) : ApplicationExitHook(quitApplication);
}

void requestApplicationExit()
{
    exitHook()();
}

} // namespace datastore
