/*
 * Checks the SYSTEM and BASIC blocks that an export object writes at the head of its XML file. The
 * fixture installs a product in the registry, and writeHead sends both blocks through a
 * TXmlSaveDoc to a file and reads it back as an outline, so structure, order and text are compared
 * together. Parameterised suites then vary the format code and function number, one for the
 * combinations that have a BASIC layout and one for those that raise an error. The last test goes
 * on to the data block and checks that a failed run leaves the earlier file alone.
 */
#include "ExportTestSupport.h"
#include "../RecordingDesktop.h"

#include "export/HojinZeiGenkaDataExport.h"
#include "export/XmlSaveDoc.h"
#include "platform/Cp932.h"

#include <QDir>
#include <QFileInfo>

namespace {

class SystemBasicNodeTest : public ExportMachineTest {
protected:
    void SetUp() override
    {
        // Must run first, because it sets the variable that leads the export object to the
        // registry file written next.
        ExportMachineTest::SetUp();
        // The ampersand in the product name lets the tests check escaping in PROGRAMNAME as well.
        writeRegistry(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\n"
                                     "Product=トルメア財務 & 会計\n"
                                     "Version=10.1.0\n"));
    }
    QString target() const { return path(QStringLiteral("out.xml")); }

    /// SYSTEM and BASIC of exp, saved and read back as an outline.
    QStringList writeHead(const TComDataExport &exp)
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        // SYSTEM is written before BASIC because the file holds them in that order.
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        doc.SaveToFile(target());
        return xmlOutline(readBytes(target()));
    }
};

TEST_F(SystemBasicNodeTest, TheConsolidatedDepreciationEditionWritesSystemAndBasicInTheFixedOrder)
{
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    exp.KomonsakiName = QStringLiteral("株式会社トルメア");
    exp.PeriodFrom = QDate(2013, 4, 1);
    exp.PeriodTo = QDate(2014, 3, 31);

    const QStringList outline = writeHead(exp);
    // The whole outline is compared, so an extra, missing or moved element fails the test.
    // FUNCTIONID is 1 although the object was made with id 0, since the element carries
    // FunctionNo.
    EXPECT_EQ(outline, QStringList({
                           "REPORT",
                           "REPORT/SYSTEM",
                           "REPORT/SYSTEM/GYOUMUPREFIX=RC25",
                           "REPORT/SYSTEM/VERSION=1",
                           "REPORT/SYSTEM/FUNCTIONID=1",
                           "REPORT/SYSTEM/CONNECTEDPROGRAMVER=10.0.0",
                           "REPORT/SYSTEM/PROGRAMNAME=トルメア財務 & 会計",
                           "REPORT/SYSTEM/PROGRAMVER=10.1.0",
                           "REPORT/BASIC",
                           "REPORT/BASIC/KOMONSAKINAME=株式会社トルメア",
                           "REPORT/BASIC/JIGYOUNENDOFROM=20130401",
                           "REPORT/BASIC/JIGYOUNENDOTO=20140331",
                           "REPORT/BASIC/PATTERN",
                           "REPORT/BASIC/PATTERN/BS",
                           "REPORT/BASIC/PATTERN/BS/CA",
                           "REPORT/BASIC/PATTERN/BS/CA/Doubtful=A2",
                           "REPORT/BASIC/PATTERN/BS/PPE",
                           "REPORT/BASIC/PATTERN/BS/PPE/DepImp=B6",
                           "REPORT/BASIC/PATTERN/BS/IOA",
                           "REPORT/BASIC/PATTERN/BS/IOA/Doubtful=C2",
                           "REPORT/BASIC/PATTERN/BS/IOA/DepImp=D6",
                           "REPORT/BASIC/PATTERN/PL",
                           "REPORT/BASIC/PATTERN/PL/Sales=E3",
                           "REPORT/BASIC/PATTERN/PL/Cos=F1",
                           "REPORT/BASIC/PATTERN/PL/Sga=G1",
                       }));
    // Looked at as bytes because the outline shows neither the XML declaration nor line breaks: CR
    // LF follows the declaration, and the elements come without white space between them.
    const QByteArray bytes = readBytes(target());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><SYSTEM>"));
    EXPECT_FALSE(bytes.contains("standalone"));
}

