#include "HojinZeiGenka19DataMake.h"

#include "RegisterPass.h"
#include "ScheduleRows.h"
#include "platform/DesktopServices.h"
#include "platform/Interrupt.h"

#include <memory>
#include <optional>
#include <vector>

using namespace genka;
using rdr::fb::Statement;

// ---- One run -----------------------------------------------------------------------------------

struct THojinZeiGenka19DataMake::Run {
    THojinZeiGenka19DataMake &maker;
    TXmlSaveDoc &doc;
    // Has to stay declared before rows, which is initialised from it.
    const TGenkaFiscalYear year;
    TXmlNode data;
    // The six queries in turn: one maker, and the spool of the rows that wait for the
    // lease block.
    RowMaker rows{year};
    std::unique_ptr<TScheduleSpool> spool;
    std::vector<SpoolSink> spooled;

    Run(THojinZeiGenka19DataMake &m, TXmlSaveDoc &d, TGenkaFiscalYear y)
        : maker(m)
        , doc(d)
        , year(std::move(y))
    {
        // DATA is opened as soon as the run is built, so it is in the document even when no
        // schedule has a row.
        data = doc.AddNode(TXmlNode(), u"DATA");
    }

    void rowDone() { maker.m_source.RowRead(); }
    void started(Sheet sheet) { maker.m_source.ScheduleStarted(int(sheet) + 1); }
    void counted(qint64 rows)
    {
        if (rows > 0)
            maker.m_result = ResultRows;
    }

    // One pass over the register in transaction; returns false when it has to be read
    // again in the engine's order.
    bool readOnePass(Transaction &transaction, RegisterPass &pass)
    {
        return pass.read(transaction, [this] { rowDone(); });
    }

    void writeOnePass(RegisterPass &pass)
    {
        counted(pass.write(doc, data, [this](Sheet sheet) { started(sheet); }));
    }

    // The six queries one after the other in transaction. The straight-line,
    // declining-balance and lease rows go to the document as they are read; the rows
    // of the schedules that the DATA block places after the lease block wait in the
    // spool (writeSpooled).
    void readInTurn(Transaction &transaction)
    {
        spool = std::make_unique<TScheduleSpool>();
        spooled.reserve(3);
        for (const ScheduleQuery &q : scheduleQueries()) {
            started(q.sheet);
            if (q.sheet == Teigaku || q.sheet == Teiritu || q.sheet == Lease) {
                DocSink sink(doc, data, q.sheet);
                rows.read(transaction, q, sink, [this] { rowDone(); });
                counted(sink.rows());
                if (q.sheet == Lease && sink.rows() > 0)
                    writeLeaseExtra(doc, sink.block());
            } else {
                SpoolSink &sink = spooled.emplace_back(*spool, q.sheet);
                rows.read(transaction, q, sink, [this] { rowDone(); });
                counted(sink.rows());
            }
        }
    }

    // Copies the spooled rows into the document, with the lump-sum block's totals.
    void writeSpooled()
    {
        spool->rewind();
        QString value;
        for (const SpoolSink &kept : spooled) {
            const Sheet sheet = kept.sheet();
            DocSink out(doc, data, sheet);
            const size_t items = ItemNames[sheet].size();
            for (qint64 row = 0; row < kept.rows(); ++row) {
                platform::throwIfInterrupted();
                out.beginRow();
                for (size_t i = 0; i < items; ++i) {
                    spool->read(value);
                    out.item(value);
                }
                out.endRow();
            }
            if (sheet == Ikkatu && out.rows() > 0)
                writeIkkatuTotals(doc, out.block(), rows.ikkatuTotal, year.SdaiHasuu1);
        }
        spool.reset();
    }
};

// ---- Data maker ------------------------------------------------------------------------------------

TGenkaFiscalYear ReadGenkaFiscalYear(Transaction &transaction)
{
    TGenkaFiscalYear y;
    Statement st(transaction, QStringLiteral("SELECT * FROM ACCDEF1 ORDER BY REC"));
    // The first record by REC counts. Without one the default values stay, and the dates then
    // count as unset.
    if (const auto row = st.first()) {
        y.Kishu = (*row)[u"KISHU"].toDate();
        y.Kimatu = (*row)[u"KIMATU"].toDate();
        y.Kaisi = (*row)[u"KAISI"].toDate();
        y.Sime = (*row)[u"SIME"].toInt();
        // Read as an optional column, so a register that lacks it can still be exported.
        y.SdaiHasuu1 = row->optional(u"SDAI_HASUU1").toInt();
    }
    return y;
}

