/*
 * Loads the application's names, folders and file names from AppInfo.ini and hands them to the
 * rest of the program. ReadAppInfo fills a TAppInfoRec and reports the outcome as a number;
 * ApplyAppInfo then copies the fields the settings need into TSystemDef, without looking at that
 * number, so the caller has to judge it first. FormatIntegerPattern links the two: the file holds
 * one pattern for the initial data files, and ApplyAppInfo expands it into one name per category.
 */
#include "AppInfo.h"

#include "config/SystemDef.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramLayout.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The product family's defaults; the program stops when it has to use them.
void fillDefaults(TAppInfoRec &rec)
{
    // Clears whatever the record held before; fields not set below stay empty or zero.
    rec = TAppInfoRec{};
    rec.AppName = QStringLiteral("TmZaimu");
    rec.AppTitle = QStringLiteral("トルメア財務");
    rec.HomeDir = QStringLiteral("TormeaZaimu");
    rec.DataDefFile = QStringLiteral("TMSYS.FDB");
    rec.DataFile = QStringLiteral("TMACC.FDB");
    rec.DataBackupFile = QStringLiteral("TMACC.FBK");
    rec.DataIniFile = QStringLiteral("tmacc.ini");
    // Still a pattern here: ApplyAppInfo puts the category in place of %d.
    rec.DataInitFile = QStringLiteral("TMINIT%d.FDB");
    rec.DataListCnt = 120;
}

} // namespace

int ReadAppInfo(const QString &programFilePath, TAppInfoRec &rec)
{
    try {
        // Beside the program, or in the installed settings folder (ProgramLayout.h).
        const QString folder = platform::programLayoutFor(QFileInfo(programFilePath).absolutePath()).settingsFolder;
        const QString path = platform::joinPath(folder, QStringLiteral("AppInfo.ini"));
        // On this return and the next one the record is left as the caller passed it.
        if (!QFileInfo::exists(path))
            return 0;
        platform::ProfileFile ini(path);
        if (ini.state() != platform::ProfileFile::State::Loaded)
            return -10;

        auto text = [&ini](const char *section, const char *key) {
            return ini.readString(QString::fromLatin1(section), QString::fromLatin1(key));
        };
        auto integer = [&ini](const char *section, const char *key, int fallback = 0) {
            return ini.readInteger(QString::fromLatin1(section), QString::fromLatin1(key), fallback);
        };

        // OEM is read first because it decides whether the file counts: when it is empty, no other
        // key is read and the defaults replace the whole record.
        rec.OEM = text("Application", "OEM");
        if (rec.OEM.isEmpty()) {
            fillDefaults(rec);
            return -1;
        }
        rec.Since = text("Application", "Since");
        rec.RegKey = text("Application", "RegKey");
        rec.VerMajorDiff = integer("Application", "VerMajorDiff");
        rec.VerMinorDiff = integer("Application", "VerMinorDiff");
        rec.VerRevDiff = integer("Application", "VerRevDiff");
        rec.VerTest = text("Application", "VerTest");
        rec.VivuriroBlind = integer("Application", "VivuriroBlind");

        rec.CompanyName = text("Company", "Name");
        rec.ZipCode = text("Company", "ZipCode");
        rec.Addr = text("Company", "Addr");
        rec.TEL = text("Company", "TEL");
        rec.FAX = text("Company", "FAX");
        rec.Mail = text("Company", "Mail");
        rec.URL = text("Company", "URL");

        rec.AppName = text("Zaimu", "AppName");
        rec.AppTitle = text("Zaimu", "AppTitle");
        rec.AppTitle_CL = text("Zaimu", "AppTitle_CL");
        rec.ZaimuRegKey = text("Zaimu", "RegKey");
        rec.HomeDir = text("Zaimu", "HomeDir");
        rec.ShareDir = text("Zaimu", "ShareDir");
        rec.ServerDir = text("Zaimu", "ServerDir");
        rec.ServerTempDir = text("Zaimu", "ServerTempDir");
        rec.DataDefFile = text("Zaimu", "DataDefFile");
        rec.DataFile = text("Zaimu", "DataFile");
        rec.DataBackupFile = text("Zaimu", "DataBackupFile");
        rec.DataInitFile = text("Zaimu", "DataInitFile");
        rec.DataIniFile = text("Zaimu", "DataIniFile");
        // The same 120 as in the record's initial value and in fillDefaults; change all three
        // together.
        rec.DataListCnt = integer("Zaimu", "DataListCnt", 120);

        rec.EChoboAppTitle = text("EChobo", "AppTitle");
        rec.EChoboDataDir = text("EChobo", "DataDir");
        rec.EChoboWriteDirFmt = text("EChobo", "WriteDirFmt");

        rec.VivuriroAppTitle = text("Vivuriro", "AppTitle");
        rec.VivuriroRegKey = text("Vivuriro", "RegKey");
        rec.VivuriroDataDir = text("Vivuriro", "DataDir");
        rec.VivuriroDataBackupFile = text("Vivuriro", "DataBackupFile");

        rec.DataCon = text("Menu", "DataCon");
        rec.DataCon01 = text("Menu", "DataCon01");
        rec.DataCon02 = text("Menu", "DataCon02");
        rec.DataCon03 = text("Menu", "DataCon03");
        rec.DataCon04 = text("Menu", "DataCon04");
        rec.DataCon05 = text("Menu", "DataCon05");

        rec.WebAppTitle = text("WebMenu", "AppTitle");
        rec.WebServerAddress = text("WebMenu", "ServerAddress");
        // Only OEM was tested, so 1 does not promise that the other texts are filled.
        return 1;
    } catch (...) {
        // An exception in the middle of reading can leave the record partly filled, so its
        // contents must not be used after -10.
        return -10;
    }
}

