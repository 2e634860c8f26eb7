// The spool of schedule rows: texts come back as written, in order, whether they stayed
// in memory or went through the temporary file, including texts that straddle the
// edge of a buffer and texts too long or too wide for the one-byte form.

#include "export/ScheduleSpool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

QString textNumber(int i)
{
    switch (i % 7) {
    case 0:
        return QString();                                  // an empty item
    case 1:
        return QString::number(i * 7919);                  // digits
    case 2:
        return QStringLiteral("建物附属設備%1").arg(i);     // Japanese: the wide form
    case 3:
        return QString(127, QChar(u'a' + i % 26));         // the longest one-byte text
    case 4:
        return QString(128, QChar(u'b'));                  // one too long for it
    case 5:
        return QStringLiteral("é±") + QString::number(i); // Latin-1 beyond ASCII
    default:
        return QString(300, QChar(u'漢'));
    }
}

// (That a long spool really goes through the temporary folder shows in the export
// command's test of a full disk under that folder.)
TEST(ScheduleSpool, TextsComeBackInOrderFromMemoryAndFromTheTemporaryFile)
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    for (const int count : {10, 20000}) { // a few texts stay in memory; many go through the file
        SCOPED_TRACE(count);
        TScheduleSpool spool;
        for (int i = 0; i < count; ++i)
            spool.write(textNumber(i));
        spool.rewind();
        QString read;
        for (int i = 0; i < count; ++i) {
            spool.read(read);
            ASSERT_EQ(read, textNumber(i)) << "text " << i;
        }
        EXPECT_THROW(spool.read(read), std::runtime_error) << "nothing more was written";
    }
    qunsetenv("TMPDIR");
}

} // namespace
