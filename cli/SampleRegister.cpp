/*
 * Fills the asset register KS_SISAN of a sample company, along with the account tables its rows
 * refer to. The assets are either written out by hand, to cover the depreciation methods and their
 * boundary dates, or computed from a running index when a large register is wanted. Either way an
 * Asset holds the inputs, amountsOf derives the year's figures from them, and RegisterWriter binds
 * both to a single reused INSERT. The hand-written registers go in as one transaction, the
 * generated one in batches. Whether the declining-balance columns are named has to fit the schema
 * of the target database.
 */
#include "SampleRegister.h"

#include "firebird/Statement.h"

#include <algorithm>
#include <vector>

namespace fb = rdr::fb;

namespace sample {
namespace {

const QDate kNewMethodsFrom(2007, 4, 1); // straight-line without residual value, 250% declining balance
const QDate kRate200From(2012, 4, 1);    // 200% declining balance

// The lists below fill this with designated initializers, which C++ requires in declaration order,
// so moving a member breaks them. The defaults describe a head-office building held for the full
// twelve months.
struct Asset
{
    QString kanri{};
    QString scode = QStringLiteral(" ");
    const char *kcode = account::Buildings;
    QString name{};
    int method = 1;
    QDate acquired{};
    int life = 0;
    double rate = 0;       // SYOURITU: the rate applied this year
    qint64 cost = 0;       // SYUTOKIN
    // Not derived for hand-written assets: it has to be given, and for an asset bought this year
    // it must equal cost, or the closing value comes out wrong.
    qint64 opening = 0;    // book value at the start of the year (cost when acquired this year)
    int monthFrom = 1, monthTo = 12;
    int rate250 = 0, rate200 = 0;
    qint64 adjustedCost = 0; // SYUTOKUKAGAKUCHOSEI (after the move to 200%)
    qint64 revisedCost = 0;  // KAITEISYUTOKUKAGAKU: the revised branch depreciates this at the revised rate
    qint64 guarantee = 0;    // ZANKAHOSYOUGAKU (leases)
    qint64 additional = 0;   // WARISYOUKIN
    QString note{};
};

// What amountsOf derives: base is the amount the rate is applied to, total is ordinary plus the
// additional amount, and closing is the opening value less total.
struct Amounts
{
    qint64 base = 0, ordinary = 0, total = 0, closing = 0;
};

// The year's depreciation as the accounting product would have stored it; only
// plausibility matters here, the schedules print what the register holds.
Amounts amountsOf(const Asset &a)
{
    Amounts r;
    const int months = a.monthTo - a.monthFrom + 1;
    // Takes the months' part of a yearly amount and cuts off the fraction: 443,390 at 0.25 for
    // twelve months is 110,847.5 and gives 110,847.
    auto share = [months](double amount) { return qint64(amount * months / 12.0); };
    switch (a.method) {
    case 1: // straight-line: old assets on 90% of the cost
        // The boundary day itself counts as new. A building of 120,000,000 from 1998 has the base
        // 108,000,000 and at 0.020 gives 2,160,000 a year; one acquired on 2007-04-01 keeps its
        // full cost as base.
        r.base = a.acquired < kNewMethodsFrom ? a.cost * 9 / 10 : a.cost;
        r.ordinary = share(double(r.base) * a.rate);
        break;
    case 2: // declining balance, or the revised cost at the revised rate
        // A revised cost replaces the opening value as base, so the yearly amount no longer
        // shrinks with the book value.
        r.base = a.revisedCost > 0 ? a.revisedCost : a.opening;
        r.ordinary = share(double(r.base) * a.rate);
        break;
    case 3: // equal amounts over the life
        r.base = a.cost;
        // The lower limit of 1 avoids a division by zero when no life is given.
        r.ordinary = share(double(a.cost) / std::max(a.life, 1));
        break;
    case 4: // lump sum over three years, by month
        r.base = a.cost;
        // Multiplies before dividing to keep the integer result exact: 180,000 over 8 months is
        // 180,000 * 8 / 36 = 40,000.
        r.ordinary = a.cost * months / 36;
        break;
    case 5: // small amount: expensed in the year of acquisition
        r.base = a.cost;
        r.ordinary = a.cost;
        break;
    case 6: // lease: (cost − guaranteed residual) over the lease term
        r.base = a.cost;
        // For a cost of 3,600,000, a guarantee of 500,000 and five years, a full year gives
        // 3,100,000 * 12 / 60 = 620,000.
        r.ordinary = (a.cost - a.guarantee) * months / (std::max(a.life, 1) * 12);
        break;
    default:
        break;
    }
    // A memorandum value of 1 yen stays on the books (small amounts leave nothing).
    const qint64 floor = a.method == 5 || a.method == 4 ? 0 : (a.method == 6 ? a.guarantee : 1);
    // Depreciation stops at the floor: an opening value of 64,800 with a computed 64,800 gives
    // 64,799 and leaves 1. The inner max keeps the upper bound from going below zero, since
    // std::clamp is undefined when its bounds are reversed.
    r.ordinary = std::clamp<qint64>(r.ordinary, 0, std::max<qint64>(a.opening - floor, 0));
    r.total = r.ordinary + a.additional;
    r.closing = a.opening - r.total;
    return r;
}

fb::Currency yen(qint64 amount)
{
    return fb::Currency::fromUnits(amount);
}

// Holds one INSERT for the life of the transaction it is given and runs it once per asset, so it
// must not outlive that transaction.
class RegisterWriter
{
public:
    // The SQL is chosen from the parameter, not from m_declining, because m_statement is declared
    // first and so is initialized before that member has a value.
    RegisterWriter(fb::Transaction &transaction, bool withDecliningColumns)
        : m_statement(transaction, sql(withDecliningColumns))
        , m_declining(withDecliningColumns)
    {
    }

