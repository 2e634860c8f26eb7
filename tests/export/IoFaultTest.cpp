// The writers of the program's files when the disk reports an error at the last
// moment: a failed sync of the file or of its folder (network file systems report
// write-back errors only there) and a full disk. Runs with tests/support/IoFaultShim
// preloaded, which fails the chosen calls on files below this test's folder.

#include "export/DataExportError.h"
#include "export/XmlSaveDoc.h"
#include "platform/ProfileFile.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the shim's variables for the life of the object.
class InjectedFault {
public:
    InjectedFault(const char *calls, const QString &path, const char *error)
    {
        qputenv("RDR_IOFAULT", calls);
        qputenv("RDR_IOFAULT_PATH", QFile::encodeName(path));
        qputenv("RDR_IOFAULT_ERRNO", error);
    }
    ~InjectedFault()
    {
        qunsetenv("RDR_IOFAULT");
        qunsetenv("RDR_IOFAULT_PATH");
        qunsetenv("RDR_IOFAULT_ERRNO");
    }
};

// One of the program's writers: replaces the file at path with a new content, and
// says whether it succeeded, with its error text.
struct Writer {
    const char *name;
    std::function<bool(const QString &path, QString &error)> write;
};

const Writer writers[] = {
    {"ProfileFile",
     [](const QString &path, QString &error) {
         platform::ProfileFile ini(path);
         ini.writeString(u"APPLICATION", u"VALUE", QStringLiteral("新しい値"));
         const bool ok = ini.flush();
         error = ini.errorText();
         return ok;
     }},
    {"TextFile",
     [](const QString &path, QString &error) {
         return platform::writeTextLines(path, {QStringLiteral("新しい行")}, &error);
     }},
    {"XmlSaveDoc",
     [](const QString &path, QString &error) {
         try {
             TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), path);
             doc.AddValue(doc.CreateRoot(u"REPORT"), u"V", u"新しい値");
             doc.SaveToFile(path);
             return true;
         } catch (const EDataExportError &e) {
             error = e.Message();
             return false;
         }
     }},
};

struct Fault {
    const char *calls;
    const char *error;
    bool targetKept; // the old content is still in place afterwards
    const char16_t *text; // what the error text must say
};

const Fault faults[] = {
    {"fsync", "EIO", true, u"入出力エラー"},
    {"dirsync", "EIO", false, u"入出力エラー"},
    {"write", "ENOSPC", true, u"ディスクの空き容量が不足しています"},
};

void PrintTo(const Writer &w, std::ostream *os)
{
    *os << w.name;
}

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.calls << " " << f.error;
}

class IoFaultTest : public ::testing::TestWithParam<std::tuple<Writer, Fault>> {
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_P(IoFaultTest, AFailedWriteOrSyncFailsTheWriteAndLeavesNoTemporaryFile)
{
    const auto &[writer, fault] = GetParam();
    const QString path = dir.filePath(QStringLiteral("target.ini"));
    const QByteArray old("[APPLICATION]\r\nVALUE=old\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QString error;
    bool ok = false;
    {
        InjectedFault injected(fault.calls, dir.path(), fault.error);
        ok = writer.write(path, error);
    }
    EXPECT_FALSE(ok) << "the write reported success";
    EXPECT_TRUE(error.contains(QStringView(fault.text))) << error.toStdString();
    if (fault.targetKept) {
        EXPECT_EQ(readBytes(path), old);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("target.ini")});

    // Without the fault the same write succeeds.
    EXPECT_TRUE(writer.write(path, error)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, IoFaultTest, ::testing::Combine(::testing::ValuesIn(writers), ::testing::ValuesIn(faults)),
                         [](const ::testing::TestParamInfo<std::tuple<Writer, Fault>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).calls + "_"
                                 + std::get<1>(info.param).error;
                         });
