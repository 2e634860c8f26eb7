#pragma once
// The settings memo that the corporate-tax and consolidated-tax kinds carry between
// the company database and the work file "RdRendo.ini" around an export. It lives in
// ACCREG_BLOB_BINARY under group "ラドミス連動", key "設定情報", type "メモ"; older data
// sets keep it in SISETUMST.XSTR7 of the row SCODE ' ', from where it is moved.

#include "firebird/Connection.h"

#include <QString>

namespace memo {

/// True for the kinds that carry the memo ("HJ" and "RC").
bool KindUsesSettingsMemo(const QString &kindCode);

/// The memo text of an ACCREG_BLOB_BINARY entry of type "メモ"; empty when there is none.
QString ReadRegistryBlob(rdr::fb::Transaction &dat, const QString &group, const QString &key);
/// Inserts or updates the entry; for type "メモ" the value is the text as CP932 lines.
/// Throws std::runtime_error, naming group and key, when CP932 cannot hold the text.
void WriteRegistryBlob(rdr::fb::Transaction &dat, const QString &group, const QString &key,
                       const QString &type, const QString &text);

/// After a data set was opened: moves an old memo to its new place and writes the
/// memo to "RdRendo.ini" in workFolder, byte for byte.
void SaveSettingsMemo(const QString &kindCode, rdr::fb::Transaction &dat, const QString &workFolder);
/// After the export: writes "RdRendo.ini" of workFolder back to the database, byte for
/// byte, or converted exactly when the file is UTF-8 with a byte order mark.
/// Throws std::runtime_error when the work file cannot be read or converted; the
/// database keeps the memo it had.
void RestoreSettingsMemo(const QString &kindCode, rdr::fb::Transaction &dat, const QString &workFolder);

} // namespace memo