QString FormatIntegerPattern(const QString &pattern, int n)
{
    // The groups are the zero flag, the width and the precision: "%02d" gives "0", "2" and
    // nothing, "%.2d" gives only the precision "2".
    static const QRegularExpression placeholder(QStringLiteral("%(0?)(\\d*)(?:\\.(\\d+))?d"));
    QRegularExpressionMatch m = placeholder.match(pattern);
    // Without a placeholder each category gets the same file name in ApplyAppInfo.
    if (!m.hasMatch())
        return pattern;
    // A missing width or precision is empty text, which toInt turns into 0, and padding to 0 adds
    // nothing.
    int width = m.captured(2).toInt();
    int precision = m.captured(3).toInt();
    // Precision counts digits only, so the sign is added afterwards: "%.2d" with -5 gives "-05".
    QString digits = QString::number(qAbs(n)).rightJustified(precision, u'0');
    if (n < 0)
        digits.prepend(u'-');
    // The width pads the finished number: 5 becomes "05" with "%02d", and a space and "5" with
    // "%2d".
    digits = digits.rightJustified(width, m.captured(1).isEmpty() ? u' ' : u'0');
    QString out = pattern;
    // Replaced by position, so only the first placeholder changes: "A%d-B%d" with 7 gives
    // "A7-B%d".
    out.replace(m.capturedStart(), m.capturedLength(), digits);
    return out;
}

void ApplyAppInfo(const TAppInfoRec &rec, TSystemDef &def)
{
    def.CompanyName = rec.CompanyName;
    def.CompanyUrl = rec.URL;
    def.Since = rec.Since;
    def.RegKey = rec.RegKey;
    def.AppName = rec.AppName;
    def.AppTitle = rec.AppTitle;
    def.HomeDir = rec.HomeDir;
    def.ShareDir = rec.ShareDir;
    def.ServerDir = rec.ServerDir;
    def.ServerTempDir = rec.ServerTempDir;
    def.DataDefFile = rec.DataDefFile;
    def.DataFile = rec.DataFile;
    def.DataBackupFile = rec.DataBackupFile;
    def.DataIniFile = rec.DataIniFile;
    // Emptied first, so that applying a record again does not append a second set of names.
    def.DataInitFiles.clear();
    // The order here is the order of the list: "TMINIT%d.FDB" gives TMINIT11.FDB at index 0 and
    // TMINIT31.FDB at index 4.
    for (int category : {11, 21, 22, 23, 31})
        def.DataInitFiles << FormatIntegerPattern(rec.DataInitFile, category);
    def.EChoboDataDir = rec.EChoboDataDir;
    def.VivuriroDataDir = rec.VivuriroDataDir;
    def.VivuriroDataBackupFile = rec.VivuriroDataBackupFile;
    def.DataListCnt = rec.DataListCnt;
    // EditionFlag is read from def, not from the record, so it must be set before this call. Other
    // editions keep the colours def already has.
    if (def.EditionFlag == 1 || def.EditionFlag == 2) {
        def.SelectionListColors[0] = 0xF2FFEE;
        def.SelectionListColors[1] = 0xD6FFC8;
        def.SelectionListColors[2] = 0x8000;
    }
}
