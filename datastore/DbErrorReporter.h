#pragma once
// The one place that reports database failures to the user and the error log.
//
// report() appends the failure to "ErrFbAccess.log" and rewrites "ErrFbAccess.txt" in
// the log folder, then shows the message with its details. A lost network connection
// or an internal server consistency error ends the application; from then on every
// further report is silent. Operations of datastore/ throw a DbFailure that names the
// operation ("TDM.fnGetAccInfo") and the message; the edge that the user started reports
// it here once (report, or attempt around the work).

#include "datastore/DbFailure.h"
#include "firebird/FbError.h"
#include "platform/MessageBox.h"

#include <QString>

struct TSystemDef;
namespace platform {
class DesktopServices;
}

class DbErrorReporter {
public:
    DbErrorReporter(const TSystemDef &settings, platform::DesktopServices &desktop);
    DbErrorReporter(const DbErrorReporter &) = delete;
    DbErrorReporter &operator=(const DbErrorReporter &) = delete;

    /// Logs error, shows message (when not empty) and ends the application on a fatal
    /// error. Silent once a fatal error was reported.
    void report(const rdr::fb::FbError &error, const QString &context, const QString &message);
    /// Shows message followed by "[詳細情報]" and detail (nothing when both are empty).
    void showDetail(const QString &message, const QString &detail,
                    platform::MessageKind kind = platform::MessageKind::Error);

    /// Reports a failed operation: its database error as report() above, any other cause
    /// shown with its text as the detail.
    void report(const DbFailure &failure);
    /// Runs body, the work that the user started; a DbFailure it throws is reported once
    /// and the result is then false.
    template <class Body>
    bool attempt(Body &&body)
    {
        try {
            body();
            return true;
        } catch (const DbFailure &failure) {
            report(failure);
        }
        return false;
    }

    /// The database named in the log lines (the company database asked for last).
    void setDatabaseName(const QString &name) { m_databaseName = name; }
    /// Set by the first fatal database error; stays set.
    bool fatalReported() const { return m_fatal; }
    platform::DesktopServices &desktop() const { return m_desktop; }

private:
    const TSystemDef &m_settings;
    platform::DesktopServices &m_desktop;
    QString m_databaseName;
    bool m_fatal = false;
};
