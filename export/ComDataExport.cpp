/*
 * Gathers what an export run needs to know about its source and target, and writes the opening
 * blocks of the intermediate file. The constructor settles the folders, the installed product and
 * the profile's codes before it loads the settings, since loading needs the folder, the kind and
 * the function number. The kind code leads to the settings section and the data selection style,
 * while the format code decides what goes into BASIC. SetSystemNode has to run before SetBasicNode
 * because it creates the root element. An unreadable settings file is only logged on loading but
 * raises an error on saving.
 */
#include "ComDataExport.h"

#include "XmlSaveDoc.h"
#include "config/AppInfo.h"
#include "config/FolderLayout.h"
#include "platform/Environment.h"
#include "platform/MachineRegistry.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {

// Pairs a kind code with its settings section. Both pointers refer to string literals, so a row
// owns nothing.
struct KindSection {
    const char16_t *kind;
    const char16_t *section;
};

constexpr KindSection KindSections[] = {
    {u"HJ", u"HOJINZEI"},         {u"HJ_G", u"HOJINZEI_G"},   {u"SY", u"SYOUHIZEI"},
    {u"UG", u"UTIWAKESYO"},       {u"UG_G", u"GAIKYOUSYO"},   {u"ST", u"SYOTOKUZEI"},
    {u"ST_G", u"SYOTOKUZEI_G"},   {u"RC", u"RENKETUNOUZEI"},  {u"RC_G", u"RENKETUNOUZEI_G"},
};

// Loading and saving share these key names, so what one run writes the next one finds.
const QString KeyData = QStringLiteral("DATA");
const QString KeyKomonsaki = QStringLiteral("KOMONSAKI");
const QString KeyExportFile = QStringLiteral("EXPORTFILE");

// The unset date of the accounting data is day 0 of the Windows date count.
QString formatDate(const QDate &date)
{
    // Without this test an invalid date would be written as 00000000, its year, month and day all
    // being 0. A valid one such as 1 April 2013 gives 20130401.
    if (!date.isValid())
        return QStringLiteral("18991230");
    return QString::asprintf("%04d%02d%02d", date.year(), date.month(), date.day());
}

} // namespace

QString TargetSectionOfKind(QStringView kindCode)
{
    for (const KindSection &k : KindSections) {
        if (kindCode == QStringView(k.kind))
            return QString::fromUtf16(k.section);
    }
    // LoadTargetSettings and SaveTargetSettings take the empty name as the sign to leave the
    // settings file alone.
    return QString();
}

int DataSelectStyleOfKind(QStringView kindCode)
{
    // The order of the tests matters for a code that holds both pairs of letters: ST wins. RC_G
    // holds neither and falls through to 1.
    if (kindCode.contains(u"ST"))
        return 2;
    if (kindCode.contains(u"SY"))
        return 0;
    return 1;
}

QString TComDataExport::ReadInstalledValue(int n, const QString &valueName) const
{
    const QString key = m_info.RegKey;
    if (key.isEmpty())
        return QString();
    const platform::MachineRegistry registry;
    if (!registry.keyExists(key))
        return QString();
    // The number is padded, so version 5 looks for 05 and version 10 for 10, directly after the
    // lower-cased ZaimuRegKey.
    const QString wanted = m_info.ZaimuRegKey.toLower() + QString::asprintf("%.2d", n);
    const QStringList subKeys = registry.subKeyNames(key);
    // Walking backwards makes the last fitting sub-key win. The search ends there even if that
    // sub-key lacks the value.
    for (qsizetype i = subKeys.size() - 1; i >= 0; --i) {
        if (subKeys[i].toLower().contains(wanted))
            return registry.readValue(key + u'\\' + subKeys[i], valueName);
    }
    return QString();
}

