/*
 * Builds small XML documents in a temporary folder and checks what reaches the disk. A test
 * creates the root, hands the returned node to later calls that add elements, values or fragments,
 * saves, then reads the file back as raw bytes or as an outline of paths. Elements are written in
 * call order, so adding a sibling closes the one before it and its node can no longer be used.
 * Other tests look at the folder itself, because an unsaved or failed export must leave nothing
 * behind, and at calls that must be refused without spoiling the document.
 */
#include "ExportTestSupport.h"

#include "export/DataExportError.h"
#include "export/XmlSaveDoc.h"
#include "platform/Cp932.h"

#include <QDir>
#include <QFile>

namespace {

// googletest makes a new fixture object for each test, so each one starts with an empty folder of
// its own and the folder listings hold only what that test wrote.
class XmlSaveDocTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString target() const { return m_dir.filePath(QStringLiteral("out.xml")); }
    QStringList folderEntries() const
    {
        // Hidden and system entries are listed too, so that a leftover working file shows up even
        // if its name starts with a dot.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

TEST_F(XmlSaveDocTest, StartsWithTheShiftJisDeclarationAndWritesNoIndentation)
{
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        const TXmlNode system = doc.AddNode(root, u"SYSTEM");
        doc.AddValue(system, u"VERSION", u"1");
        doc.AddValue(system, u"EMPTY", u"");
        doc.SaveToFile(target());
    }
    // The exact bytes fix the layout: CRLF after the declaration and at the end of the file,
    // nothing between elements, and an empty value as a self-closed element. The null standalone
    // argument leaves that attribute out.
    EXPECT_EQ(readBytes(target()), QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                              "<REPORT><SYSTEM><VERSION>1</VERSION><EMPTY/></SYSTEM></REPORT>\r\n"));
}

TEST_F(XmlSaveDocTest, DeclaresStandaloneOnlyWhenGiven)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QStringLiteral("yes"), target());
    doc.CreateRoot(u"REPORT");
    // The file is read while the document still exists, so the save itself has to complete the
    // file and cannot leave that to the destructor.
    doc.SaveToFile(target());
    EXPECT_TRUE(readBytes(target()).startsWith(
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r\n<REPORT/>"));
}

TEST_F(XmlSaveDocTest, EscapesTextAndAttributeValuesOnce)
{
    // The text already holds an escaped ampersand. It must be taken literally and come out as
    // &amp;amp;, so that a reader gets back the five characters that were passed in. Quotes stay
    // as they are in text but are escaped in the attribute, whose value they would otherwise end.
    const QString text = QStringLiteral("A&B <x> \"q\" 'a' &amp;");
    const QString attr = QStringLiteral("1&\"2\"<>");
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        doc.AddValue(root, u"V", text, u"line", attr);
        doc.SaveToFile(target());
    }
    const QByteArray bytes = readBytes(target());
    EXPECT_TRUE(bytes.contains("<V line=\"1&amp;&quot;2&quot;&lt;&gt;\">"
                               "A&amp;B &lt;x&gt; \"q\" 'a' &amp;amp;</V>"))
        << bytes.toStdString();
    EXPECT_EQ(xmlOutline(bytes), QStringList({"REPORT", "REPORT/V[line=" + attr + "]=" + text}));
}