TEST_F(SystemBasicNodeTest, ACallerFunctionNumberAndUnsetDatesAreWrittenAsIs)
{
    THojinZeiGenkaDataExport exp(appInfo, QString(), QStringLiteral("/caller/out.xml"), 3);
    const QStringList outline = writeHead(exp);
    EXPECT_TRUE(outline.contains("REPORT/SYSTEM/FUNCTIONID=3"));
    // An empty client name still gets its element, with no text in it.
    EXPECT_TRUE(outline.contains("REPORT/BASIC/KOMONSAKINAME="));
    // A date that was never set is neither left out nor refused; it is written as the fixed value
    // 18991230.
    EXPECT_TRUE(outline.contains("REPORT/BASIC/JIGYOUNENDOFROM=18991230"));
    EXPECT_TRUE(outline.contains("REPORT/BASIC/JIGYOUNENDOTO=18991230"));
}

TEST_F(SystemBasicNodeTest, AClientNameIsEscapedOnceAndDoubleByteExtensionsRoundTrip)
{
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    // Holds the three characters XML needs escaped, and ①, ～ and ㈱, which depend on the CP932
    // variant of Shift_JIS.
    exp.KomonsakiName = QStringLiteral("A&B ①～㈱ <本店>");
    const QStringList outline = writeHead(exp);
    const QByteArray bytes = readBytes(target());
    EXPECT_TRUE(bytes.contains(cp932::encode(u"<KOMONSAKINAME>A&amp;B ①～㈱ &lt;本店&gt;</KOMONSAKINAME>")));
    // This sequence would appear if the name were escaped once before it is handed to the document
    // and again when it is saved.
    EXPECT_FALSE(bytes.contains("&amp;amp;"));
    EXPECT_TRUE(bytes.contains(cp932::encode(u"<PROGRAMNAME>トルメア財務 &amp; 会計</PROGRAMNAME>")));
    EXPECT_TRUE(outline.contains("REPORT/BASIC/KOMONSAKINAME=A&B ①～㈱ <本店>"));
}

// One row per layout of the BASIC block. The modes are set for every format, even where they must
// have no effect: the HJ19 row sets them all to values other than 0 and still expects only the
// dates.
struct BasicCase {
    const char *label;
    const char16_t *formatCode;
    int functionNo;
    int kaniKazei, tsumiageMode, houjinKojinKubun, hasuuMode, syotokuSyurui;
    QStringList basic; // the children of BASIC after KOMONSAKINAME
};

void PrintTo(const BasicCase &c, std::ostream *os)
{
    *os << c.label;
}

// The period that HoldsTheElementsOfThatFormat sets, as it appears in the file; change both
// together.
const QStringList Dates = {"JIGYOUNENDOFROM=20240101", "JIGYOUNENDOTO=20241231"};

class BasicBlockByFormatCode : public SystemBasicNodeTest, public ::testing::WithParamInterface<BasicCase> {};

