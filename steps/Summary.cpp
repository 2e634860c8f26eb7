/*
 * Builds the summary text block by block from the export object and the run's input, changing
 * neither. The export kind decides which blocks appear, and it is compared as a whole string, so
 * HJ_G does not get the blocks of HJ. Each optional block brings its own leading empty line, so
 * leaving one out never produces a double gap. The values must be final before the call, since the
 * lines are a snapshot.
 */
#include "Summary.h"

#include "config/PeriodCells.h"
#include "depreciation/MonthArithmetic.h"
#include "depreciation/WarekiLib.h"
#include "platform/Environment.h"

namespace steps {

QStringList BuildSummaryLines(const TComDataExport &e, const TSummaryInput &input)
{
    const QString &k = input.kind;
    QStringList lines;
    lines << QStringLiteral("【連動元情報】");
    lines << QStringLiteral(" 会社名        : %1").arg(e.KomonsakiName);
    if (e.FiscalTerm > 0)
        lines << QStringLiteral(" 会計年度      : %1 期").arg(e.FiscalTerm);
    else
        lines << QStringLiteral(" 会計年度      : - 期");
    lines << QStringLiteral(" 会計期間      : %1 ～ %2")
                 .arg(FormatWarekiDate(QStringLiteral("yyyy年m月d日"), 1, e.PeriodFrom),
                      FormatWarekiDate(QStringLiteral("yyyy年m月d日"), 1, e.PeriodTo));

    if (k == QStringLiteral("ST")) {
        lines << QString() << QStringLiteral("【ﾃﾞｰﾀ区分】");
        static const char16_t *const kinds[] = {u"営業所得用", u"その他所得用", u"不動産所得用", u"農業所得用"};
        // The types count from 1 and the array from 0: type 3 reads kinds[2], 不動産所得用. The range
        // test keeps 0, which ApplySourceData sets for data other than DATATYPE 2, from reading
        // before the array; the block then has only its heading.
        if (e.SyotokuSyurui >= 1 && e.SyotokuSyurui <= 4)
            lines << QStringLiteral(" 所得種類      : %1").arg(QString::fromUtf16(kinds[e.SyotokuSyurui - 1]));
    } else if (k == QStringLiteral("SY")) {
        // One mode words both the sales and the purchase line, and the purchase line is dropped
        // when KaniKazei is set.
        const QString method = e.TsumiageMode != 0 ? QStringLiteral("積上方式") : QStringLiteral("原則方式");
        lines << QString() << QStringLiteral("【ﾃﾞｰﾀ区分】");
        lines << QStringLiteral(" 法人個人区分  : %1").arg(e.HoujinKojinKubun == 2 ? QStringLiteral("個人") : QStringLiteral("法人"));
        lines << QStringLiteral(" 課税区分      : %1").arg(e.KaniKazei != 0 ? QStringLiteral("簡易") : QStringLiteral("原則"));
        lines << QStringLiteral(" 売上税額計算  : %1").arg(method);
        if (e.KaniKazei == 0)
            lines << QStringLiteral(" 仕入税額計算  : %1").arg(method);
    }

    // The kinds without a conditions page export the whole period that the source data
    // step set; the others show what the conditions page left.
    if (k != QStringLiteral("HJ_G") && k != QStringLiteral("ST_G") && k != QStringLiteral("RC_G")) {
        // ClosingDate is given the month as an offset from PeriodFrom, so fiscal month 1 is passed
        // as 0.
        auto closing = [&e](int fiscalMonth) { return ClosingDate(fiscalMonth - 1, e.ClosingDay, e.PeriodFrom); };
        lines << QString() << QStringLiteral("【計算条件】");
        const int startMonth = FiscalMonthOfCell(e.StartNo);
        // Equal cells print a single month and skip the end adjustment below.
        if (e.StartNo == e.EndNo) {
            lines << QStringLiteral(" 計算対象期間  : ") + FormatWarekiDate(QStringLiteral("yyyy年m月"), 1, closing(startMonth));
        } else {
            int endMonth = FiscalMonthOfCell(e.EndNo);
            // When the range runs to the last cell and that cell is not 15, the month comes from
            // the cell before it. With EndNo and LastNo both 14, cell 13 is used; with both 15,
            // cell 15 itself; with EndNo 10 and LastNo 14, cell 10.
            if (e.LastNo != 15 && e.EndNo == e.LastNo)
                endMonth = FiscalMonthOfCell(e.EndNo - 1);
            lines << QStringLiteral(" 計算対象期間  : ") + FormatWarekiDate(QStringLiteral("yyyy年m月"), 1, closing(startMonth)) +
                         QStringLiteral(" ～ ") + FormatWarekiDate(QStringLiteral("yy年m月"), 1, closing(endMonth));
        }
        // SY is left out because its own block above already states how the tax is handled.
        if (k != QStringLiteral("SY"))
            lines << (e.TaxExcluded != 0 ? QStringLiteral(" 消費税計算区分: 税抜き") : QStringLiteral(" 消費税計算区分: 税込み"));
    }

    // The path is listed only when the operator's side chose it; a calling program already knows
    // the file it fixed.
    if (!input.hasCaller) {
        lines << QString() << QStringLiteral("【中間ﾌｧｲﾙ】");
        lines << u' ' + e.ExportPath;
    }

    if (k == QStringLiteral("HJ") || k == QStringLiteral("RC")) {
        lines << QString() << QStringLiteral("【制限事項】")
              << QStringLiteral(" １）法人決算書＞個別注記表タブ＞テンプレートで「ラドミス連動」選択時に限り、")
              << QStringLiteral(" 　　個別注記表の連動をおこないます。");
    } else if (k == QStringLiteral("SY")) {
        lines << QString() << QStringLiteral("【制限事項】")
              << QStringLiteral(" １）「課税標準額に対する消費税額の計算の特例の適用」には対応しておりません。");
        // The item numbers are part of the texts, so they must be kept in step by hand: SY13 ends
        // at ２, other formats run to ３, and with KaniKazei set only １ is shown.
        if (e.KaniKazei == 0) {
            if (e.FormatCode == QStringLiteral("SY13")) {
                lines << QStringLiteral(" ２）付表２の項目⑩、⑪の金額については連動をおこないません。");
            } else {
                lines << QStringLiteral(" ２）以下の輸入消費税区分は連動をおこないません。") << QStringLiteral("       521～523　課税輸入")
                      << QStringLiteral("       571～573　課税輸入返還") << QStringLiteral("       721～723　課税輸入")
                      << QStringLiteral("       771～773　課税輸入返還")
                      << QStringLiteral(" ３）付表２の項目⑬の金額については連動をおこないません。");
            }
        }
    }
    // Zero assets means no warning block at all, so its presence alone tells the operator to check
    // the register.
    if (input.stoppingAssets > 0) {
        lines << QString() << QStringLiteral("【注意】")
              << QStringLiteral(" 取得年月のない資産など、連動を止める資産が%1件あります。").arg(input.stoppingAssets)
              << QStringLiteral(" 固定資産台帳を確認してから連動して下さい。");
    }
    return lines;
}

} // namespace steps
