/*
 * Turns calls that add elements into a stream of CP932 XML bytes. m_open holds the path of open
 * elements, and an addition first looks up its parent there, closes what lies deeper, then appends
 * to m_buffer, which is handed to the file whenever it reaches the threshold. Calls must run from
 * CreateRoot through the additions to SaveToFile, and m_state enforces this order. A file error
 * ends in fail(), which drops all output and leaves the document unusable. TXmlFragment builds the
 * same kind of bytes on its own, without touching a document, for AddFragment to copy in.
 */
#include "XmlSaveDoc.h"

#include "DataExportError.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <stdexcept>

namespace {

// Compared only after a whole element has been appended, so the buffer can pass this size;
// openOutput reserves 64 KB more to take the usual excess without reallocating.
constexpr qsizetype FlushThreshold = 256 * 1024;

// Reported as the place of every error raised by fail(), also when the failure came up in
// CreateRoot or while adding elements.
const QString SavePlace = QStringLiteral("TXmlSaveDoc.SaveToFile");

bool isNameStart(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Element and attribute names are plain ASCII XML names; anything else is a mistake
// of the calling code, never data.
void checkName(QStringView name)
{
    // The emptiness test must come first, since front() needs a character. KAMOKU passes, 1A fails
    // on its first character, and a colon is refused, so prefixed names cannot be written.
    bool ok = !name.isEmpty() && isNameStart(name.front().unicode());
    for (qsizetype i = 1; ok && i < name.size(); ++i)
        ok = isNameChar(name[i].unicode());
    if (!ok)
        throw std::invalid_argument("TXmlSaveDoc: invalid element or attribute name \"" + name.toString().toStdString() + "\"");
}

// Only for names that passed checkName (ASCII).
void appendName(std::string &out, QStringView name)
{
    for (QChar c : name)
        out += char(c.unicode());
}

// XML 1.0 cannot carry the control characters other than tab, line feed and carriage
// return, not even as character references: a file holding one would be refused as a
// whole by the reader, so such a text stops the export instead.
void checkCharacters(QStringView text, QStringView element)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) {
            throw EDataExportError(QStringLiteral("XMLに出力できない制御文字が含まれています。"),
                                   element.toString(), ExportErrorCode::NotMade);
        }
    }
}

// Expects text that checkCharacters has already accepted, because control characters are not
// looked for here. Pure ASCII text is escaped straight into out, as its bytes are the same in
// CP932; one character from 0x80 up sends the whole text through a QString and the converter. A
// double quote is replaced only in attribute values, where it would end the value.
void appendEscaped(std::string &out, QStringView text, bool attribute)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (QChar c : text) {
            switch (c.unicode()) {
            case u'&': out += "&amp;"; break;
            case u'<': out += "&lt;"; break;
            case u'>': out += "&gt;"; break;
            case u'"':
                if (attribute)
                    out += "&quot;";
                else
                    out += '"';
                break;
            default: out += char(c.unicode());
            }
        }
        return;
    }
    // The markup characters are ASCII and never occur inside a CP932 double-byte
    // character, so escaping before the conversion is the same as after it.
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += u"&amp;"; break;
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        case u'"':
            if (attribute)
                escaped += u"&quot;";
            else
                escaped += c;
            break;
        default: escaped += c;
        }
    }
    const QByteArray bytes = cp932::encode(escaped);
    out.append(bytes.constData(), std::size_t(bytes.size()));
}

