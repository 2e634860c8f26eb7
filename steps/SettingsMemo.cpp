/*
 * Carries one memo entry from the company database to a work file before an export and back into
 * the database afterwards. SaveSettingsMemo first moves a memo found in the older table to the
 * entry, then writes the entry's lines to the file; RestoreSettingsMemo reads that file and
 * replaces the entry's value. Both do nothing for a kind that KindUsesSettingsMemo refuses, so
 * they must be given the same kind code and the same work folder. This round trip uses the byte
 * helpers, while the two registry functions convert between text and CP932 on top of them.
 */
#include "SettingsMemo.h"

#include "firebird/RowWrite.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "platform/TextFile.h"

#include <stdexcept>

namespace memo {
namespace {

const QString kGroup = QStringLiteral("ラドミス連動");
const QString kKey = QStringLiteral("設定情報");
const QString kMemoType = QStringLiteral("メモ");

QString workFile(const QString &workFolder)
{
    return platform::joinPath(workFolder, QStringLiteral("RdRendo.ini"));
}

// The entry's bytes when it is of type "メモ"; empty otherwise.
QByteArray readMemoBytes(rdr::fb::Transaction &dat, const QString &group, const QString &key)
{
    rdr::fb::TransactionScope scope(dat);
    rdr::fb::Statement select(dat, QStringLiteral("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY "
                                                  "WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
    select.set(QStringLiteral("FGROUP"), group).set(QStringLiteral("FKEY"), key);
    QByteArray bytes;
    // A missing row and a row of another type both leave bytes empty, so callers cannot tell these
    // cases from an empty memo.
    if (auto row = select.first()) {
        if ((*row)[u"FTYPE"].toString() == kMemoType)
            bytes = (*row)[u"FVALUE"].toBytes();
    }
    scope.commit();
    return bytes;
}

// A memo is split into lines and joined again, so its line ends take one form whichever way the
// bytes came in; a value of another type is stored exactly as given.
void writeBlobBytes(rdr::fb::Transaction &dat, const QString &group, const QString &key, const QString &type,
                    const QByteArray &bytes)
{
    rdr::fb::UpdateOrInsertRow(dat, QStringLiteral("ACCREG_BLOB_BINARY"),
                               {{QStringLiteral("FGROUP"), group}, {QStringLiteral("FKEY"), key}},
                               {{QStringLiteral("FTYPE"), type},
                                {QStringLiteral("FVALUE"),
                                 type == kMemoType ? platform::joinLineBytes(platform::splitLineBytes(bytes)) : bytes}});
}

} // namespace

bool KindUsesSettingsMemo(const QString &kindCode)
{
    return kindCode == QStringLiteral("HJ") || kindCode == QStringLiteral("RC");
}

QString ReadRegistryBlob(rdr::fb::Transaction &dat, const QString &group, const QString &key)
{
    return platform::joinLines(platform::splitLines(cp932::decode(readMemoBytes(dat, group, key))));
}

void WriteRegistryBlob(rdr::fb::Transaction &dat, const QString &group, const QString &key, const QString &type,
                       const QString &text)
{
    // The whole text is converted before the row is touched, so a character that CP932 cannot hold
    // leaves the stored entry as it was.
    const std::optional<QByteArray> bytes = cp932::encodeStrict(text);
    if (!bytes)
        throw std::runtime_error(QStringLiteral("%1/%2 の内容に Shift-JIS (CP932) で表せない文字 %3 があります。")
                                     .arg(group, key, cp932::firstUnencodable(text))
                                     .toStdString());
    writeBlobBytes(dat, group, key, type, *bytes);
}

void SaveSettingsMemo(const QString &kindCode, rdr::fb::Transaction &dat, const QString &workFolder)
{
    if (!KindUsesSettingsMemo(kindCode))
        return;
    // An old data set keeps the memo in the branch table; a later row wins.
    QString text;
    try {
        rdr::fb::TransactionScope scope(dat);
        rdr::fb::Statement select(dat, QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '"));
        rdr::fb::ResultSet rows = select.open();
        while (rows.next())
            text = rows.row()[u"XSTR7"].toLines().join(QStringLiteral("\r\n"));
        rows.close();
        scope.commit();
    } catch (const rdr::fb::FbError &) {
        // No old memo can be read: the new place is used as it is.
    }
    // Only a text that contains this heading counts as an old memo. An empty or different XSTR7 is
    // left where it is, and the entry in the new table is then used unchanged.
    if (text.contains(QStringLiteral("HJ_株主資本等変動計算書"))) {
        // The new copy is written before the old one is cleared: if this throws, the memo still
        // stands in SISETUMST.
        WriteRegistryBlob(dat, kGroup, kKey, kMemoType, text);
        try {
            rdr::fb::TransactionScope scope(dat);
            rdr::fb::Statement clear(dat, QStringLiteral("UPDATE SISETUMST SET XSTR7='' WHERE SCODE=' '"));
            clear.execute();
            scope.commit();
        } catch (const rdr::fb::FbError &) {
            // The memo is in its new place already; the old copy stays.
        }
    }
    // The memo goes to the work file and back as bytes: nothing in it is decoded.
    QString error;
    // Runs also when there is no entry; the bytes are then empty, so the file does not keep lines
    // from an earlier data set.
    if (!platform::writeLineBytes(workFile(workFolder), platform::splitLineBytes(readMemoBytes(dat, kGroup, kKey)), &error))
        throw std::runtime_error(error.toStdString());
}

void RestoreSettingsMemo(const QString &kindCode, rdr::fb::Transaction &dat, const QString &workFolder)
{
    if (!KindUsesSettingsMemo(kindCode))
        return;
    QString error;
    const auto lines = platform::readCp932Lines(workFile(workFolder), &error);
    if (!lines)
        throw std::runtime_error(error.toStdString());
    // Reached only with lines that were read successfully, so a missing or unreadable file cannot
    // replace the stored memo with an empty one.
    writeBlobBytes(dat, kGroup, kKey, kMemoType, platform::joinLineBytes(*lines));
}

} // namespace memo