TEST_P(BasicBlockByFormatCode, HoldsTheElementsOfThatFormat)
{
    const BasicCase &c = GetParam();
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    // The constructor has set RC25. Replacing the code afterwards lets this one class stand in for
    // all the formats.
    exp.FormatCode = QString::fromUtf16(c.formatCode);
    // The number matters for ST14: 1 and 3 put AOSIROKUBUN before the dates and SYOTOKUSYURUI
    // after them, while 2 and 4 write the dates and then HASUU_SYOUKYAKU.
    exp.FunctionNo = c.functionNo;
    // In the SY formats KaniKazei 1 becomes KAZEIKUBUN=2 and leaves SHIIREZEIGAKUKEISAN empty; 0
    // becomes 1, and that element is filled.
    exp.KaniKazei = c.kaniKazei;
    // Written one higher in the SY formats, so 0 gives URIAGEZEIGAKUKEISAN=1 and 1 gives 2.
    exp.TsumiageMode = c.tsumiageMode;
    // SY13 with 0 is written as 1, the same as a corporation; 2 stays 2.
    exp.HoujinKojinKubun = c.houjinKojinKubun;
    // Not a plain shift: 0 becomes 1, 1 becomes 3, 2 stays 2, and an unknown value such as 7 falls
    // back to 1.
    exp.HasuuMode = c.hasuuMode;
    exp.SyotokuSyurui = c.syotokuSyurui;
    exp.PeriodFrom = QDate(2024, 1, 1);
    exp.PeriodTo = QDate(2024, 12, 31);

    const QStringList outline = writeHead(exp);
    EXPECT_TRUE(outline.contains("REPORT/SYSTEM/GYOUMUPREFIX=" + exp.FormatCode));
    EXPECT_EQ(outlineBelow(outline, "REPORT/BASIC/"), QStringList({"KOMONSAKINAME="}) + c.basic);
}

// The PATTERN block as outlineBelow lists it, without the REPORT/BASIC/ prefix. Entries without an
// equals sign are elements that have children.
const QStringList Pattern = {"PATTERN",         "PATTERN/BS",          "PATTERN/BS/CA",        "PATTERN/BS/CA/Doubtful=A2",
                             "PATTERN/BS/PPE",  "PATTERN/BS/PPE/DepImp=B6", "PATTERN/BS/IOA", "PATTERN/BS/IOA/Doubtful=C2",
                             "PATTERN/BS/IOA/DepImp=D6", "PATTERN/PL", "PATTERN/PL/Sales=E3", "PATTERN/PL/Cos=F1",
                             "PATTERN/PL/Sga=G1"};

INSTANTIATE_TEST_SUITE_P(
    Formats, BasicBlockByFormatCode,
    ::testing::Values(
        BasicCase{"HJ19 dates only", u"HJ19", 1, 1, 1, 2, 1, 3, Dates},
        BasicCase{"UG13 dates only", u"UG13", 4, 0, 0, 0, 0, 0, Dates},
        BasicCase{"HJ21 dates and pattern", u"HJ21", 1, 0, 0, 0, 0, 0, Dates + Pattern},
        BasicCase{"SY13 simplified, accumulated", u"SY13", 1, 1, 1, 0, 0, 0,
                  Dates + QStringList{"HOUJINKOJINKUBUN=1", "KAZEIKUBUN=2", "KEIKASHOCHIKAZEISHISAN=2",
                                      "URIAGEZEIGAKUKEISAN=2", "SHIIREZEIGAKUKEISAN="}},
        BasicCase{"SY26 individual, general, accumulated", u"SY26", 1, 0, 1, 2, 0, 0,
                  Dates + QStringList{"HOUJINKOJINKUBUN=2", "KAZEIKUBUN=1", "KEIKASHOCHIKAZEISHISAN=1",
                                      "URIAGEZEIGAKUKEISAN=2", "SHIIREZEIGAKUKEISAN=2"}},
        BasicCase{"SY26 corporation, general, not accumulated", u"SY26", 1, 0, 0, 1, 0, 0,
                  Dates + QStringList{"HOUJINKOJINKUBUN=1", "KAZEIKUBUN=1", "KEIKASHOCHIKAZEISHISAN=1",
                                      "URIAGEZEIGAKUKEISAN=1", "SHIIREZEIGAKUKEISAN=1"}},
        BasicCase{"ST14 run alone: blue-return kind before the dates", u"ST14", 1, 0, 0, 0, 0, 3,
                  QStringList{"AOSIROKUBUN=1"} + Dates + QStringList{"SYOTOKUSYURUI=3"}},
        BasicCase{"ST14 function 3", u"ST14", 3, 0, 0, 0, 0, 4,
                  QStringList{"AOSIROKUBUN=1"} + Dates + QStringList{"SYOTOKUSYURUI=4"}},
        BasicCase{"ST14 function 2, rounding 0", u"ST14", 2, 0, 0, 0, 0, 0, Dates + QStringList{"HASUU_SYOUKYAKU=1"}},
        BasicCase{"ST14 function 4, rounding 1 becomes 3", u"ST14", 4, 0, 0, 0, 1, 0,
                  Dates + QStringList{"HASUU_SYOUKYAKU=3"}},
        BasicCase{"ST14 function 2, rounding 2 stays 2", u"ST14", 2, 0, 0, 0, 2, 0,
                  Dates + QStringList{"HASUU_SYOUKYAKU=2"}},
        BasicCase{"ST14 function 2, unknown rounding", u"ST14", 2, 0, 0, 0, 7, 0,
                  Dates + QStringList{"HASUU_SYOUKYAKU=1"}}));