// Ignores case, so shift_jis is accepted too. The declaration later carries the name as the caller
// spelled it, not a normalised form.
bool isCp932Name(const QString &encoding)
{
    for (const char *name : {"Shift_JIS", "Windows-31J", "CP932"}) {
        if (encoding.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TXmlSaveDoc::TXmlSaveDoc(const QString &version, const QString &encoding, const QString &standalone,
                         const QString &targetPath)
    : m_version(version)
    , m_encoding(encoding)
    , m_standalone(standalone)
    , m_targetPath(targetPath)
{
    if (!isCp932Name(encoding))
        throw std::invalid_argument("TXmlSaveDoc writes CP932 only, not " + encoding.toStdString());
    // Checked here because CreateRoot writes both texts after the output file has been opened. The
    // encoding needs no such check: it has just matched one of the known names.
    checkCharacters(version, u"?xml");
    checkCharacters(standalone, u"?xml");
}

// The target's temporary file and the spool remove themselves when destroyed unsaved.
TXmlSaveDoc::~TXmlSaveDoc() = default;

// Common exit for file errors. The state changes and the files are released before the throw, so a
// caller that catches the error finds a document that refuses further additions and saving. The
// path in the message is target if given, else the bound path, else a placeholder for the
// temporary file.
void TXmlSaveDoc::fail(const QString &detailText, const QString &target)
{
    const QString detail = detailText; // the text may belong to the file released below
    m_state = State::Failed;
    m_target.reset();
    m_spool.reset();
    m_buffer.clear();
    m_open.clear();
    QString path = target.isEmpty() ? m_targetPath : target;
    if (path.isEmpty())
        path = QStringLiteral("(一時ファイル)");
    throw EDataExportError(QStringLiteral("中間ファイルを保存できませんでした。\r%1\r%2").arg(path, detail),
                           SavePlace, ExportErrorCode::NotMade);
}

void TXmlSaveDoc::openOutput()
{
    if (!m_targetPath.isEmpty()) {
        auto file = std::make_unique<platform::AtomicFile>(m_targetPath);
        if (!file->open())
            fail(file->errorText());
        // The member is set only after a successful open, so m_target and m_spool never hold a
        // file that could not be opened.
        m_target = std::move(file);
    } else {
        auto file = std::make_unique<QTemporaryFile>(
            platform::joinPath(platform::tempFolder(), QStringLiteral("rdrendo-XXXXXX.xml")));
        if (!file->open())
            fail(file->errorString());
        m_spool = std::move(file);
    }
    m_buffer.reserve(std::size_t(FlushThreshold) + 64 * 1024);
}

void TXmlSaveDoc::flushBuffer()
{
    if (m_buffer.empty())
        return;
    if (m_target) {
        if (!m_target->write(QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size()))))
            fail(m_target->errorText());
    } else if (m_spool->write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size())) {
        fail(m_spool->errorString());
    }
    m_buffer.clear();
}

void TXmlSaveDoc::ensureWriting(const char *operation) const
{
    switch (m_state) {
    case State::Writing:
        return;
    case State::Empty:
        throw std::logic_error(std::string("TXmlSaveDoc::") + operation + ": the document has no root yet");
    case State::Saved:
        throw std::logic_error(std::string("TXmlSaveDoc::") + operation + ": the document was already saved");
    case State::Failed:
        throw std::logic_error(std::string("TXmlSaveDoc::") + operation + ": the document failed earlier");
    }
}

TXmlNode TXmlSaveDoc::CreateRoot(QStringView name, QStringView namespaceUri)
{
    if (m_state != State::Empty)
        throw std::logic_error("TXmlSaveDoc::CreateRoot: the document already has a root");
    // Both checks run before openOutput, so a refused name or namespace creates no file and leaves
    // the state Empty; CreateRoot can then be called again.
    checkCharacters(namespaceUri, name);
    checkName(name);
    openOutput();
    m_state = State::Writing;

    m_buffer += "<?xml version=\"";
    appendEscaped(m_buffer, m_version, true);
    m_buffer += "\" encoding=\"";
    appendEscaped(m_buffer, m_encoding, true);
    m_buffer += '"';
    if (!m_standalone.isEmpty()) {
        m_buffer += " standalone=\"";
        appendEscaped(m_buffer, m_standalone, true);
        m_buffer += '"';
    }
    m_buffer += "?>\r\n<";
    appendName(m_buffer, name);
    if (!namespaceUri.isEmpty()) {
        m_buffer += " xmlns=\"";
        appendEscaped(m_buffer, namespaceUri, true);
        m_buffer += '"';
    }
    m_startTagOpen = true;
    // The element and its handle must carry the same serial, so the counter moves on only in the
    // return. The root gets 1, the next opened element 2.
    m_open.push_back(OpenElement{m_nextSerial, name.toString()});
    return TXmlNode(this, m_nextSerial++);
}

