// The settings memo against a real company database (embedded engine).

#include "steps/SettingsMemo.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rdr;

namespace {

class SettingsMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.user = QStringLiteral("TORMEA");
        const QString path = dir.filePath(QStringLiteral("tmacc.fdb"));
        fb::createDatabase(path, fb::DatabaseKind::Company, params);
        db.attach(path, params);
    }

    QString workFile() const { return dir.filePath(QStringLiteral("RdRendo.ini")); }

    void setOldMemo(const QString &text)
    {
        fb::TransactionScope scope(dat);
        fb::Statement(dat, QStringLiteral("DELETE FROM SISETUMST WHERE SCODE=' '")).execute();
        fb::Statement insert(dat, QStringLiteral("INSERT INTO SISETUMST (SCODE, XSTR7) VALUES (' ', :X)"));
        insert.set(QStringLiteral("X"), text).execute();
        scope.commit();
    }

    QTemporaryDir dir;
    fb::ConnectParams params;
    fb::Attachment db;
    fb::Transaction dat{db};
};

} // namespace

TEST_F(SettingsMemoTest, RegistryBlobRoundTripsLinesAsCp932)
{
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                            QStringLiteral("一行目①\r\n二行目"));
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("メモ"),
                            QStringLiteral("更新①\r\n二行目"));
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
    memo::WriteRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報"), QStringLiteral("文字"),
                            QStringLiteral("x"));
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
}

TEST_F(SettingsMemoTest, AnOldMemoMovesToItsNewPlaceAndReachesTheWorkFile)
{
    setOldMemo(QStringLiteral("HJ_株主資本等変動計算書\r\n資本金=100"));
    memo::SaveSettingsMemo(QStringLiteral("RC"), dat, dir.path());
    EXPECT_EQ(platform::readTextLines(workFile()),
              (QStringList{QStringLiteral("HJ_株主資本等変動計算書"), QStringLiteral("資本金=100")}));
    EXPECT_EQ(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")),
              QStringLiteral("HJ_株主資本等変動計算書\r\n資本金=100\r\n"));
    fb::TransactionScope scope(dat);
    auto row = fb::Statement(dat, QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '")).first();
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)[u"XSTR7"].toString().isEmpty());
}

TEST_F(SettingsMemoTest, RestoreWritesTheWorkFileBackAndOtherKindsDoNothing)
{
    ASSERT_TRUE(platform::writeTextLines(workFile(), {QStringLiteral("編集後")}));
    memo::RestoreSettingsMemo(QStringLiteral("RC_G"), dat, dir.path());
    EXPECT_TRUE(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")).isEmpty());
    memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path());
    EXPECT_EQ(memo::ReadRegistryBlob(dat, QStringLiteral("ラドミス連動"), QStringLiteral("設定情報")),
              QStringLiteral("編集後\r\n"));

    QFile::remove(workFile());
    EXPECT_THROW(memo::RestoreSettingsMemo(QStringLiteral("HJ"), dat, dir.path()), std::runtime_error);
}