struct UnknownFormatCase {
    const char16_t *formatCode;
    int functionNo;
};

void PrintTo(const UnknownFormatCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.formatCode).toStdString() << " function " << c.functionNo;
}

class BasicBlockFailure : public SystemBasicNodeTest, public ::testing::WithParamInterface<UnknownFormatCase> {};

// The client name is written before the format is looked up, so it is already in the document when
// the error is raised, while the dates are not.
TEST_P(BasicBlockFailure, RaisesCode256AndLeavesOnlyTheClientName)
{
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    exp.FormatCode = QString::fromUtf16(GetParam().formatCode);
    exp.FunctionNo = GetParam().functionNo;

    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
    exp.SetSystemNode(doc);
    try {
        exp.SetBasicNode(doc);
        // Reached only if SetBasicNode returned normally; it ends the test there.
        FAIL() << "no error";
    } catch (const EDataExportError &e) {
        EXPECT_EQ(e.Code(), ExportErrorCode::UnknownFormat);
        EXPECT_EQ(e.Message(), "業務Prefixが条件に加えられていません。");
        EXPECT_EQ(e.Place(), "SetBasicNode(BASICﾉｰﾄﾞを作成)");
    }
    // The document was given the target path when it was made, yet no file may appear before
    // SaveToFile.
    EXPECT_FALSE(QFileInfo::exists(target()));
    // Saved only to look at what the step left behind.
    doc.SaveToFile(target());
    EXPECT_EQ(outlineBelow(xmlOutline(readBytes(target())), "REPORT/BASIC/"), QStringList({"KOMONSAKINAME="}));
}

// ST14 is a known format, but functions 5 and 0 have no layout in it. The lower-case rc25 shows
// that the code is compared with regard to case.
INSTANTIATE_TEST_SUITE_P(Formats, BasicBlockFailure,
                         ::testing::Values(UnknownFormatCase{u"ST14", 5}, UnknownFormatCase{u"ST14", 0},
                                           UnknownFormatCase{u"rc25", 1}, UnknownFormatCase{u"XX99", 1},
                                           UnknownFormatCase{u"", 1}));

TEST_F(SystemBasicNodeTest, AFinishRunWithoutItsDataBlockFailsHonestlyAndWritesNoFile)
{
    // Stands for the result of an earlier run, which a failing export must not replace or empty.
    writeCp932(target(), QStringLiteral("previous run"));
    THojinZeiGenkaDataExport exp(appInfo, QString(), QString(), 0);
    RecordingDesktop desktop;
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        try {
            // The head was written without trouble, but the data block cannot be made, and this
            // must come out as NotMade and not as a file with only a head.
            exp.MakeData(doc, desktop);
            FAIL() << "the data block claimed success";
        } catch (const EDataExportError &e) {
            EXPECT_EQ(e.Code(), ExportErrorCode::NotMade);
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
    // Checked after the document is gone, so its destructor must not have written anything either.
    EXPECT_EQ(readBytes(target()), cp932::encode(u"previous run"));
    // The pattern and the Hidden flag also bring up leftovers whose names begin with out.xml, such
    // as a temporary file beside the target.
    EXPECT_EQ(QDir(path(QString())).entryList({"out.xml*"}, QDir::Files | QDir::Hidden), QStringList({"out.xml"}));
}

} // namespace
