/*
 * Validates the bytes of an intermediate file in three stages: the exact declaration, well-formed
 * XML, then the schema. The schema is compiled once and shared by all calls, while parser and
 * validator errors run through one collector into the text of the failed assertion. The file
 * variant reads the bytes and adds the path to a failure.
 */
#include "IntermediateFileSchema.h"

#include "platform/Cp932.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <string>

namespace {

// Compared byte for byte, so other quotes or spacing fail too. Its length also tells how much is
// replaced after decoding.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

struct SchemaHolder {
    xmlSchemaPtr schema = nullptr;
    std::string error;

    SchemaHolder()
    {
        // The parser context is needed for compiling only; the schema outlives it. A null schema
        // is reported at each validation.
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(RDR_INTERMEDIATE_SCHEMA);
        schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        if (!schema)
            error = "the schema " RDR_INTERMEDIATE_SCHEMA " does not compile";
    }
    ~SchemaHolder() { xmlSchemaFree(schema); }
};

const SchemaHolder &loadedSchema()
{
    // Built at the first call and kept until the process ends.
    static const SchemaHolder holder;
    return holder;
}

void collect(void *context, const xmlError *error)
{
    auto *messages = static_cast<std::string *>(context);
    // Five line ends mean five errors are stored; the sixth and later ones are dropped.
    if (std::count(messages->begin(), messages->end(), '\n') >= 5)
        return; // the first errors tell enough
    *messages += "line " + std::to_string(error->line) + ": " + (error->message ? error->message : "?");
    // Each error must end in a line break, or the count above would miss it.
    if (messages->empty() || messages->back() != '\n')
        *messages += '\n';
}

} // namespace

::testing::AssertionResult IsValidIntermediateDocument(const QByteArray &bytes)
{
    if (!bytes.startsWith(kDeclaration))
        return ::testing::AssertionFailure() << "the file does not begin with " << kDeclaration.constData();
    const SchemaHolder &holder = loadedSchema();
    if (!holder.schema)
        return ::testing::AssertionFailure() << holder.error;

    // libxml2 reads "Shift_JIS" as plain Shift JIS, without the characters CP932 adds
    // (①, ㈱): the document is handed over in UTF-8 instead.
    QByteArray utf8 = cp932::decode(bytes).toUtf8();
    // The declaration is pure ASCII, so it has the same length in the decoded text and can be cut
    // off by its old size.
    utf8.replace(0, kDeclaration.size(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    std::string messages;
    xmlSetStructuredErrorFunc(&messages, reinterpret_cast<xmlStructuredErrorFunc>(collect));
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "intermediate.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    // The handler holds a pointer to the local messages and has to be removed before this function
    // returns.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc)
        return ::testing::AssertionFailure() << "not well-formed XML:\n" << messages;

    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(holder.schema);
    xmlSchemaSetValidStructuredErrors(validator, reinterpret_cast<xmlStructuredErrorFunc>(collect), &messages);
    // Zero means valid; a positive value is a validation error and a negative one an internal
    // failure, and both are refused.
    const int result = xmlSchemaValidateDoc(validator, doc);
    xmlSchemaFreeValidCtxt(validator);
    xmlFreeDoc(doc);
    if (result != 0)
        return ::testing::AssertionFailure() << "not a valid intermediate file:\n" << messages;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsValidIntermediateFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << path.toStdString();
    ::testing::AssertionResult result = IsValidIntermediateDocument(f.readAll());
    if (!result)
        result << "\n(" << path.toStdString() << ")";
    return result;
}