// Elements written apart as a fragment and placed under an element later come out as
// AddValue writes them, and a text XML cannot carry is refused in the same way.
TEST_F(XmlSaveDocTest, AFragmentWritesTheBytesOfAddValue)
{
    // The values cover markup characters, a null string, multi-byte text and plain digits, so
    // escaping, the empty form and the encoding are all compared between the two ways of writing.
    const std::pair<const char16_t *, QString> items[] = {
        {u"A", QStringLiteral("1&<2>\"q\"")}, {u"B", QString()}, {u"C", QStringLiteral("建物附属設備")}, {u"D", QStringLiteral("9")}};
    const QString direct = m_dir.filePath(QStringLiteral("direct.xml"));
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), direct);
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        for (int line : {1, 2}) {
            const TXmlNode row = doc.AddNode(root, u"ROW", u"line", QString::number(line));
            for (const auto &[name, value] : items)
                doc.AddValue(row, name, value);
        }
        doc.AddNode(root, u"EMPTY");
        doc.SaveToFile(direct);
    }
    {
        TXmlFragment fragment;
        for (const auto &[name, value] : items)
            fragment.AddValue(name, value);
        // One copy of the fragment's bytes serves both rows, which shows that a fragment is not
        // tied to the element it is placed under.
        const std::string kept(fragment.bytes());
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        for (int line : {1, 2}) {
            const TXmlNode row = doc.AddNode(root, u"ROW", u"line", QString::number(line));
            doc.AddFragment(row, kept);
        }
        const TXmlNode empty = doc.AddNode(root, u"EMPTY");
        // An empty fragment must leave the element as if nothing had been added, since the direct
        // document adds no child to EMPTY.
        doc.AddFragment(empty, {});
        doc.SaveToFile(target());
    }
    EXPECT_EQ(readBytes(target()), readBytes(direct));

    TXmlFragment fragment;
    try {
        fragment.AddValue(u"X", QStringLiteral("a") + QChar(0x01));
        FAIL() << "a control character was written";
    } catch (const EDataExportError &e) {
        EXPECT_EQ(e.Message(), "XMLに出力できない制御文字が含まれています。");
        EXPECT_EQ(e.Code(), ExportErrorCode::NotMade);
    }
    // Element names are checked in a fragment as well: a name may not begin with a digit.
    EXPECT_THROW(fragment.AddValue(u"1X", u"a"), std::invalid_argument);
}

TEST_F(XmlSaveDocTest, WritesCp932SoThatCharactersOutsideJisRoundTrip)
{
    // ① and ㈱ are NEC extensions, ～ maps to FULLWIDTH TILDE, 髙 is an IBM extension.
    const QString name = QStringLiteral("株式会社①～㈱髙－");
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        doc.AddValue(root, u"NAME", name, u"kana", QStringLiteral("ｶﾌﾞ①"));
        doc.SaveToFile(target());
    }
    const QByteArray bytes = readBytes(target());
    EXPECT_TRUE(bytes.contains(cp932::encode(name)));
    EXPECT_TRUE(bytes.contains("\x87\x40")) << "① as its CP932 bytes";
    // The replacement character would mark bytes that do not decode as CP932, so a count of zero
    // covers the whole file and not just the name.
    EXPECT_EQ(cp932::decode(bytes).count(QChar(0xFFFD)), 0);
    EXPECT_EQ(xmlOutline(bytes), QStringList({"REPORT", "REPORT/NAME[kana=ｶﾌﾞ①]=" + name}));
}

TEST_F(XmlSaveDocTest, WritesElementsInCallOrderAndClosesEarlierSiblings)
{
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        doc.CreateRoot(u"REPORT");
        const TXmlNode data = doc.AddNode({}, u"DATA");
        const TXmlNode block = doc.AddNode(data, u"BLOCK");
        const TXmlNode row1 = doc.AddNode(block, u"ROW", u"line", u"1");
        doc.AddValue(row1, u"A", u"a1");
        const TXmlNode row2 = doc.AddNode(block, u"ROW", u"line", u"2");
        // Opening row 2 under the same block ended row 1, whose end tag is already written. The
        // late value is refused, and row 2 stays open for the next call.
        EXPECT_THROW(doc.AddValue(row1, u"B", u"late"), std::logic_error) << "row 1 was closed by row 2";
        doc.AddValue(row2, u"A", u"a2");
        const TXmlNode other = doc.AddNode(block, u"OTHER");
        doc.AddValue(other, u"UP", u"");
        doc.AddNode({}, u"TAIL"); // an absent parent means the document element
        doc.SaveToFile(target());
    }
    // The outline gives an element without children a trailing "=" and its text, so TAIL ends in
    // "=" while DATA and BLOCK, which have children, do not.
    EXPECT_EQ(xmlOutline(readBytes(target())),
              QStringList({"REPORT", "REPORT/DATA", "REPORT/DATA/BLOCK", "REPORT/DATA/BLOCK/ROW[line=1]",
                           "REPORT/DATA/BLOCK/ROW[line=1]/A=a1", "REPORT/DATA/BLOCK/ROW[line=2]",
                           "REPORT/DATA/BLOCK/ROW[line=2]/A=a2", "REPORT/DATA/BLOCK/OTHER",
                           "REPORT/DATA/BLOCK/OTHER/UP=", "REPORT/TAIL="}));
}