TXmlNode TXmlSaveDoc::DocumentElement() const
{
    // The handle is absent after saving or a failure as well, not just before the root exists.
    if (m_state != State::Writing || m_open.empty())
        return TXmlNode();
    return TXmlNode(this, m_open.front().serial);
}

// Returns the parent's position in m_open, 0 being the root, which also stands in for an absent
// handle. Serials are not reused, so the handle of a closed row cannot match a later row at the
// same depth. The search starts at the deepest element, where the parent usually is.
qsizetype TXmlSaveDoc::indexOfOpen(const TXmlNode &parent, const char *operation) const
{
    ensureWriting(operation);
    if (parent.isNull())
        return 0;
    if (parent.m_doc != this)
        throw std::logic_error(std::string("TXmlSaveDoc::") + operation + ": the parent belongs to another document");
    for (qsizetype i = qsizetype(m_open.size()) - 1; i >= 0; --i) {
        if (m_open[i].serial == parent.m_serial)
            return i;
    }
    throw std::logic_error(std::string("TXmlSaveDoc::") + operation +
                           ": the parent element is already closed; elements are written in call order");
}

// Needs a non-empty m_open. A pending start tag always belongs to the last element, which
// therefore has no content and gets the short empty form. Clearing the flag makes the elements
// around it close with a full end tag.
void TXmlSaveDoc::closeTop()
{
    if (m_startTagOpen) {
        m_buffer += "/>";
        m_startTagOpen = false;
    } else {
        m_buffer += "</";
        appendName(m_buffer, m_open.back().name);
        m_buffer += '>';
    }
    m_open.pop_back();
}

// Makes the element at index the deepest one and ready for content. With root, data, block and row
// open and index 2, only row is closed. The start tag still pending afterwards, if there is one,
// is that of the element at index itself, and it must end before a child follows.
void TXmlSaveDoc::closeAbove(qsizetype index)
{
    while (qsizetype(m_open.size()) > index + 1)
        closeTop();
    if (m_startTagOpen) {
        m_buffer += '>';
        m_startTagOpen = false;
    }
}

// Leaves the start tag unfinished: AddNode keeps it pending, while AddValue ends it at once
// according to its value.
void TXmlSaveDoc::startElement(QStringView name, QStringView attrName, QStringView attrValue)
{
    m_buffer += '<';
    appendName(m_buffer, name);
    if (!attrName.isEmpty()) {
        m_buffer += ' ';
        appendName(m_buffer, attrName);
        m_buffer += "=\"";
        appendEscaped(m_buffer, attrValue, true);
        m_buffer += '"';
    }
}

TXmlNode TXmlSaveDoc::AddNode(const TXmlNode &parent, QStringView name, QStringView attrName, QStringView attrValue)
{
    // The parent, name and attribute are all checked before closeAbove, so a call refused by these
    // checks has neither closed an element nor added a byte.
    const qsizetype index = indexOfOpen(parent, "AddNode");
    checkName(name);
    if (!attrName.isEmpty()) {
        checkName(attrName);
        checkCharacters(attrValue, name);
    }
    closeAbove(index);
    startElement(name, attrName, attrValue);
    m_startTagOpen = true;
    m_open.push_back(OpenElement{m_nextSerial, name.toString()});
    // Flushing with the start tag still pending does no harm: what is missing is remembered in
    // m_startTagOpen and goes into the next buffer.
    if (qsizetype(m_buffer.size()) >= FlushThreshold)
        flushBuffer();
    return TXmlNode(this, m_nextSerial++);
}

void TXmlSaveDoc::AddValue(const TXmlNode &parent, QStringView name, QStringView value, QStringView attrName,
                           QStringView attrValue)
{
    if (parent.isNull())
        throw std::logic_error("TXmlSaveDoc::AddValue: a parent element is required");
    const qsizetype index = indexOfOpen(parent, "AddValue");
    checkName(name);
    checkCharacters(value, name);
    if (!attrName.isEmpty()) {
        checkName(attrName);
        checkCharacters(attrValue, name);
    }
    // The element is written whole and never enters m_open, so it has no handle and the parent
    // stays the deepest open element for the next value.
    closeAbove(index);
    startElement(name, attrName, attrValue);
    if (value.isEmpty()) {
        m_buffer += "/>";
    } else {
        m_buffer += '>';
        appendEscaped(m_buffer, value, false);
        m_buffer += "</";
        appendName(m_buffer, name);
        m_buffer += '>';
    }
    if (qsizetype(m_buffer.size()) >= FlushThreshold)
        flushBuffer();
}

