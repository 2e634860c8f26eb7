// The settings memo against a real company database (embedded engine).

#include "steps/SettingsMemo.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace rdr;

namespace {

// Gives each test a new company database in its own temporary folder, which also serves as the
// work folder. The helpers reach the tables and the work file directly, so a test can set up or
// check one side without the functions it is testing.
class SettingsMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.user = QStringLiteral("TORMEA");
        const QString path = dir.filePath(QStringLiteral("tmacc.fdb"));
        fb::createDatabase(path, fb::DatabaseKind::Company, params);
        db.attach(path, params);
    }

    // The tested functions get just the folder, so this name has to match the one they use
    // themselves.
    QString workFile() const { return dir.filePath(QStringLiteral("RdRendo.ini")); }

    // Puts a memo into the old place, the row whose SCODE is a blank. Deleting first keeps it to
    // one such row, and the commit makes it final before the tested function runs.
    void setOldMemo(const QString &text)
    {
        fb::TransactionScope scope(dat);
        fb::Statement(dat, QStringLiteral("DELETE FROM SISETUMST WHERE SCODE=' '")).execute();
        fb::Statement insert(dat, QStringLiteral("INSERT INTO SISETUMST (SCODE, XSTR7) VALUES (' ', :X)"));
        insert.set(QStringLiteral("X"), text).execute();
        scope.commit();
    }

    // The memo entry's bytes as the database holds them.
    QByteArray memoBytes()
    {
        fb::TransactionScope scope(dat);
        // The key alone finds the entry, as these tests store nothing else under it. A missing row
        // gives empty bytes.
        fb::Statement select(dat, QStringLiteral("SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FKEY=:K"));
        auto row = select.set(QStringLiteral("K"), QStringLiteral("設定情報")).first();
        return row ? (*row)[u"FVALUE"].toBytes() : QByteArray();
    }

    // Stores the bytes without any text conversion, so a memo may hold what no encoding would
    // accept. MATCHING updates the entry of this group and key if there is one and inserts it
    // otherwise.
    void setMemoBytes(const QByteArray &bytes)
    {
        fb::TransactionScope scope(dat);
        fb::Statement insert(dat, QStringLiteral("UPDATE OR INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE) "
                                                 "VALUES ('ラドミス連動', '設定情報', 'メモ', :V) MATCHING (FGROUP, FKEY)"));
        insert.set(QStringLiteral("V"), bytes).execute();
        scope.commit();
    }

    QByteArray readWorkFile() const
    {
        QFile f(workFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeWorkFile(const QByteArray &bytes) const
    {
        QFile f(workFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Members are destroyed from the last to the first: the transaction ends, then the attachment,
    // and the folder with the database file is removed last.
    QTemporaryDir dir;
    fb::ConnectParams params;
    fb::Attachment db;
    fb::Transaction dat{db};
};

// A work file as the export left it, and the memo bytes the database holds after the
// restore; nothing where the restore must fail and keep the memo the database had.
struct RestoreCase {
    const char *name;
    // Raw bytes, so that a case can set its own line ends, byte order mark and invalid characters.
    QByteArray workFile;
    std::optional<QByteArray> memo;
};

void PrintTo(const RestoreCase &c, std::ostream *os)
{
    *os << c.name;
}

// The base is already a gtest fixture, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SettingsMemoRestoreTest : public SettingsMemoTest, public ::testing::WithParamInterface<RestoreCase> {};

// A UTF-8 line with a euro sign, which CP932 lacks. It passes as plain bytes in a file without a
// byte order mark, but makes the restore fail in a file that has one.
const QByteArray kOtherProductLine = QStringLiteral("備考=会計€").toUtf8();

} // namespace

TEST_P(SettingsMemoRestoreTest, TheWorkFileReachesTheDatabaseUnchanged)
{
    const RestoreCase &c = GetParam();
    const QByteArray before("\x8B\x8C\r\n");
    // An earlier memo is stored first, so a failed restore can be seen to keep it and a good one
    // to replace it.
    setMemoBytes(before);
    writeWorkFile(c.workFile);
    if (c.memo) {
        memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path());
        EXPECT_EQ(memoBytes(), *c.memo);
    } else {
        EXPECT_THROW(memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path()), std::runtime_error);
        EXPECT_EQ(memoBytes(), before);
    }
}