TEST_F(XmlSaveDocTest, StreamsADocumentMuchLargerThanItsWriteBuffer)
{
    constexpr int rows = 20000;
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode block = doc.AddNode(doc.CreateRoot(u"REPORT"), u"BLOCK");
        for (int n = 1; n <= rows; ++n) {
            const TXmlNode row = doc.AddNode(block, u"ROW", u"line", QString::number(n));
            doc.AddValue(row, u"NAME", QStringLiteral("資産①&%1").arg(n));
            doc.AddValue(row, u"AMOUNT", QString::number(n * 1000));
        }
        doc.SaveToFile(target());
    }
    const QStringList outline = xmlOutline(readBytes(target()));
    // REPORT and BLOCK give two entries and each row gives three (ROW, NAME, AMOUNT), 60002 in
    // all. The check is fatal because the lines below index into the list.
    ASSERT_EQ(outline.size(), 2 + rows * 3);
    EXPECT_EQ(outline.last(), QStringLiteral("REPORT/BLOCK/ROW[line=%1]/AMOUNT=%2").arg(rows).arg(rows * 1000));
    // Row n starts at index 2 + 3 * (n - 1), so 12345 rows are skipped to reach row 12346, and the
    // added 1 selects its NAME. A row in the middle would reveal data lost or repeated between
    // buffers.
    EXPECT_EQ(outline[2 + 3 * 12345 + 1], QStringLiteral("REPORT/BLOCK/ROW[line=12346]/NAME=資産①&12346"));
}

TEST_F(XmlSaveDocTest, ADocumentDestroyedUnsavedLeavesAnExistingFileAndTheFolderUntouched)
{
    writeCp932(target(), QStringLiteral("previous"));
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        for (int n = 0; n < 50000; ++n) // more than one buffer, so bytes did reach the disk
            doc.AddValue(root, u"ROW", QString::number(n));
    }
    EXPECT_EQ(readBytes(target()), QByteArray("previous"));
    // The listing also proves that the bytes written before the document was dropped did not stay
    // behind under another name.
    EXPECT_EQ(folderEntries(), QStringList({"out.xml"}));
}

TEST_F(XmlSaveDocTest, ADocumentDestroyedUnsavedCreatesNoFile)
{
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        doc.AddValue(doc.CreateRoot(u"REPORT"), u"V", u"x");
    }
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(XmlSaveDocTest, SavingReplacesAnExistingFileWhole)
{
    // The old content is far longer than the new document, so a file overwritten without being
    // shortened would keep a tail of x characters.
    writeCp932(target(), QString(100000, u'x'));
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
        doc.CreateRoot(u"REPORT");
        doc.SaveToFile(target());
    }
    EXPECT_EQ(xmlOutline(readBytes(target())), QStringList({"REPORT="}));
    EXPECT_EQ(folderEntries(), QStringList({"out.xml"}));
}

