// rdrendo-screenshots OUTDIR: renders each page of the wizard and the progress window
// to PNG files, with a sample data set chosen, for the documentation.

#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "components/Fonts.h"
#include "components/xAnimeProgressDialog.h"
#include "context/AppContext.h"
#include "platform/DesktopServices.h"
#include "components/xWizard.h"
#include "depreciation/WarekiLib.h"
#include "platform/Cp932.h"
#include "datastore/DataModule.h"
#include "dialogs/Logon.h"
#include "wizard/Form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Ten rounds of event handling with a 20 ms pause each, so at least 200 ms in which posted events,
// layouts and short timers can finish before a picture is taken.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Settles first, then has the widget paint itself into a pixmap. The picture therefore has no
// window frame, and other windows lying over it do not show. False means the file could not be
// written; the caller decides whether to go on.
bool save(QWidget *w, const QString &path)
{
    settle();
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    // Tested after QApplication is built, because Qt takes its own options, such as -platform, out
    // of argc and argv.
    if (argc != 2) {
        std::fputs("usage: rdrendo-screenshots OUTDIR\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    // Declared before form, so it outlives it: locals are destroyed in reverse order, and form's
    // destructor, which saves settings, runs before the directory is deleted.
    QTemporaryDir dir;
    qputenv("TORMEA_COMMON_APPDATA", dir.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("TORMEA_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
    QFile reg(dir.filePath(QStringLiteral("registry.ini")));
    if (!reg.open(QIODevice::WriteOnly))
        return 2;
    reg.write(cp932::encode(QStringLiteral("[SOFTWARE\\Tormea\\TmZaimu10]\r\nProduct=トルメア財務\r\nVersion=10.0.0\r\n")));
    // Closing flushes the buffered text to disk, so that whatever opens the file later finds it
    // complete.
    reg.close();
    AppInfo().RegKey = QStringLiteral("SOFTWARE\\Tormea");
    AppInfo().ZaimuRegKey = QStringLiteral("TmZaimu");
    AppInfo().HomeDir = QStringLiteral("TormeaZaimu");
    InitDefaultEras();
    SetWarekiDisplay(true);

    // The logon dialog, as the first showing of the window opens it.
    SystemDef().AppDisplayName = QStringLiteral("ラドミス連動コンポーネント");
    {
        TDM dm;
        TLogonBox logon(dm);
        // show() returns at once, where exec() would wait for an operator. The enclosing block
        // ends the dialog before the data module it was given.
        logon.show();
        if (!save(&logon, out + QStringLiteral("/logon.png")))
            return 2;
    }

    TForm1 form(ctx);
    // FormCreate is not run here, so the export object is set by hand. It must exist before the
    // next lines, which read its caption and kind code.
    form.Exporter = std::make_unique<THojinZeiGenkaDataExport>(QString(), QString(), 0);
    form.DocumentsFolder = QStringLiteral("/home/keiri/ドキュメント");
    form.setWindowTitle(form.Exporter->CaptionText);
    form.ApplyExportKind(form.Exporter->KindCode);
    form.show();

    bool ok = save(&form, out + QStringLiteral("/page1.png"));
    form.Button2->click();
    // &= does not short-circuit: after a failed picture the rest are still made, and the failure
    // shows only in the exit code.
    ok &= save(&form, out + QStringLiteral("/page2-empty.png"));

    // A chosen data set as the source-data step lists it.
    SystemDef().DataPath = QStringLiteral("/var/lib/TormeaZaimu/data/0001");
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("会社名"), QStringLiteral("株式会社サンプル商事")},
        {QStringLiteral("会計年度"), QStringLiteral("12 期")},
        {QStringLiteral("会計期間"), QStringLiteral("平成 25年 4月 1日 ～ 平成 26年 3月31日")},
        {QStringLiteral("データ区分"), QStringLiteral("法人")},
        {QStringLiteral("データの場所"), SystemDef().DataPath},
    };
    // Rows must exist first, since setItem does not add them. The table takes ownership of the
    // items.
    form.listDataInfo->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        form.listDataInfo->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        form.listDataInfo->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
    TSourceData d;
    d.SHOUGOU = QStringLiteral("株式会社サンプル商事");
    d.NENDO = 12;
    d.KISHU = QDate(2013, 4, 1);
    d.KIMATU = QDate(2014, 3, 31);
    d.FiscalStartCell = 4;
    d.FiscalEndCell = 15;
    d.DATATYPE = 1;
    // Filling the table leaves this optional empty, so the same data set is stored here before
    // Next is clicked again. Both agree: Heisei 25 is 1988 + 25 = 2013, the year of KISHU.
    form.SourceData = d;
    ok &= save(&form, out + QStringLiteral("/page2.png"));

    // One click leads from the page2 picture to the page4 one, so the file numbers do not count
    // clicks.
    form.Button2->click();
    form.Edit4a->setText(QStringLiteral("/home/keiri/ドキュメント/連動/サンプル商事_減価償却.xml"));
    ok &= save(&form, out + QStringLiteral("/page4.png"));
    form.Button2->click();
    ok &= save(&form, out + QStringLiteral("/page5.png"));

    TxAnimeProgressDialog progress;
    progress.Caption = QStringLiteral("連動データの作成中");
    progress.setInfoLabel(QStringLiteral("連動データの作成中です…"));
    progress.CancelBtnShow = false;
    progress.Show(&form);
    ok &= save(progress.form(), out + QStringLiteral("/progress.png"));
    progress.Close();
    return ok ? 0 : 2;
}
