#pragma once
// The comparison of two data sets before one is copied over the other ("データ照合チェック"):
// a copy onto a data set of another company, of another fiscal period or with more
// journals than the source would lose data, so the operator sees every such difference
// and must consent before the copy goes on. A destination without a data set (a
// missing folder, which is created, or one without the company database) is accepted
// without asking.

#include <QStringList>

struct TDataInfomationRec;
class TDataInfomation;
class AppContext;

/// The difference lines of two descriptions, in the order company name, period start,
/// period end, total journal count: a heading, "　【<operation>元】：…",
/// "　【<operation>先】：…" and an empty line for each. Empty when nothing differs.
QStringList DataMatchDifferences(const QString &operation, const TDataInfomationRec &source,
                                 const TDataInfomationRec &destination);

/// Compares the data sets of sourceFolder and destinationFolder for the operation named
/// operation ("貼り付け"); true when the copy may go on. Differences are listed in the
/// consent box "データ照合チェックの結果" (TConsentBox); an empty folder is refused with a
/// warning.
bool CheckDataMatch(AppContext &ctx, TDataInfomation &info, const QString &operation, const QString &sourceFolder,
                    const QString &destinationFolder);
