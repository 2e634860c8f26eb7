#pragma once
// What a long job of datastore/ (a backup or restore, a rebuild, a database update) has
// to tell the user, in the order it happened: a failed step as the DbFailure it threw,
// a refusal or an outcome as its message box. The job shows nothing itself; the dialog
// or command that started it shows them once it returns (Show), each once.

#include "datastore/DbFailure.h"
#include "platform/MessageBox.h"

#include <QStringList>

#include <optional>
#include <vector>

class DbErrorReporter;
namespace platform {
class DesktopServices;
}

struct TJobNotice {
    std::optional<DbFailure> failure; ///< reported through DbErrorReporter::report
    platform::Message message;        ///< shown as it stands when there is no failure
};

class TJobNotices {
public:
    void fail(const DbFailure &failure);
    /// A box of one text, as DesktopServices::showMessage shows it.
    void say(platform::MessageKind kind, const QString &text);
    /// A box of lines, as DesktopServices::showLines shows it.
    void sayLines(platform::MessageKind kind, const QStringList &lines);
    void say(const platform::Message &message);
    void append(const TJobNotices &other);

    /// Runs work, one step of the job: whether it succeeded. A DbFailure it throws is
    /// noted and gives false; the job decides what the failed step means for it.
    template <class Work>
    bool ran(Work &&work)
    {
        try {
            work();
            return true;
        } catch (const DbFailure &failure) {
            fail(failure);
        }
        return false;
    }

    bool isEmpty() const { return m_notices.empty(); }
    const std::vector<TJobNotice> &notices() const { return m_notices; }

    /// Shows every notice in order: a failure through errors, a box on desktop.
    void Show(DbErrorReporter &errors, platform::DesktopServices &desktop) const;

private:
    std::vector<TJobNotice> m_notices;
};
