/*
 * Sets up the temporary machine of the export tests and turns saved files back into something that
 * can be compared. SetUp points two environment variables into a fresh folder and fills appInfo,
 * so a test has to construct its export objects after it. Files are written and read as CP932, and
 * xmlOutline flattens an XML file into a list of paths.
 */
#include "ExportTestSupport.h"

#include "config/AppInfo.h"
#include "platform/Cp932.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <vector>

// googletest finds these printers by argument type, so they must stay in the global namespace with
// the Qt classes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // ASSERT macros work only in functions returning void, so the failure is recorded and the
        // caller goes on with empty bytes.
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

void writeCp932(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    QString crlf = text;
    // Pass text with plain LF only; an existing CR LF would become CR CR LF.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    file.write(cp932::encode(crlf));
}

QStringList xmlOutline(const QByteArray &bytes)
{
    struct Open {
        // An index, because entries keeps growing while the element is open.
        qsizetype entry;
        bool hasChild;
        QString text;
    };
    QStringList entries;
    std::vector<Open> open;
    QStringList names;
    QXmlStreamReader reader(cp932::decode(bytes));
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (!open.empty())
                open.back().hasChild = true;
            QString step = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                step += u'[' + a.name().toString() + u'=' + a.value().toString() + u']';
            names << step;
            entries << names.join(u'/');
            open.push_back(Open{entries.size() - 1, false, QString()});
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // Only at the end tag is it certain that there was no child: <A><B>x</B></A> gives "A"
            // and "A/B=x".
            if (!open.back().hasChild)
                entries[open.back().entry] += u'=' + open.back().text;
            open.pop_back();
            names.removeLast();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        ADD_FAILURE() << "not well-formed XML: " << reader.errorString().toStdString();
    return entries;
}

QStringList outlineBelow(const QStringList &outline, const QString &prefix)
{
    QStringList below;
    for (const QString &entry : outline) {
        if (entry.startsWith(prefix))
            below << entry.mid(prefix.size());
    }
    return below;
}

void ExportMachineTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    qputenv("TORMEA_COMMON_APPDATA", path(QStringLiteral("common")).toLocal8Bit());
    qputenv("TORMEA_REGISTRY", path(QStringLiteral("registry.ini")).toLocal8Bit());
    TAppInfoRec &info = appInfo;
    info.RegKey = QStringLiteral("SOFTWARE\\Tormea");
    info.ZaimuRegKey = QStringLiteral("TmZaimu");
    info.HomeDir = QStringLiteral("TormeaZaimu");
}

void ExportMachineTest::TearDown()
{
    // The environment belongs to the whole process, so later tests would otherwise inherit paths
    // into a deleted folder.
    qunsetenv("TORMEA_COMMON_APPDATA");
    qunsetenv("TORMEA_REGISTRY");
}

void ExportMachineTest::writeRegistry(const QString &text) const
{
    writeCp932(path(QStringLiteral("registry.ini")), text);
}