TComDataExport::TComDataExport(const TAppInfoRec &info, const QString &programFilePath, const QString &exportFilePath,
                               int functionId)
    : m_info(info)
{
    Q_UNUSED(programFilePath);

    const QFileInfo exe(platform::programFilePath());
    ExeName = exe.fileName().toUpper();
    ExeDir = exe.absolutePath();
    ExeDrive = QStringLiteral("/");

    // Without a common data folder the program's own folder serves as the base for the data root.
    QString common = platform::commonAppDataFolder();
    if (common.isEmpty())
        common = ExeDir;
    DataRootFolder = DataRootFolderOf(info.HomeDir, common);
    IniFolder = platform::joinPath(DataRootFolder, QStringLiteral("ini"));
    if (!QFileInfo(IniFolder).isDir() && !platform::forceDirectories(IniFolder))
        qWarning("Cannot create the settings folder %s", qPrintable(IniFolder));

    // Has to precede the caption, which embeds ProgramName. If the product is not found, the
    // caption has nothing between its prefix and suffix.
    ProgramName = ReadInstalledValue(10, QStringLiteral("Product"));
    ProgramVer = ReadInstalledValue(10, QStringLiteral("Version"));

    RequiredVer = QStringLiteral("10.0.0");
    ConnectedProgramVer = QStringLiteral("10.0.0");

    // With ActiveExportProfile at 1 this is the second row, so KindCode becomes RC_G and
    // FormatCode RC25.
    const TExportProfile &profile = ExportProfiles[ActiveExportProfile];
    CaptionText = QString::fromUtf16(profile.CaptionPrefix) + ProgramName + QStringLiteral("（減価償却）");
    TargetName = QString::fromUtf16(profile.TargetName);
    KindCode = QString::fromUtf16(profile.KindCode);
    FormatCode = QString::fromUtf16(profile.FormatCode);
    FunctionId = functionId;
    SystemVersion = 1;
    // FunctionId keeps the 0 that marks a stand-alone run, which loading and saving test;
    // FunctionNo is the number written to the file.
    FunctionNo = FunctionId != 0 ? FunctionId : 1;

    DataSelectStyle = DataSelectStyleOfKind(KindCode);

    DataVerMajor = QString::number(10);

    KomonsakiName.clear();
    DataKey.clear();
    FiscalTerm = 0;
    PeriodFrom = QDate();
    PeriodTo = QDate();
    SyotokuSyurui = 0;
    HasuuMode = 0;
    IncludeUtiwake = false;
    StartNo = EndNo = LastNo = 0;
    TaxExcluded = KaniKazei = JigyouKubun = TsumiageMode = 0;
    HoujinKojinKubun = 0;
    CodeType = 0;
    ClosingDay = 99;

    // ExportPath stays empty here. AcceptExportFile fills it, so that call has to come before the
    // path is used.
    ExportFile = exportFilePath;

    // Comes last because it uses IniFolder, KindCode and FunctionId, and with FunctionId 0
    // replaces the ExportFile just set. Called earlier, it would have its KomonsakiName cleared
    // again above.
    LoadTargetSettings();
}

TComDataExport::~TComDataExport() = default;

void TComDataExport::AcceptExportFile(const QString &text, const QString &documentsFolder)
{
    ExportFile = text;
    ExportPath = ExportPathOf(text, documentsFolder);
}

QString TComDataExport::ExportPathOf(const QString &text, const QString &documentsFolder)
{
    // Any slash counts as naming a folder: out/a.xml is returned unchanged, while a.xml becomes a
    // file in documentsFolder.
    return text.contains(u'/') ? text : platform::joinPath(documentsFolder, text);
}

QString TComDataExport::TargetSettingsPath() const
{
    return platform::joinPath(IniFolder, QStringLiteral("Radomis.ini"));
}

void TComDataExport::LoadTargetSettings()
{
    const QString section = TargetSectionOfKind(KindCode);
    if (section.isEmpty())
        return;
    const platform::ProfileFile ini(TargetSettingsPath());
    if (ini.state() == platform::ProfileFile::State::Unreadable)
        qWarning("Cannot read %s: %s", qPrintable(ini.path()), qPrintable(ini.errorText()));
    DataName = ini.readString(section, KeyData);
    KomonsakiName = ini.readString(section, KeyKomonsaki);
    // A launching program has already supplied its path, which the remembered one must not
    // replace.
    if (FunctionId == 0)
        ExportFile = ini.readString(section, KeyExportFile);
}

void TComDataExport::SaveTargetSettings()
{
    const QString section = TargetSectionOfKind(KindCode);
    if (section.isEmpty())
        return;
    platform::ProfileFile ini(TargetSettingsPath());
    if (ini.state() == platform::ProfileFile::State::Unreadable) {
        // Rewriting a file we could not read would lose the target product's settings.
        throw EDataExportError(QStringLiteral("設定ファイルを読み込めません。\r%1\r%2").arg(ini.path(), ini.errorText()),
                               QStringLiteral("SaveTargetSettings"), ExportErrorCode::TargetSettings);
    }
    ini.writeString(section, KeyData, DataName);
    ini.writeString(section, KeyKomonsaki, KomonsakiName);
    // Mirrors the condition in LoadTargetSettings, so a launching program's path does not
    // overwrite the one remembered from stand-alone runs.
    if (FunctionId == 0)
        ini.writeString(section, KeyExportFile, ExportFile);
    if (!ini.flush()) {
        throw EDataExportError(QStringLiteral("設定ファイルを保存できません。\r%1\r%2").arg(ini.path(), ini.errorText()),
                               QStringLiteral("SaveTargetSettings"), ExportErrorCode::TargetSettings);
    }
}

