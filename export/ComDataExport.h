#pragma once
// TComDataExport: the export object. It knows the one target product this build feeds
// (kind and format code, the texts that name it), the installed source product, the run
// conditions gathered by the wizard and the three values shared with the target product
// through its settings file Radomis.ini. The main window owns exactly one; it writes the
// SYSTEM and BASIC blocks of the intermediate file and its kind's class adds DATA.

#include "DataExportError.h"
#include "config/AppInfo.h"

#include <QDate>
#include <QString>

class TXmlSaveDoc;
namespace platform {
class DesktopServices;
}

/// One build profile: the kind this build exports and the texts that name its target.
struct TExportProfile {
    const char16_t *KindCode;
    const char16_t *FormatCode;
    const char16_t *CaptionPrefix; // followed by ProgramName and "（減価償却）"
    const char16_t *TargetName;
};

/// The two depreciation profiles; a build keeps one of them (ActiveExportProfile).
inline constexpr TExportProfile ExportProfiles[] = {
    {u"HJ_G", u"HJ19", u"法人税のラドミス（平成21年度版 以降） from ", u"法人税のラドミス（減価償却）"},
    {u"RC_G", u"RC25", u"連結納税のラドミス（平成25年度版 以降） from ", u"連結納税のラドミス（減価償却）"},
};
/// This program is the consolidated-tax depreciation edition.
inline constexpr int ActiveExportProfile = 1;

/// The Radomis.ini section of a kind code (exact, case-sensitive match of the nine
/// kinds); empty for any other code.
QString TargetSectionOfKind(QStringView kindCode);

/// How the data selection is asked for the data sets a kind reads: 2 (individuals) when
/// the code holds "ST", else 0 when it holds "SY", else 1.
int DataSelectStyleOfKind(QStringView kindCode);

class TComDataExport {
public:
    QString ExeName;   ///< file name of the running program, upper case
    QString ExeDir;    ///< folder of the running program
    QString ExeDrive;  ///< "/": the root stands for the drive on Linux
    QString DataRootFolder;
    QString IniFolder; ///< DataRootFolder/ini, the folder of Radomis.ini
    QString CaptionText;
    QString TargetName;
    QString KindCode;
    int FunctionId = 0; ///< function number of a launching program; 0 when run alone
    QString FormatCode;
    int SystemVersion = 1;
    int FunctionNo = 1; ///< FunctionId, or 1 when it is 0
    QString ConnectedProgramVer;
    QString ProgramName;
    QString ProgramVer;
    QString RequiredVer;
    QString KomonsakiName;
    int FiscalTerm = 0;
    /// First and last day of the fiscal year. A null (invalid) date is the unset date
    /// (day count 0) and is written as 18991230.
    QDate PeriodFrom;
    QDate PeriodTo;
    int ClosingDay = 99;
    int SyotokuSyurui = 0;
    int HasuuMode = 0;
    bool IncludeUtiwake = false;
    QString DataKey;
    QString DataName;
    int StartNo = 0, EndNo = 0, LastNo = 0;
    int TaxExcluded = 0;
    int KaniKazei = 0;
    int JigyouKubun = 0;
    int TsumiageMode = 0;
    int HoujinKojinKubun = 0;
    int CodeType = 0;
    /// The intermediate file as the user typed it (or a caller gave it); kept in
    /// Radomis.ini as EXPORTFILE.
    QString ExportFile;
    /// The file a run writes, resolved once from ExportFile by AcceptExportFile.
    QString ExportPath;
    int DataSelectStyle = 1;
    QString DataVerMajor;

    /// programFilePath is accepted for the caller's sake; the program's own path is
    /// taken from the process. exportFilePath and functionId come from the command line
    /// (empty and 0 when the program runs by itself). Reads info (RegKey, ZaimuRegKey,
    /// HomeDir), the machine registry and Radomis.ini.
    TComDataExport(const TAppInfoRec &info, const QString &programFilePath, const QString &exportFilePath,
                   int functionId);
    virtual ~TComDataExport();

    TComDataExport(const TComDataExport &) = delete;
    TComDataExport &operator=(const TComDataExport &) = delete;

    /// Takes the intermediate file's path as the user typed it (or a caller gave it):
    /// ExportFile := text, and ExportPath := text, or, when text names no folder, the
    /// file of that name in documentsFolder.
    void AcceptExportFile(const QString &text, const QString &documentsFolder);
    /// The path a run writes for the text of the file field: a name without a folder
    /// goes to the documents folder.
    static QString ExportPathOf(const QString &text, const QString &documentsFolder);

    /// Full path of Radomis.ini.
    QString TargetSettingsPath() const;
    /// Reads DATA and KOMONSAKI, and EXPORTFILE when FunctionId is 0, from the kind's
    /// section; a missing key (or an unreadable file) reads as the empty text.
    void LoadTargetSettings();
    /// Writes the same keys back, leaving every other key and section as it is. The
    /// program calls it once when it ends, whether a file was written or not.
    /// Throws EDataExportError when the file cannot be written.
    void SaveTargetSettings();

    /// Creates the root REPORT and writes SYSTEM.
    void SetSystemNode(TXmlSaveDoc &doc) const;
    /// Writes BASIC for FormatCode; an unknown format code (or "ST14" with a function
    /// number other than 1 to 4) raises EDataExportError code 256.
    void SetBasicNode(TXmlSaveDoc &doc) const;
    /// Adds the DATA block of the kind; reports failure only by raising EDataExportError.
    /// What the kind shows on the way goes to desktop.
    virtual void MakeData(TXmlSaveDoc &doc, platform::DesktopServices &desktop) = 0;

    /// The string value valueName of the installed source product of major version n:
    /// below the registry key RegKey of AppInfo.ini, the last sub-key whose lower-case
    /// name contains lower-case ZaimuRegKey followed by n as two digits. Empty when the
    /// key, a matching sub-key or the value is missing.
    QString ReadInstalledValue(int n, const QString &valueName) const;

private:
    TAppInfoRec m_info;
};
