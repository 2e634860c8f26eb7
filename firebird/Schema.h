#pragma once
// Creating the accounting databases from the project's DDL scripts.
//
// The scripts live in a folder "sql" beside the programs (the build copies the source
// folder sql/ to <build>/bin/sql), or in the data folder of an installed program
// (platform/ProgramLayout.h); $RDR_SQL_DIR names another folder. Each database
// kind has a sub-folder whose *.sql files run in file-name order. The scripts are UTF-8
// and also run with "isql-fb -ch UTF8 -i FILE DATABASE".

#include "firebird/Connection.h"

#include <QString>
#include <QStringList>

namespace rdr::fb {

enum class DatabaseKind {
    System,         ///< tmaccdef.fdb: catalogue, operators, settings, registry
    Company,        ///< tmacc.fdb: one company's accounting data
    FileManagement, ///< tmfileman.fdb: file transfer between server and client
};

struct SchemaOptions
{
    QString sqlFolder;       ///< empty: defaultSqlFolder()
    QStringList skipScripts; ///< file names to leave out, e.g. "090_ks_sisan_declining.sql"
};

/// $RDR_SQL_DIR when set, else the folder "sql" of the running program's data folder.
QString defaultSqlFolder();

/// Sub-folder name of a database kind ("system", "company", "fileman").
QString schemaFolderName(DatabaseKind kind);

/// Absolute paths of the scripts of a kind, in the order they run.
QStringList schemaScripts(DatabaseKind kind, const QString &sqlFolder = {});

/// Statements of a script: comments removed, "SET TERM" honoured; "COMMIT" statements
/// are kept as they are.
QStringList splitSqlScript(const QString &text);

/// Runs the statements of one script file on the attachment, committing after each
/// statement as isql does. A failure names the file and the statement number.
void runSqlScript(Attachment &attachment, const QString &file);

/// Creates the database at path (local path or "host:/path") and runs the scripts of its
/// kind. The creating user becomes the database owner. Leaves nothing attached.
void createDatabase(const QString &database, DatabaseKind kind, const ConnectParams &params,
                    const SchemaOptions &options = {});

} // namespace rdr::fb