void TXmlSaveDoc::AddFragment(const TXmlNode &parent, std::string_view fragment)
{
    if (parent.isNull())
        throw std::logic_error("TXmlSaveDoc::AddFragment: a parent element is required");
    // The parent is checked even for an empty fragment, which then changes nothing: elements below
    // the parent stay open, and a parent without content can still take the short empty form.
    const qsizetype index = indexOfOpen(parent, "AddFragment");
    if (fragment.empty())
        return;
    closeAbove(index);
    // Copied as it is, with no check, escaping or conversion, so the bytes must be complete
    // elements already in CP932, as TXmlFragment::bytes() gives them.
    m_buffer.append(fragment);
    if (qsizetype(m_buffer.size()) >= FlushThreshold)
        flushBuffer();
}

TXmlFragment::Name::Name(QStringView name)
    : m_name(name.toString())
{
    checkName(name);
    m_open = "<";
    appendName(m_open, name);
    // Has to be built before the closing bracket is added to m_open, which up to here is the
    // common beginning of both tags.
    m_empty = m_open + "/>";
    m_open += '>';
    m_close = "</";
    appendName(m_close, name);
    m_close += '>';
}

void TXmlFragment::AddValue(QStringView name, QStringView value)
{
    // Checks the name and builds its tags on each call; a loop writing many elements of one name
    // should keep a Name and use the other overload.
    AddValue(Name(name), value);
}

void TXmlFragment::AddValue(const Name &name, QStringView value)
{
    // Throws before m_bytes is touched, so the elements already gathered stay complete.
    checkCharacters(value, name.m_name);
    if (value.isEmpty()) {
        m_bytes += name.m_empty;
    } else {
        m_bytes += name.m_open;
        appendEscaped(m_bytes, value, false);
        m_bytes += name.m_close;
    }
}

// Closes from the deepest element out to the root and ends the file with a line break. The flush
// is unconditional, as the last bytes are usually below the threshold.
void TXmlSaveDoc::finish()
{
    while (!m_open.empty())
        closeTop();
    m_buffer += "\r\n";
    flushBuffer();
}

void TXmlSaveDoc::SaveToFile(const QString &path)
{
    ensureWriting("SaveToFile");
    if (path.isEmpty())
        throw std::invalid_argument("TXmlSaveDoc::SaveToFile: empty path");
    // Compared as absolute paths, so a relative and an absolute spelling of the same path agree. A
    // refusal here comes before finish(), and the document can still be extended or saved with the
    // right path.
    if (!m_targetPath.isEmpty() &&
        QFileInfo(path).absoluteFilePath() != QFileInfo(m_targetPath).absoluteFilePath()) {
        throw std::logic_error("TXmlSaveDoc::SaveToFile: the document is written for " + m_targetPath.toStdString());
    }
    finish();

    if (m_target) {
        if (!m_target->commit())
            fail(m_target->errorText());
    } else {
        QFileDevice &spool = *m_spool;
        // Writes still held by the file object can fail only now, so they are forced out before
        // the target's temporary file is opened.
        if (!spool.flush())
            fail(spool.errorString());
        platform::AtomicFile target(path);
        if (!target.open())
            fail(target.errorText(), path);
        if (!spool.seek(0))
            fail(spool.errorString(), path);
        QByteArray chunk;
        // Copies in pieces of 1 MB to keep memory use independent of the document's size. An empty
        // piece is an error only if the file reports one.
        while (!spool.atEnd()) {
            chunk = spool.read(1024 * 1024);
            if (chunk.isEmpty() && spool.error() != QFileDevice::NoError)
                fail(spool.errorString(), path);
            if (!target.write(chunk))
                fail(target.errorText(), path);
        }
        if (!target.commit())
            fail(target.errorText(), path);
    }
    // Reached only after a successful commit, as each failure above throws. Releasing the spool
    // also deletes its temporary file.
    m_target.reset();
    m_spool.reset();
    m_state = State::Saved;
}
