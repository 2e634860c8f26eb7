// The XML writer's escaping on arbitrary text: either the text is refused (a control
// character XML cannot carry) or the file is well-formed and a parser reads back the
// very text (as CP932 holds it), in an element and in an attribute.

#include "export/DataExportError.h"
#include "export/XmlSaveDoc.h"
#include "platform/Cp932.h"

#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>

namespace {

// What a parser makes of a text: line ends become LF; in an attribute value every
// tab, line feed and carriage return becomes a blank.
QString asParsed(QString text, bool attribute)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (attribute) {
        text.replace(u'\n', u' ');
        text.replace(u'\t', u' ');
    }
    return text;
}

QString utf8(const xmlChar *s)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.xml"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), path);
        const TXmlNode root = doc.CreateRoot(u"REPORT");
        doc.AddValue(root, u"V", text, u"a", text);
        doc.SaveToFile(path);
    } catch (const EDataExportError &) {
        return 0;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        __builtin_trap();
    // libxml2 knows no CP932: the file is handed over as UTF-8.
    QByteArray document = cp932::decode(f.readAll()).toUtf8();
    document.replace("encoding=\"Shift_JIS\"", "encoding=\"UTF-8\"");
    xmlDocPtr parsed = xmlReadMemory(document.constData(), int(document.size()), "fuzz.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!parsed) {
        std::fprintf(stderr, "not well-formed: %s\n", document.constData());
        __builtin_trap();
    }
    const xmlNode *root = xmlDocGetRootElement(parsed);
    const xmlNode *v = root ? root->children : nullptr;
    if (!v || v->type != XML_ELEMENT_NODE)
        __builtin_trap();
    const QString held = cp932::decode(cp932::encode(text));
    xmlChar *content = xmlNodeGetContent(v);
    xmlChar *attr = xmlGetProp(v, reinterpret_cast<const xmlChar *>("a"));
    const bool same = utf8(content) == asParsed(held, false) && utf8(attr) == asParsed(held, true);
    if (!same) {
        std::fprintf(stderr, "text read back: \"%s\"\nexpected: \"%s\"\nattribute read back: \"%s\"\nexpected: \"%s\"\n",
                     utf8(content).toUtf8().constData(), asParsed(held, false).toUtf8().constData(),
                     utf8(attr).toUtf8().constData(), asParsed(held, true).toUtf8().constData());
    }
    xmlFree(content);
    xmlFree(attr);
    xmlFreeDoc(parsed);
    if (!same)
        __builtin_trap();
    return 0;
}
