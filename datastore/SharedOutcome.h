#pragma once
// What a transfer of a shared data set (fetch, store, release; datastore/SharedTransfer.cpp)
// has to tell besides its result. The transfer shows nothing itself: the dialog, step or
// command that started it shows the outcome its own way once the transfer returns, also
// when it threw (the notices kept until then come first).

#include "datastore/JobNotices.h"
#include "platform/MessageBox.h"

#include <QString>

#include <optional>

class DbErrorReporter;
namespace platform {
class DesktopServices;
}

struct TSharedOutcome {
    /// Told on the way, in order: a catalogue write that failed (the transfer went on or
    /// undid what it did), a file operation's error box.
    TJobNotices notices;
    /// Why the transfer failed, in Japanese, its lines split by '\r'; empty when it did
    /// not fail or has no cause of its own to tell (the shared side could not be read).
    QString failure;
    /// The box "選択データの状態" of a refused fetch: the data set is broken, or held by
    /// another computer or another run of this one.
    std::optional<platform::Message> stateBox;
    /// The box of a fetch whose shared side could not be read, with the share's path.
    std::optional<platform::Message> unreachableBox;

    /// Shows everything as the data dialog does: the notices, then the state box, the
    /// unreachable box or the failure as a warning box.
    void Show(DbErrorReporter &errors, platform::DesktopServices &desktop) const;
};