    void write(int rec, const Asset &a)
    {
        const Amounts m = amountsOf(a);
        // COST is bound once but appears twice in the SQL, for the purchase and the acquisition
        // amount. SYOURITU is a Currency built from ten-thousandths, so 0.067 becomes 670;
        // rounding keeps a product just under a whole number from losing one.
        m_statement.set(QStringLiteral("REC"), rec)
            .set(QStringLiteral("SCODE"), a.scode)
            .set(QStringLiteral("KANRI"), a.kanri)
            .set(QStringLiteral("KCODE"), QString::fromLatin1(a.kcode))
            .set(QStringLiteral("MEISYOU"), a.name)
            .set(QStringLiteral("GSHOUHOU"), a.method)
            .set(QStringLiteral("SYUTODATE"), a.acquired)
            .set(QStringLiteral("COST"), yen(a.cost))
            .set(QStringLiteral("OPENING"), yen(a.opening))
            .set(QStringLiteral("KISOKIN"), yen(m.base))
            .set(QStringLiteral("TAIYOUYY"), a.life)
            .set(QStringLiteral("SYOURITU"), fb::Currency{qRound64(a.rate * 10000)})
            .set(QStringLiteral("SYOUKIKANSTR"), a.monthFrom)
            .set(QStringLiteral("SYOUKIKANEND"), a.monthTo)
            .set(QStringLiteral("FUTUSYOUKIN"), yen(m.ordinary))
            .set(QStringLiteral("WARISYOUKIN"), yen(a.additional))
            .set(QStringLiteral("SYOUKINKEI"), yen(m.total))
            .set(QStringLiteral("MATUMISYOUKIN"), yen(m.closing))
            .set(QStringLiteral("TEKIYO"), a.note)
            .set(QStringLiteral("KAITEI"), yen(a.revisedCost))
            .set(QStringLiteral("ZANKA"), yen(a.guarantee));
        // These parameters exist only in the longer SQL text, so this test must agree with the one
        // in sql().
        if (m_declining) {
            m_statement.set(QStringLiteral("TEIRITU250"), a.rate250)
                .set(QStringLiteral("TEIRITU200"), a.rate200);
            // Set on each row either way, to an amount or to null, so that a row never depends on
            // the asset before it. Zero means there is no adjusted cost and is stored as null.
            if (a.adjustedCost > 0)
                m_statement.set(QStringLiteral("CHOSEI"), yen(a.adjustedCost));
            else
                m_statement.setNull(QStringLiteral("CHOSEI"));
        }
        m_statement.execute();
    }

private:
    static QString sql(bool declining)
    {
        // Columns and values are matched by position, so an entry added to one list needs its
        // partner at the same place in the other. HCODE is always the blank sub-account, which
        // WriteAssetAccounts creates for each account.
        QString columns = QStringLiteral(
            "REC, SCODE, KANRI, KCODE, HCODE, MEISYOU, SURYO, GSHOUHOU, SYUTODATE, KOUNYUKIN, SYUTOKIN, KISYUMISYOUKIN, "
            "KISOKIN, TAIYOUYY, SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, MATUMISYOUKIN, "
            "TEKIYO, KAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU");
        QString values = QStringLiteral(
            ":REC, :SCODE, :KANRI, :KCODE, ' ', :MEISYOU, 1, :GSHOUHOU, :SYUTODATE, :COST, :COST, :OPENING, "
            ":KISOKIN, :TAIYOUYY, :SYOURITU, :SYOUKIKANSTR, :SYOUKIKANEND, :FUTUSYOUKIN, :WARISYOUKIN, :SYOUKINKEI, "
            ":MATUMISYOUKIN, :TEKIYO, :KAITEI, :ZANKA");
        if (declining) {
            columns += QStringLiteral(", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI");
            values += QStringLiteral(", :TEIRITU250, :TEIRITU200, :CHOSEI");
        }
        return QStringLiteral("INSERT INTO KS_SISAN (%1) VALUES (%2)").arg(columns, values);
    }

