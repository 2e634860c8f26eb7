#pragma once
// Start-up steps shared by the wizard program and the command line: the guard
// against running beside the accounting product, reading AppInfo.ini into the shared
// settings, and the second stage that lays out the folders.

#include <QString>

#include <cstdint>

class AppContext;
namespace platform {
class DesktopServices;
class NamedMutex;
}

namespace steps {

inline constexpr const char *SourceProductMutex = "ORVANTI000";
inline constexpr const char *SourceToolMutex = "ORVANTI_TOOLS";
inline constexpr const char *OwnMutex = "RADOMIS_RENDO";

/// Title of the application object.
QString ApplicationTitle();

enum class Guard { Clear, SourceProductRunning, SourceToolRunning, AlreadyRunning };

/// Tests the three mutexes in their order; the first one found decides.
Guard CheckGuards();
/// The information text shown for a guard that stops the start.
QString GuardText(Guard guard);

/// The entry's guard: refuses (with the information box) while the accounting product,
/// its tool program or another copy of this program runs, then holds this program's
/// own mutex in ownMutex (an error box when its lock file cannot be made). When
/// another copy runs, its published main window is brought forward after the box.
bool EnterSingleInstance(platform::DesktopServices &desktop, platform::NamedMutex &ownMutex);

/// Publishes the main window's X11 id with the held own mutex, for a second copy.
void PublishMainWindow(platform::NamedMutex &ownMutex, std::uint32_t window);
/// The window id the running copy published; 0 when none.
std::uint32_t PublishedMainWindow();

/// Reads AppInfo.ini beside programFilePath into the context's application
/// information, sets the edition flag and copies the values into the context's
/// settings. On failure shows the error box and returns false (the caller then ends
/// the process).
bool LoadApplicationInfo(AppContext &ctx, const QString &programFilePath);

/// The second start-up stage: folder layout and local settings, then the data module.
/// On failure errorText receives the text to show and the result is false.
bool PrepareApplication(AppContext &ctx, QString &errorText);

} // namespace steps
