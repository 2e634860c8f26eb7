#pragma once
// THojinZeiGenka19DataMake: the data maker of the depreciation edition. It reads the
// fixed-asset register of the opened company database and writes the DATA block of the
// intermediate file: one block element per schedule that has rows, one row element per
// asset, each schedule's rows in the order of its query (KANRI, REC).
//
// One pass. Each asset belongs to one schedule (its method), so one query of the
// register serves all six (RegisterPass.h): the rows are fetched in the engine's own
// order in the source's transaction, turned into their written items by threads beside
// the fetch (registers of 2,000 assets and more), kept in row stores (in memory up to
// 256 KB each, then temporary files) and sorted by their keys here; the schedules are
// then written in DATA order. The file, the messages and the failure are those of the
// six schedule queries read one after the other (TGenkaReading::SixQueries, kept as the
// reference): a failure is the first those queries would meet. A failed run leaves a
// partial DATA element in the document; the export object then raises, and a document
// whose run failed is never saved, so no file is written (the same outcome as a
// document without DATA).

#include "firebird/Connection.h"

#include <QDate>
#include <QString>
#include <optional>

class TXmlSaveDoc;
namespace platform {
class DesktopServices;
}

/// The fiscal-year values of the opened company data that the schedules use.
struct TGenkaFiscalYear {
    QDate Kishu;        ///< first day of the fiscal year (KISHU)
    QDate Kimatu;       ///< last day (KIMATU)
    QDate Kaisi;        ///< start of the data within the year (KAISI)
    int Sime = 99;      ///< closing day of the month (SIME), 99 month end
    int SdaiHasuu1 = 0; ///< rounding code (SDAI_HASUU1)
};

/// How the register is read. Every way gives the same file, messages and failure.
enum class TGenkaReading {
    OnePass,     ///< one query in the engine's order, the rows sorted here (the programs' way)
    EngineOrder, ///< one query whose rows the engine sorts
    SixQueries,  ///< the six schedule queries one after the other
};

/// The company data the schedules read: the company database's default transaction
/// (started by the run when it is not active, and then committed by it) and the
/// fiscal-year values of the opened data. The data module provides one; so does
/// TGenkaAttachmentSource for a plain attachment.
class TGenkaDataSource {
public:
    virtual ~TGenkaDataSource() = default;
    /// The transaction on the company database that the queries run in.
    virtual rdr::fb::Transaction &DatTransaction() = 0;
    /// Called by the run after its transaction is active.
    virtual TGenkaFiscalYear FiscalYear() = 0;
    /// Told after each asset row was read (for progress on long registers).
    virtual void RowRead() {}
    /// Told when the rows of schedule n (1 to 6, in DATA order; GetSheetName) begin.
    virtual void ScheduleStarted(int n) { (void)n; }
    /// How the register is read; all in DatTransaction.
    virtual TGenkaReading Reading() { return TGenkaReading::OnePass; }
};

/// Reads the fiscal-year values from the company settings table ACCDEF1 (its first row
/// by REC); SDAI_HASUU1 counts 0 when the column is missing. All zero/unset without a row.
TGenkaFiscalYear ReadGenkaFiscalYear(rdr::fb::Transaction &transaction);

/// A data source over an open attachment: its own read-committed transaction and the
/// fiscal year read from ACCDEF1, the register read as reading says.
class TGenkaAttachmentSource : public TGenkaDataSource {
public:
    explicit TGenkaAttachmentSource(rdr::fb::Attachment &attachment, TGenkaReading reading = TGenkaReading::OnePass);
    rdr::fb::Transaction &DatTransaction() override { return m_transaction; }
    TGenkaFiscalYear FiscalYear() override { return ReadGenkaFiscalYear(m_transaction); }
    TGenkaReading Reading() override { return m_reading; }

private:
    TGenkaReading m_reading;
    rdr::fb::Transaction m_transaction;
};

class THojinZeiGenka19DataMake {
public:
    /// Result codes of MakeXml.
    enum { ResultRows = 1, ResultNoAssets = 3, ResultFailed = 16 };

    explicit THojinZeiGenka19DataMake(TGenkaDataSource &source);
    ~THojinZeiGenka19DataMake();
    THojinZeiGenka19DataMake(const THojinZeiGenka19DataMake &) = delete;
    THojinZeiGenka19DataMake &operator=(const THojinZeiGenka19DataMake &) = delete;

    /// Block element of schedule n (1 to 6, in DATA order); empty for another n.
    static QString GetSheetName(int n);
    /// Row element of schedule n (variant 0), or its extra element after the rows
    /// (variant 1: LEASE_OTHER for 3, IKKATU_TOUKI for 6); empty otherwise.
    static QString GetRowName(int n, int variant);

    /// Reads the six schedules (straight-line, declining-balance, equal-amount,
    /// small-amount, lump-sum, lease) and writes DATA below the root
    /// of doc. Returns 1 when a row was written, 3 when the register holds no asset of
    /// methods 1 to 6 (DATA empty), 16 after a failure, which has then been shown in an
    /// error box on desktop (database error, or any other error such as an asset without
    /// acquisition date). A failure of the document's own file passes through as the
    /// writer's EDataExportError. The source's transaction is started when it is not
    /// active and then ended by the run (TransactionScope). Used once.
    int MakeXml(TXmlSaveDoc &doc, platform::DesktopServices &desktop);

    int ResultCode() const { return m_result; }

private:
    struct Run;
    TGenkaDataSource &m_source;
    int m_result = ResultNoAssets;
};