TGenkaAttachmentSource::TGenkaAttachmentSource(rdr::fb::Attachment &attachment, TGenkaReading reading)
    : m_reading(reading)
    , m_transaction(attachment)
{
}

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(TGenkaDataSource &source)
    : m_source(source)
{
}

THojinZeiGenka19DataMake::~THojinZeiGenka19DataMake() = default;

QString THojinZeiGenka19DataMake::GetSheetName(int n)
{
    // Counts from 1 in the order of the document's blocks: 3 gives HJK160419. Numbers outside 1 to
    // 6 give an empty text instead of reading past the table.
    return n >= 1 && n <= SheetCount ? QString::fromUtf16(Sheets[n - 1].Block) : QString();
}

// Variant 0 names the row element and variant 1 the closing one: sheet 3 gives LEASE_MEISAI and
// LEASE_OTHER. Sheet 1 has no closing element, so variant 1 gives an empty text there.
QString THojinZeiGenka19DataMake::GetRowName(int n, int variant)
{
    if (n < 1 || n > SheetCount)
        return {};
    const SheetNames &s = Sheets[n - 1];
    if (variant == 0)
        return QString::fromUtf16(s.Row);
    if (variant == 1 && s.Extra)
        return QString::fromUtf16(s.Extra);
    return {};
}

namespace {

// A failed run ends the reading it started as a finished one; a commit that fails
// leaves the transaction to the scope, which rolls it back.
void commitQuietly(std::optional<rdr::fb::TransactionScope> &scope) noexcept
{
    if (!scope)
        return;
    try {
        scope->commit();
    } catch (...) {
    }
}

} // namespace

int THojinZeiGenka19DataMake::MakeXml(TXmlSaveDoc &doc, platform::DesktopServices &desktop)
{
    m_result = ResultNoAssets;
    Transaction &transaction = m_source.DatTransaction();
    // Outside the try: the failure paths still end what the run started.
    std::optional<rdr::fb::TransactionScope> scope;
    QString failure;
    try {
        scope.emplace(transaction);
        Run run(*this, doc, m_source.FiscalYear());
        const TGenkaReading reading = m_source.Reading();
        std::unique_ptr<RegisterPass> pass;
        if (reading == TGenkaReading::SixQueries) {
            run.readInTurn(transaction);
        } else {
            pass = std::make_unique<RegisterPass>(
                run.year, reading == TGenkaReading::EngineOrder ? RegisterPass::Order::Engine : RegisterPass::Order::Ours);
            if (!run.readOnePass(transaction, *pass)) {
                // A management number longer than the sort key: the engine sorts instead.
                pass = std::make_unique<RegisterPass>(run.year, RegisterPass::Order::Engine);
                run.readOnePass(transaction, *pass);
            }
        }
        scope->commit();
        if (pass)
            run.writeOnePass(*pass);
        else
            run.writeSpooled();
        return m_result;
    } catch (const platform::EInterrupted &) {
        // Stopped on request: the scope rolls back what this run started, and the caller
        // is told.
        throw;
    } catch (const FbError &e) {
        failure = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r") + e.message() + QStringLiteral("\r\r");
    } catch (const EDataExportError &e) {
        // The writer's own file failures pass on as the saving step would raise them.
        if (e.Code() != ExportErrorCode::NoAcquisitionDate) {
            commitQuietly(scope);
            throw;
        }
        failure = QStringLiteral("例外エラー\r") + e.Message() + QStringLiteral("\r\r");
    } catch (const std::exception &e) {
        failure = QStringLiteral("例外エラー\r") + QString::fromUtf8(e.what()) + QStringLiteral("\r\r");
    }
    commitQuietly(scope);
    desktop.showMessage(platform::MessageKind::Error, failure);
    return m_result = ResultFailed;
}
