#include "ListCommand.h"

#include "TsvRow.h"

#include "CommandOptions.h"
#include "HeadlessStart.h"
#include "OperatorSession.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataListSearch.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "platform/DesktopServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

namespace cli {
namespace {

struct Options {
    QString operatorCode;
    QString format = QStringLiteral("text");
};

constexpr char kUsage[] = "usage: rdrendo-cli list --operator CODE [--format text|tsv|json]\n";

/// The options, or nothing when the arguments are wrong (said on stderr with the usage).
std::optional<Options> parse(const QStringList &arguments)
{
    const QString command = QStringLiteral("list");
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE")));
    parser.addOption(QCommandLineOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"), QStringLiteral("text")));
    if (!ParseCommandOptions(parser, command, arguments, kUsage))
        return std::nullopt;
    Options o;
    o.operatorCode = parser.value(QStringLiteral("operator"));
    o.format = parser.value(QStringLiteral("format"));
    if (o.operatorCode.isEmpty()) {
        PrintUsageError(command, QStringLiteral("--operator を指定してください。"), kUsage);
        return std::nullopt;
    }
    if (o.format != QStringLiteral("text") && o.format != QStringLiteral("tsv") && o.format != QStringLiteral("json")) {
        PrintUsageError(command, QStringLiteral("--format は text、tsv か json です。"), kUsage);
        return std::nullopt;
    }
    return o;
}

struct ListedRow {
    int slot = 0;
    int child = 0;
    QString code, name, term, period, folder, version, status;
    int lock = 0;
    bool usable = false;
    bool empty = true;
};

// The desktop of the listing: refusals of the rights check are the listing's answer,
// not messages; everything else goes to the terminal.
class QuietRights : public platform::ConsoleDesktop {
public:
    platform::MessageResult show(const platform::Message &m) override
    {
        // While quiet is set, the caller gets the default button as its answer and nothing is
        // printed.
        if (quiet)
            return m.defaultButton;
        return ConsoleDesktop::show(m);
    }
    bool quiet = false;
};

int listCatalogue(const Options &options, QuietRights &desktop, AppContext &ctx)
{
    TSystemDef &def = ctx.settings();
    def.AppDisplayName = ProgramDisplayName();
    OperatorSession session(ctx);
    if (!session.LogOnAskingPassword(options.operatorCode))
        return 2;

    TDM &dm = ctx.dm();
    // The standard place, in the operator's saved order.
    TDataKensakuRec conditions;
    conditions.OpCode = def.OperatorCode;
    dm.errors().attempt([&] { TDataListKensaku(dm.Def).SelectRecord(conditions); });
    TDataSentakuListCtl catalogue(dm);
    catalogue.SetDataPlace(0);
    dm.errors().attempt([&] { catalogue.Execute(false, SortKindOfColumn(conditions.SortCol), conditions.SortType == 1); });
    TDataInfomation info(dm);

    std::vector<ListedRow> rows;
    auto add = [&](const TDataListRec &r) {
        ListedRow row;
        row.slot = r.Rec;
        row.child = r.RowNo;
        row.code = r.DataCode;
        row.name = r.DispName.isEmpty() ? r.EntText : r.DispName;
        row.empty = r.EntText.isEmpty() || r.EntText == kEmptySlotName || r.EntText == kNewSlotName;
        row.term = row.empty ? QString() : QStringLiteral("%1 期").arg(r.Nendo);
        row.period = row.empty ? QString() : r.KikanText;
        row.folder = r.LocalPath;
        row.version = r.VerText;
        row.lock = r.DataLock;
        if (!row.empty) {
            TDataInfomationRec rec;
            info.ReadDataInfo(r.LocalPath, rec);
            row.status = TDataSentakuListCtl::StatusName(rec.Status);
            desktop.quiet = true;
            dm.errors().attempt([&] { row.usable = info.IsUseData(r.LocalPath); });
            desktop.quiet = false;
        }
        rows.push_back(row);
    };
    for (const TDataSentakuRec &entry : catalogue.rows()) {
        if (entry.Data.isChild())
            continue;
        add(entry.Data);
        for (const TDataListRec &child : entry.Children)
            add(child);
    }

    auto yesNo = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    if (options.format == QStringLiteral("json")) {
        QJsonArray array;
        for (const ListedRow &r : rows) {
            array.append(QJsonObject{{QStringLiteral("slot"), r.slot}, {QStringLiteral("child"), r.child},
                                     {QStringLiteral("code"), r.code}, {QStringLiteral("name"), r.name},
                                     {QStringLiteral("term"), r.term}, {QStringLiteral("period"), r.period},
                                     {QStringLiteral("folder"), r.folder}, {QStringLiteral("version"), r.version},
                                     {QStringLiteral("status"), r.status}, {QStringLiteral("lock"), r.lock},
                                     {QStringLiteral("usable"), r.usable}, {QStringLiteral("empty"), r.empty}});
        }
        std::printf("%s\n", QJsonDocument(array).toJson(QJsonDocument::Indented).constData());
        return 0;
    }
    const bool tsv = options.format == QStringLiteral("tsv");
    if (tsv) {
        const QStringList columns{QStringLiteral("slot"),   QStringLiteral("child"),   QStringLiteral("code"),
                                  QStringLiteral("name"),   QStringLiteral("term"),    QStringLiteral("period"),
                                  QStringLiteral("folder"), QStringLiteral("version"), QStringLiteral("status"),
                                  QStringLiteral("lock"),   QStringLiteral("usable")};
        // The whole table first: a refused value prints no half table.
        QStringList lines{columns.join(u'\t')};
        try {
            for (const ListedRow &r : rows)
                lines << TsvRow(columns, {QString::number(r.slot), QString::number(r.child), r.code, r.name, r.term,
                                          r.period, r.folder, r.version, r.status, QString::number(r.lock), yesNo(r.usable)});
        } catch (const ETsvValue &e) {
            std::fprintf(stderr, "rdrendo-cli list: %s\n", e.text().toUtf8().constData());
            return 2;
        }
        for (const QString &line : lines)
            std::printf("%s\n", line.toUtf8().constData());
        return 0;
    }
    for (const ListedRow &r : rows) {
        {
            std::printf("%4d%s %-10s %-20s %-6s %-26s %-8s %-6s lock=%d usable=%s %s\n", r.slot,
                        r.child ? QStringLiteral("-%1").arg(r.child, 2, 10, QChar(u'0')).toUtf8().constData() : "   ",
                        r.code.toUtf8().constData(), r.name.toUtf8().constData(), r.term.toUtf8().constData(),
                        r.period.toUtf8().constData(), r.version.toUtf8().constData(), r.status.toUtf8().constData(),
                        r.lock, yesNo(r.usable).toUtf8().constData(), r.folder.toUtf8().constData());
        }
    }
    return 0;
}

} // namespace

int RunList(const QStringList &arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return 2;
    QuietRights desktop;
    return RunHeadless(desktop, HeadlessConnection::ByOperatorLogon,
                       [&](AppContext &ctx, THojinZeiGenkaDataExport &) { return listCatalogue(*options, desktop, ctx); });
}

} // namespace cli