TEST_F(XmlSaveDocTest, AnUnboundDocumentIsCopiedToThePathGivenOnSave)
{
    {
        // Without a path the document can be built first and told its destination only by the
        // save.
        TXmlSaveDoc doc;
        doc.AddValue(doc.CreateRoot(u"REPORT"), u"V", u"①");
        EXPECT_EQ(folderEntries(), QStringList()) << "nothing appears at the target before the save";
        doc.SaveToFile(target());
    }
    EXPECT_EQ(xmlOutline(readBytes(target())), QStringList({"REPORT", "REPORT/V=①"}));
}

TEST_F(XmlSaveDocTest, AMissingTargetFolderFailsAsAnExportErrorAndWritesNothing)
{
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/out.xml"));
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), missing);
    try {
        // The constructor stands outside the try block, so it must accept the missing folder. The
        // error is expected from the first write, and its message must name the path.
        doc.CreateRoot(u"REPORT");
        FAIL() << "no error";
    } catch (const EDataExportError &e) {
        EXPECT_EQ(e.Code(), ExportErrorCode::NotMade);
        EXPECT_TRUE(e.Message().contains(missing));
    }
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(XmlSaveDocTest, AnUnwritableTargetFolderFailsOnSaveOfAnUnboundDocument)
{
    TXmlSaveDoc doc;
    // With no target known yet, building succeeds and the bad folder is noticed only by the save.
    doc.CreateRoot(u"REPORT");
    EXPECT_THROW(doc.SaveToFile(m_dir.filePath(QStringLiteral("missing/out.xml"))), EDataExportError);
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(XmlSaveDocTest, RefusesMisuseInsteadOfWritingAWrongDocument)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
    EXPECT_THROW(doc.AddNode({}, u"X"), std::logic_error) << "no root yet";
    EXPECT_THROW(doc.SaveToFile(target()), std::logic_error) << "an empty document is not XML";
    const TXmlNode root = doc.CreateRoot(u"REPORT");
    EXPECT_THROW(doc.CreateRoot(u"REPORT"), std::logic_error);
    // Unlike AddNode, which takes an absent parent as the document element, AddValue insists on a
    // real node.
    EXPECT_THROW(doc.AddValue({}, u"X", u"1"), std::logic_error);
    EXPECT_THROW(doc.AddNode(root, u"1BAD"), std::invalid_argument);
    // XML itself would allow this name, but the writer refuses it.
    EXPECT_THROW(doc.AddNode(root, u"名前"), std::invalid_argument);
    TXmlSaveDoc other;
    const TXmlNode foreign = other.CreateRoot(u"R");
    EXPECT_THROW(doc.AddValue(foreign, u"X", u"1"), std::logic_error);
    // A document bound to a path when constructed can be saved to that path only.
    EXPECT_THROW(doc.SaveToFile(m_dir.filePath(QStringLiteral("elsewhere.xml"))), std::logic_error);
    doc.SaveToFile(target());
    EXPECT_THROW(doc.AddValue(root, u"X", u"1"), std::logic_error) << "saved documents are final";
    // None of the refused calls left a trace: the saved root is still empty.
    EXPECT_EQ(xmlOutline(readBytes(target())), QStringList({"REPORT="}));
    EXPECT_THROW(TXmlSaveDoc(QStringLiteral("1.0"), QStringLiteral("UTF-8")), std::invalid_argument);
}

TEST_F(XmlSaveDocTest, AControlCharacterThatXmlCannotHoldStopsTheExport)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), target());
    const TXmlNode root = doc.CreateRoot(u"REPORT");
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    // The refused value must not leave a half-written NAME, as the outline below shows.
    EXPECT_THROW(doc.AddValue(root, u"NAME", QStringLiteral("a\x01" "b")), EDataExportError);
    // Tab is a control character that XML does allow, so it passes, and the document stays usable
    // after the refusal.
    doc.AddValue(root, u"MEMO", QStringLiteral("tab\there"));
    doc.SaveToFile(target());
    EXPECT_EQ(xmlOutline(readBytes(target())), QStringList({"REPORT", "REPORT/MEMO=tab\there"}));
}

} // namespace
