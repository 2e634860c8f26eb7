#pragma once
// THojinZeiGenka19DataMake: the data maker of the depreciation edition. It reads the
// fixed-asset register of the opened company database with six queries, one per
// depreciation method, and writes the DATA block of the intermediate file: one block
// element per schedule that has rows, one row element per asset.
//
// Streaming. Rows are not collected in memory. Read in turn (one transaction), the
// straight-line, declining-balance and lease rows go to the document as they are read;
// the equal-amount, small-amount and lump-sum rows, which the DATA block places after
// the lease block but which are read before it, wait in a spool (a temporary file once
// it outgrows 256 KB) and are copied into the document after the lease rows. Read
// beside the document (when the source offers further attachments and the register
// has 2,000 assets or more), each query runs in its own snapshot transaction, all of
// them started while the register's tables are reserved so that they see one state;
// threads run the queries (two when the database fits in the engine's page cache,
// else one) while the document is written, every query spools its rows, and the
// document takes each schedule in DATA order as soon as its query is done. A failed run leaves a
// partial DATA element in the document; the export object then raises, and a document
// whose run failed is never saved, so no file is written (the same outcome as a
// document without DATA).

#include "firebird/Connection.h"

#include <QDate>
#include <QString>
#include <optional>

class TXmlSaveDoc;

/// The fiscal-year values of the opened company data that the schedules use.
struct TGenkaFiscalYear {
    QDate Kishu;        ///< first day of the fiscal year (KISHU)
    QDate Kimatu;       ///< last day (KIMATU)
    QDate Kaisi;        ///< start of the data within the year (KAISI)
    int Sime = 99;      ///< closing day of the month (SIME), 99 month end
    int SdaiHasuu1 = 0; ///< rounding code (SDAI_HASUU1)
};

/// Further attachments for reading the schedules in parallel: the company database and
/// its connection parameters. Registers of fewer than From assets are read in turn, for
/// which the attachments would cost more than they save.
struct TGenkaReaders {
    static constexpr qint64 DefaultFrom = 2000;
    QString Database;
    rdr::fb::ConnectParams Params;
    qint64 From = DefaultFrom;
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
    /// Where further attachments to the same company database are opened, for reading
    /// the six queries in parallel. None (the default): they run one after the other in
    /// DatTransaction.
    virtual std::optional<TGenkaReaders> Readers() { return std::nullopt; }
};

/// Reads the fiscal-year values from the company settings table ACCDEF1 (its first row
/// by REC); SDAI_HASUU1 counts 0 when the column is missing. All zero/unset without a row.
TGenkaFiscalYear ReadGenkaFiscalYear(rdr::fb::Transaction &transaction);

/// A data source over an open attachment: its own read-committed transaction and the
/// fiscal year read from ACCDEF1. Given the attachment's connection parameters, it
/// offers further attachments for reading in parallel.
class TGenkaAttachmentSource : public TGenkaDataSource {
public:
    explicit TGenkaAttachmentSource(rdr::fb::Attachment &attachment,
                                    std::optional<rdr::fb::ConnectParams> readers = std::nullopt,
                                    qint64 parallelFrom = TGenkaReaders::DefaultFrom);
    rdr::fb::Transaction &DatTransaction() override { return m_transaction; }
    TGenkaFiscalYear FiscalYear() override { return ReadGenkaFiscalYear(m_transaction); }
    std::optional<TGenkaReaders> Readers() override { return m_readers; }

private:
    std::optional<TGenkaReaders> m_readers;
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

    /// Runs the six queries (straight-line, declining-balance, equal-amount,
    /// small-amount, lump-sum, lease) and writes DATA below the root
    /// of doc. Returns 1 when a row was written, 3 when the register holds no asset of
    /// methods 1 to 6 (DATA empty), 16 after a failure, which has then been shown in an
    /// error box (database error, or any other error such as an asset without
    /// acquisition date). A failure of the document's own file passes through as the
    /// writer's EDataExportError. Used once.
    int MakeXml(TXmlSaveDoc &doc);

    int ResultCode() const { return m_result; }

private:
    struct Run;
    TGenkaDataSource &m_source;
    int m_result = ResultNoAssets;
};