    fb::Statement m_statement;
    bool m_declining;
};

// Writes the whole list or, if a row throws, never reaches the commit. REC follows the order of
// the list and starts at 1. The inner block ends the writer before the transaction is committed.
int writeAll(fb::Attachment &attachment, const std::vector<Asset> &assets, bool declining)
{
    fb::Transaction t(attachment);
    t.start();
    {
        RegisterWriter writer(t, declining);
        int rec = 0;
        for (const Asset &a : assets)
            writer.write(++rec, a);
    }
    t.commit();
    return int(assets.size());
}

// The month of the fiscal year in which date falls (1 = the first month).
int fiscalMonth(const FiscalYear &year, QDate date)
{
    if (date < year.start)
        return 1;
    // Counts calendar months and ignores the day. In a year starting on 2024-04-01, October 2024
    // is 10 - 4 + 1 = 7 and March 2025 is 12 + 3 - 4 + 1 = 12. A date after the year gives more
    // than 12, which inYearFrom cuts back.
    return (date.year() - year.start.year()) * 12 + date.month() - year.start.month() + 1;
}

// Months depreciated this year: from the month of acquisition when it lies inside the year.
void inYearFrom(Asset &a, const FiscalYear &year)
{
    // The month of acquisition counts in full: an asset of 1 October in an April year runs from
    // month 7 to 12, six months, and one bought on the last day still gets one month.
    a.monthFrom = std::clamp(fiscalMonth(year, a.acquired), 1, 12);
    a.monthTo = 12;
}

} // namespace

void WriteAssetAccounts(fb::Attachment &attachment)
{
    const struct {
        const char *code;
        const char16_t *name;
    } accounts[] = {
        {account::Buildings, u"建物"},
        {account::BuildingFixtures, u"建物附属設備"},
        {account::Structures, u"構築物"},
        {account::Machinery, u"機械装置(工場用)"},
        {account::Vehicles, u"車両運搬具"},
        {account::Fixtures, u"器具備品(PC・周辺機器)"},
        {account::Software, u"ソフトウェア"},
        {account::Trademark, u"商標権"},
        {account::LeaseAssets, u"リース資産（器具備品・その他）"},
        {account::LumpSumAssets, u"一括償却資産"},
    };
    fb::Transaction t(attachment);
    t.start();
    fb::Statement account(t, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME, USERCODE) VALUES (:K, :N, :K)"));
    // Each account also gets a sub-account with a blank code, the one the register rows name in
    // HCODE.
    fb::Statement sub(t, QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, ' ', '')"));
    for (const auto &a : accounts) {
        const QString code = QString::fromLatin1(a.code);
        account.set(QStringLiteral("K"), code).set(QStringLiteral("N"), QString::fromUtf16(a.name)).execute();
        sub.set(QStringLiteral("K"), code).execute();
    }
    t.commit();
}

int WriteRichRegister(fb::Attachment &attachment, const FiscalYear &year)
{
    const QDate first = year.start;
    const QDate last = year.end;
    std::vector<Asset> assets;
    // Numbers the assets in the order they are added, starting with S0001, so inserting one in the
    // middle renumbers those after it.
    auto add = [&assets](Asset a) {
        a.kanri = QStringLiteral("S%1").arg(assets.size() + 1, 4, 10, QLatin1Char('0'));
        assets.push_back(std::move(a));
    };

    // Straight-line: an old asset, one on each boundary day, one bought on the first day
    // of this year and one whose name splits a double-byte character at byte 16.
    add({.kcode = account::Buildings, .name = QStringLiteral("本社ビル"), .method = 1, .acquired = QDate(1998, 6, 15),
         .life = 50, .rate = 0.020, .cost = 120'000'000, .opening = 64'800'000, .note = QStringLiteral("旧定額法")});
    add({.kcode = account::Buildings, .name = QStringLiteral("第二倉庫"), .method = 1, .acquired = kNewMethodsFrom,
         .life = 31, .rate = 0.033, .cost = 45'000'000, .opening = 19'957'500});
    // One of the assets of branch 001, which writeBranchRights sets up; the default blank code
    // places the others in the head office.
    add({.scode = QStringLiteral("001"), .kcode = account::Structures, .name = QStringLiteral("大阪支店駐車場舗装"), .method = 1,
         .acquired = kRate200From, .life = 15, .rate = 0.067, .cost = 6'000'000, .opening = 1'176'000});
    Asset aircon{.kcode = account::BuildingFixtures, .name = QStringLiteral("本社空調設備一式"), .method = 1, .acquired = first,
                 .life = 15, .rate = 0.067, .cost = 8'400'000, .opening = 8'400'000};
    inYearFrom(aircon, year);
    add(aircon);
    // In a double-byte encoding the A takes byte 1 and the next seven characters bytes 2 to 15, so
    // the eighth would occupy bytes 16 and 17 and a cut after byte 16 halves it.
    add({.kcode = account::BuildingFixtures, .name = QStringLiteral("A棟空調設備一式更新工事"), .method = 1,
         .acquired = QDate(2019, 10, 1), .life = 15, .rate = 0.067, .cost = 3'300'000, .opening = 2'205'050});

    // Declining balance: old method, 250% (2007–2012), 250% moved to 200% with an
    // adjusted cost, 200%, the 2012 boundary day with the transitional 250% flag, and an
    // asset in the revised branch.
    add({.kcode = account::Machinery, .name = QStringLiteral("旋盤（工場１号機）"), .method = 2, .acquired = QDate(2005, 9, 20),
         .life = 10, .rate = 0.206, .cost = 9'800'000, .opening = 490'000, .note = QStringLiteral("旧定率法 5%到達")});
    // Already down to the memorandum value: with an opening value of 1 the clamp allows nothing
    // more, so the year's amount is 0 and 1 stays on the books.
    add({.kcode = account::Vehicles, .name = QStringLiteral("営業車①"), .method = 2, .acquired = QDate(2009, 7, 10), .life = 6,
         .rate = 0.417, .cost = 2'400'000, .opening = 1, .rate250 = 1});
    add({.kcode = account::Vehicles, .name = QStringLiteral("配送トラック２ｔ"), .method = 2, .acquired = QDate(2011, 2, 1),
         .life = 5, .rate = 0.400, .cost = 4'200'000, .opening = 1, .rate250 = 1, .rate200 = 1, .adjustedCost = 1'050'000,
         .note = QStringLiteral("200%定率法へ移行")});
    add({.kcode = account::Fixtures, .name = QStringLiteral("ﾉｰﾄPC一式（営業部用）"), .method = 2, .acquired = QDate(2023, 7, 1),
         .life = 4, .rate = 0.500, .cost = 960'000, .opening = 600'000});
    add({.kcode = account::Machinery, .name = QStringLiteral("包装機"), .method = 2, .acquired = kRate200From, .life = 10,
         .rate = 0.250, .cost = 5'000'000, .opening = 443'390, .rate250 = 1, .note = QStringLiteral("経過措置 250%")});
    // The base is the revised 129,600, not the opening 64,800. Half of it would use up the whole
    // book value, so the floor reduces the amount to 64,799.
    add({.kcode = account::Fixtures, .name = QStringLiteral("複合機"), .method = 2, .acquired = QDate(2015, 5, 1), .life = 5,
         .rate = 0.500, .cost = 1'000'000, .opening = 64'800, .revisedCost = 129'600, .note = QStringLiteral("改定償却率適用")});
    // Six months at 0.500 give 800,000, the additional 320,000 makes 1,120,000, and 2,080,000
    // remains. The acquisition date follows the given year, so the opening value stays equal to
    // the cost.
    Asset lateTruck{.scode = QStringLiteral("001"), .kcode = account::Vehicles, .name = QStringLiteral("フォークリフト"), .method = 2,
                    .acquired = QDate(year.start.year(), 10, 1), .life = 4, .rate = 0.500, .cost = 3'200'000,
                    .opening = 3'200'000, .additional = 320'000, .note = QStringLiteral("特別償却")};
    inYearFrom(lateTruck, year);
    add(lateTruck);

    // Equal amounts.
    add({.kcode = account::Software, .name = QStringLiteral("会計ソフトウェア"), .method = 3, .acquired = QDate(2022, 10, 1), .life = 5,
         .cost = 1'500'000, .opening = 1'050'000});
    // The fixed opening values suit a year starting in April 2024: five years at 80,000 have left
    // 400,000 of 800,000 here. Another fiscal year would need new figures.
    add({.kcode = account::Trademark, .name = QStringLiteral("商標権（ＴＯＲＭＥＡ）"), .method = 3, .acquired = QDate(2019, 4, 1),
         .life = 10, .cost = 800'000, .opening = 400'000});

    // Lump sum (three years).
    add({.kcode = account::LumpSumAssets, .name = QStringLiteral("パソコン３台"), .method = 4, .acquired = QDate(2023, 6, 1),
         .cost = 540'000, .opening = 360'000});
    Asset sofa{.kcode = account::LumpSumAssets, .name = QStringLiteral("応接セット"), .method = 4,
               .acquired = QDate(year.start.year(), 8, 1), .cost = 180'000, .opening = 180'000};
    inYearFrom(sofa, year);
    add(sofa);

    // Small amounts: on the first and the last day of the year, and one of an earlier
    // year that the schedule leaves out.
    Asset tablet{.kcode = account::Fixtures, .name = QStringLiteral("タブレット端末"), .method = 5, .acquired = first,
                 .cost = 250'000, .opening = 250'000, .note = QStringLiteral("少額減価償却資産の特例")};
    inYearFrom(tablet, year);
    add(tablet);
    // Falls in month 12 and so has a single month, yet the full 150,000 is expensed, because
    // method 5 does not look at the months.
    Asset desk{.kcode = account::Fixtures, .name = QStringLiteral("事務机・椅子"), .method = 5, .acquired = last,
               .cost = 150'000, .opening = 150'000};
    inYearFrom(desk, year);
    add(desk);
    // The opening value of 0 brings the year's amount down to 0 as well, whatever the cost.
    add({.kcode = account::Fixtures, .name = QStringLiteral("プロジェクター"), .method = 5, .acquired = first.addDays(-1),
         .cost = 200'000, .opening = 0, .note = QStringLiteral("前期取得")});

    // Leases: one with a residual value guarantee, one starting inside the year.
    add({.kcode = account::LeaseAssets, .name = QStringLiteral("リース車両（営業用）"), .method = 6, .acquired = QDate(2022, 4, 1),
         .life = 5, .cost = 3'600'000, .opening = 2'260'000, .guarantee = 500'000, .note = QStringLiteral("残価保証あり")});
    Asset copier{.kcode = account::LeaseAssets, .name = QStringLiteral("複合機リース"), .method = 6,
                 .acquired = QDate(year.start.year(), 10, 1), .life = 5, .cost = 1'200'000, .opening = 1'200'000};
    inYearFrom(copier, year);
    add(copier);

    return writeAll(attachment, assets, true);
}

// The flag must tell whether the target schema has the declining-balance columns. None of these
// three assets uses them, so the same list serves both kinds of database.
int WriteShortRegister(fb::Attachment &attachment, const FiscalYear &year, bool withDecliningColumns)
{
    std::vector<Asset> assets;
    assets.push_back({.kanri = QStringLiteral("0001"), .kcode = account::Buildings, .name = QStringLiteral("事業所建物"), .method = 1,
                      .acquired = QDate(2004, 5, 1), .life = 24, .rate = 0.042, .cost = 18'000'000, .opening = 6'000'000});
    assets.push_back({.kanri = QStringLiteral("0002"), .kcode = account::Vehicles, .name = QStringLiteral("軽自動車"), .method = 2,
                      .acquired = QDate(2016, 3, 1), .life = 4, .rate = 0.500, .cost = 1'400'000, .opening = 1});
    // Two months after the start is month 3 in whatever month the year begins, which leaves ten
    // months.
    Asset pc{.kanri = QStringLiteral("0003"), .kcode = account::Fixtures, .name = QStringLiteral("パソコン"), .method = 5,
             .acquired = year.start.addMonths(2), .cost = 180'000, .opening = 180'000};
    inYearFrom(pc, year);
    assets.push_back(pc);
    return writeAll(attachment, assets, withDecliningColumns);
}

// Every value comes from the index alone, so the same n and year give the same register again. The
// first asset, for example, is a building of 1990-01-01 with life 2, cost 100,000 and opening
// value 20,000; half of its base of 90,000 would be 45,000, and the floor limits that to 19,999.
void WriteGeneratedRegister(fb::Attachment &attachment, const FiscalYear &year, qint64 n)
{
    static const char16_t *const names[] = {u"本社ビル", u"倉庫",     u"空調設備一式", u"営業車①", u"パソコン",
                                            u"複合機",   u"会計ソフト", u"フォークリフト", u"看板",   u"事務机・椅子"};
    // Indexed by method minus 1, so the order has to follow the method numbers in amountsOf.
    static const char *const accountsByMethod[] = {account::Buildings, account::Machinery, account::Software,
                                                   account::LumpSumAssets, account::Fixtures, account::LeaseAssets};
    constexpr qint64 batch = 10000;
    const qint64 spanDays = QDate(1990, 1, 1).daysTo(year.end);

    fb::Transaction t(attachment);
    t.start();
    RegisterWriter writer(t, true);
    for (qint64 i = 0; i < n; ++i) {
        Asset a;
        // Methods repeat every six assets and names every ten, so a name says nothing about the
        // method or the account.
        a.method = int(i % 6) + 1;
        a.kanri = QStringLiteral("G%1").arg(i + 1, 9, 10, QLatin1Char('0'));
        a.kcode = accountsByMethod[a.method - 1];
        a.name = QString::fromUtf16(names[i % 10]) + QString::number(i % 1000);
        // Small amounts are spread over the fiscal year itself, the others from 1990 to the end of
        // the year. The + 1 lets the last day be reached: a year of 365 days has a daysTo of 364.
        a.acquired = a.method == 5 ? year.start.addDays((i * 37) % (year.start.daysTo(year.end) + 1))
                                   : QDate(1990, 1, 1).addDays((i * 7919) % (spanDays + 1));
        // Gives 2 to 50 years, never zero, so the divisions for the rate below are well defined.
        a.life = 2 + int(i % 49);
        a.cost = 100'000 + (i * 7919) % 9'000'000;
        // An asset bought this year opens at its cost; an older one opens at 20 to 89 percent of
        // it.
        a.opening = a.acquired >= year.start ? a.cost : a.cost * (20 + i % 70) / 100;
        // The cap matters for a life of 2, where 2.5 / 2 would be 1.25 and take more than the
        // whole value.
        a.rate = a.method == 2 ? std::min(1.0, 2.5 / a.life) : 1.0 / a.life;
        // Older assets keep the default months 1 to 12.
        if (a.acquired >= year.start)
            inYearFrom(a, year);
        if (a.method == 2 && a.acquired >= kNewMethodsFrom) {
            // Assets from before April 2012 all carry the 250% flag; later ones carry it when the
            // index is a multiple of 7.
            a.rate250 = a.acquired < kRate200From ? 1 : int(i % 7 == 0);
            a.rate200 = a.acquired < kRate200From && i % 4 == 0 ? 1 : 0;
            if (a.rate200)
                a.adjustedCost = a.opening;
        }
        if (a.method == 6)
            a.guarantee = i % 3 == 0 ? a.cost / 10 : 0;
        writer.write(int(i + 1), a);
        // Commits every 10,000 rows but keeps the transaction context, so the writer's statement
        // can go on being used. With 25,000 assets there are two such commits, and the final one
        // takes the last 5,000. After a failure the finished batches stay in the database.
        if ((i + 1) % batch == 0)
            t.commitRetaining();
    }
    t.commit();
}

} // namespace sample