// The stored memo has CR LF after each line: the bare line feed of the first case is widened, and
// its last line, which has no line end in the work file, gets one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMemoRestoreTest,
    ::testing::Values(
        RestoreCase{"Cp932WithUtf8LineAndInvalidBytes",
                    QByteArray("\x87\x40\x87\x8A\n") + kOtherProductLine + "\r\n\x81\x20\xFF",
                    QByteArray("\x87\x40\x87\x8A\r\n") + kOtherProductLine + "\r\n\x81\x20\xFF\r\n"},
        RestoreCase{"Utf8WithByteOrderMarkBecomesCp932",
                    QByteArray("\xEF\xBB\xBF") + QStringLiteral("①㈱\r\n資本金=100\r\n").toUtf8(),
                    QByteArray("\x87\x40\x87\x8A\r\n") + *cp932::encodeStrict(u"資本金=100") + "\r\n"},
        RestoreCase{"Utf8CharacterCp932CannotHoldFails",
                    QByteArray("\xEF\xBB\xBF") + kOtherProductLine, std::nullopt}),
    [](const ::testing::TestParamInfo<RestoreCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsMemoTest, TheMemoReachesTheWorkFileAndComesBackByteForByte)
{
    // The second line is UTF-8 and the third is no valid text, so the memo survives both ways only
    // if nothing decodes it. It already has CR LF after each line, which is why the bytes can
    // match exactly.
    const QByteArray memo = QByteArray("\x87\x40\r\n") + kOtherProductLine + "\r\n\x81\x20\xFF\r\n";
    setMemoBytes(memo);
    memo::SaveSettingsMemo(QStringLiteral("RC"), dat, dir.path());
    EXPECT_EQ(readWorkFile(), memo);
    memo::RestoreSettingsMemo(QStringLiteral("RC"), dat, dir.path());
    EXPECT_EQ(memoBytes(), memo);
}

TEST_F(SettingsMemoTest, TextCp932CannotHoldIsRefusedAndTheEntryKept)
{
    // Gives the refused write below something to destroy if it went wrong.
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                            QStringLiteral("①㈱"));
    try {
        memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                                QStringLiteral("価格€"));
        // Reached only if the write does not throw.
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        const QString what = QString::fromUtf8(e.what());
        // The message names the entry as group/key, along with the code of the character that does
        // not fit.
        EXPECT_TRUE(what.contains(u"ラドミス連動/設定情報") && what.contains(u"U+20AC")) << e.what();
    }
    EXPECT_EQ(memoBytes(), QByteArray("\x87\x40\x87\x8A\r\n"));
}

TEST_F(SettingsMemoTest, RegistryBlobRoundTripsLinesAsCp932)
{
    // An entry that does not exist reads as empty and raises no error.
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                            QStringLiteral("一行目①\r\n二行目"));
    // The same group and key again: the text is replaced, and the count below stays at one row.
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                            QStringLiteral("更新①\r\n二行目"));
    // The text was written without a final line end and comes back with one, because it is stored
    // line by line.
    EXPECT_EQ(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")),
              QStringLiteral("更新①\r\n二行目\r\n"));
    EXPECT_FALSE(dat.isActive()); // what was started here was ended here

    fb::TransactionScope scope(dat);
    auto row = fb::Statement(dat, QStringLiteral("SELECT COUNT(*) AS N FROM ACCREG_BLOB_BINARY")).first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[u"N"].toInt(), 1);
}

TEST_F(SettingsMemoTest, AnEntryOfAnotherTypeReadsEmpty)
{
    // The entry exists, but its type is 文字 and not メモ, so its content is not handed out as a memo.
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("文字"),
                            QStringLiteral("x"));
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
}

TEST_F(SettingsMemoTest, AnOldMemoMovesToItsNewPlaceAndReachesTheWorkFile)
{
    setOldMemo(QStringLiteral("HJ_株主資本等変動計算書\r\n資本金=100"));
    // Saving with no entry in the new place takes the old memo, stores it there, empties the old
    // field and writes the work file.
    memo::SaveSettingsMemo(QStringLiteral("RC"), dat, dir.path());
    EXPECT_EQ(platform::readTextLines(workFile()),
              (QStringList{QStringLiteral("HJ_株主資本等変動計算書"), QStringLiteral("資本金=100")}));
    EXPECT_EQ(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")),
              QStringLiteral("HJ_株主資本等変動計算書\r\n資本金=100\r\n"));
    fb::TransactionScope scope(dat);
    auto row = fb::Statement(dat, QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '")).first();
    // The old row itself stays; only its memo field has been emptied.
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)[u"XSTR7"].toString().isEmpty());
}

TEST_F(SettingsMemoTest, RestoreWritesTheWorkFileBackAndOtherKindsDoNothing)
{
    ASSERT_TRUE(platform::writeTextLines(workFile(), {QStringLiteral("編集後")}));
    // The work file is there, but this kind must not store it. The entry is still missing
    // afterwards, which shows that the next call is the one that writes it.
    memo::RestoreSettingsMemo(QStringLiteral("RC_G"), dat, dir.path());
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
    memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path());
    EXPECT_EQ(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")),
              QStringLiteral("編集後\r\n"));

    QFile::remove(workFile());
    // Without a work file the restore has to fail; taking it for an empty memo would wipe the
    // stored one.
    EXPECT_THROW(memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path()), std::runtime_error);
}
