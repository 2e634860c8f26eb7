#pragma once
// Files of the data sets: on the database server through the system database's
// server-side file routines (server modes), on this computer in LOCAL mode; and the
// file-management database (role FileMan).

#include "firebird/Connection.h"

#include <QString>

struct TSystemDef;
class DbErrorReporter;
class TSystemDatabase;

class TServerFiles {
public:
    TServerFiles(TSystemDef &settings, DbErrorReporter &errors, TSystemDatabase &system);
    TServerFiles(const TServerFiles &) = delete;
    TServerFiles &operator=(const TServerFiles &) = delete;

    rdr::fb::Attachment IBFileMan;
    rdr::fb::Transaction IBTransFileMan; ///< read_committed, rec_version, nowait

    /// Connects FileMan when its file exists; false without a message otherwise.
    bool fnFileManConnected(const QString &host = {});

    /// Runs a file operation on the server's disk: mode FEXIST, FCOPY, FDEL, DEXIST,
    /// MKDIR or RMDIR (any letter case). Unknown modes give false at once.
    bool ServerFileOperation(const QString &mode, const QString &path1, const QString &path2 = {});
    /// The server's short (canonical) form of a path; empty when the server knows none.
    /// Throws DbFailure "TDM.ServerLongToShortFileName" when it cannot be asked.
    void ServerLongToShortFileName(const QString &longName, QString &shortName);

    // The same operations on this computer in LOCAL mode, on the server otherwise.
    bool ModeFileExists(const QString &path);
    bool ModeDirectoryExists(const QString &path);
    bool ModeCreateDir(const QString &path);
    bool ModeRemoveDir(const QString &path);
    bool ModeDeleteFile(const QString &path);
    bool ModeCopyFile(const QString &source, const QString &destination);
    bool ModeMoveFile(const QString &source, const QString &destination);

private:
    TSystemDef &m_settings;
    DbErrorReporter &m_errors;
    TSystemDatabase &m_system;
};