void TComDataExport::SetSystemNode(TXmlSaveDoc &doc) const
{
    const TXmlNode root = doc.CreateRoot(u"REPORT", {});
    const TXmlNode system = doc.AddNode(root, u"SYSTEM");
    doc.AddValue(system, u"GYOUMUPREFIX", FormatCode);
    doc.AddValue(system, u"VERSION", QString::number(SystemVersion));
    doc.AddValue(system, u"FUNCTIONID", QString::number(FunctionNo));
    doc.AddValue(system, u"CONNECTEDPROGRAMVER", ConnectedProgramVer);
    doc.AddValue(system, u"PROGRAMNAME", ProgramName);
    doc.AddValue(system, u"PROGRAMVER", ProgramVer);
}

void TComDataExport::SetBasicNode(TXmlSaveDoc &doc) const
{
    const TXmlNode basic = doc.AddNode({}, u"BASIC");
    doc.AddValue(basic, u"KOMONSAKINAME", KomonsakiName);

    // A lambda because the branches put the dates at different places: ST14 with function 1 writes
    // AOSIROKUBUN before them, the others start with them.
    auto addDates = [&] {
        doc.AddValue(basic, u"JIGYOUNENDOFROM", formatDate(PeriodFrom));
        doc.AddValue(basic, u"JIGYOUNENDOTO", formatDate(PeriodTo));
    };
    auto isOneOf = [this](std::initializer_list<const char16_t *> codes) {
        for (const char16_t *code : codes) {
            if (FormatCode == QStringView(code))
                return true;
        }
        return false;
    };

    // Each branch returns, so just one set of values follows KOMONSAKINAME. RC25, the active
    // profile's code, is handled here.
    if (isOneOf({u"HJ16", u"HJ13", u"UG16", u"UG13", u"HJ18", u"HJ19", u"HJ21", u"RC25"})) {
        addDates();
        // The values of this tree are fixed and take nothing from the run conditions.
        if (isOneOf({u"HJ21", u"RC25"})) {
            const TXmlNode pattern = doc.AddNode(basic, u"PATTERN");
            const TXmlNode bs = doc.AddNode(pattern, u"BS");
            const TXmlNode ca = doc.AddNode(bs, u"CA");
            doc.AddValue(ca, u"Doubtful", u"A2");
            const TXmlNode ppe = doc.AddNode(bs, u"PPE");
            doc.AddValue(ppe, u"DepImp", u"B6");
            const TXmlNode ioa = doc.AddNode(bs, u"IOA");
            doc.AddValue(ioa, u"Doubtful", u"C2");
            doc.AddValue(ioa, u"DepImp", u"D6");
            const TXmlNode pl = doc.AddNode(pattern, u"PL");
            doc.AddValue(pl, u"Sales", u"E3");
            doc.AddValue(pl, u"Cos", u"F1");
            doc.AddValue(pl, u"Sga", u"G1");
        }
        return;
    }
    if (isOneOf({u"SY13", u"SY26"})) {
        addDates();
        // Used for two values below. With TsumiageMode 1 and KaniKazei 0 both become 2; with
        // KaniKazei set, SHIIREZEIGAKUKEISAN is written empty whatever TsumiageMode holds.
        const QString uriage = TsumiageMode != 0 ? QStringLiteral("2") : QStringLiteral("1");
        doc.AddValue(basic, u"HOUJINKOJINKUBUN", HoujinKojinKubun == 2 ? u"2" : u"1");
        doc.AddValue(basic, u"KAZEIKUBUN", KaniKazei != 0 ? u"2" : u"1");
        doc.AddValue(basic, u"KEIKASHOCHIKAZEISHISAN", FormatCode == u"SY13" ? u"2" : u"1");
        doc.AddValue(basic, u"URIAGEZEIGAKUKEISAN", uriage);
        doc.AddValue(basic, u"SHIIREZEIGAKUKEISAN", KaniKazei != 0 ? QString() : uriage);
        return;
    }
    // A stand-alone run has FunctionNo 1 and so comes here. A number such as 5 fits neither ST14
    // branch and ends at the exception.
    if (FormatCode == u"ST14" && (FunctionNo == 1 || FunctionNo == 3)) {
        doc.AddValue(basic, u"AOSIROKUBUN", u"1");
        addDates();
        doc.AddValue(basic, u"SYOTOKUSYURUI", QString::number(SyotokuSyurui));
        return;
    }
    if (FormatCode == u"ST14" && (FunctionNo == 2 || FunctionNo == 4)) {
        addDates();
        // The target's codes for 1 and 2 are the other way round.
        const char16_t *hasuu = HasuuMode == 1 ? u"3" : HasuuMode == 2 ? u"2" : u"1";
        // HasuuMode 0, 1 and 2 are written as 1, 3 and 2, so simply adding one would be wrong. Any
        // other mode gives 1.
        doc.AddValue(basic, u"HASUU_SYOUKYAKU", hasuu);
        return;
    }
    // BASIC and KOMONSAKINAME have already been added at this point, so the document is left half
    // built.
    throw EDataExportError(QStringLiteral("業務Prefixが条件に加えられていません。"),
                           QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"), ExportErrorCode::UnknownFormat);
}
