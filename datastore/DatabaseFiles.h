#pragma once
// What a database file is: the kind of an accounting database by its tables, a Firebird
// database by its header; and the one rule for a file that a command writes (an
// intermediate file, a backup): never over a database, a device, a FIFO or a folder,
// never among the accounting data.

#include "firebird/Connection.h"

#include <QString>
#include <QStringList>

namespace datastore {

enum class DatabaseKind {
    Other,   ///< neither: another program's database, or tables missing
    System,  ///< the system database (catalogue, operators, settings)
    Company, ///< a company database (the books of one data set)
};

/// The kind of the attached database, by the tables each kind must have and the other
/// must not.
DatabaseKind DatabaseKindOf(rdr::fb::Attachment &db);
/// "システムデータベース", "会計データ" or "トルメア財務用ではないデータベース".
QString DatabaseKindText(DatabaseKind kind);

/// Whether the file on this computer begins with a Firebird database header page (page
/// type 1, and a Firebird on-disk structure version at offset 18).
bool IsFirebirdDatabaseFile(const QString &path);

enum class OutputRefusal {
    None,
    NotAFile,          ///< an existing device, FIFO, socket or folder
    NoFolder,          ///< its folder does not exist
    FolderNotWritable, ///< its folder takes no new file (reason in systemError)
    AmongData,         ///< inside one of the data folders
    Database,          ///< an existing Firebird database
};

struct OutputTargetCheck {
    OutputRefusal refusal = OutputRefusal::None;
    QString systemError; ///< FolderNotWritable: the system's reason, in Japanese
};

/// Checks path as the target of a new file. dataFolders are the folders that hold
/// accounting data (the system data folder with every data set below it, an open data
/// set); empty entries are skipped. Symbolic links are followed, as the write follows
/// them.
OutputTargetCheck CheckOutputTarget(const QStringList &dataFolders, const QString &path);

} // namespace datastore
