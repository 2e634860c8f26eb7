#include "RegisterPass.h"

#include "RowStore.h"
#include "ScheduleRows.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace genka {

using rdr::fb::ResultSet;
using rdr::fb::Statement;

namespace {

// Registers shorter than this are made on the fetching thread alone: threads would
// cost them more than they save.
constexpr quint32 ThreadsFrom = 2000;
// Rows handed to a thread at a time, and batches waiting at most per thread.
constexpr size_t BatchRows = 256;
constexpr size_t WaitingPerThread = 4;
// Threads beside the fetch. The fetch (the engine working on the calling thread) is the
// longer road: one thread keeps up with it (measured at a million assets, also on two
// processors), the second is headroom; more only take memory.
constexpr int MaxThreads = 2;
// Management numbers (KANRI, VARCHAR(10) ASCII) are sorted as the engine sorts them:
// bytewise, padded with blanks, NULL first.
constexpr size_t KeyWidth = 16;

Sheet sheetOfMethod(int method)
{
    switch (method) {
    case 1: return Teigaku;
    case 2: return Teiritu;
    case 3: return Kintou;
    case 4: return Ikkatu;
    case 5: return Shougaku;
    case 6: return Lease;
    default: return SheetCount;
    }
}

int dataIndex(Sheet sheet)
{
    return int(std::find(std::begin(DataOrder), std::end(DataOrder), sheet) - std::begin(DataOrder));
}

// Schedules whose rows the query-by-query reading writes into the document as they are
// read: a text that XML cannot carry stops the run at that row. The rows of the others
// wait in a spool, and their texts are met only after all six queries.
bool writtenAsRead(Sheet sheet)
{
    return sheet == Teigaku || sheet == Teiritu || sheet == Lease;
}

// One written row: its key (KANRI, REC, and its place in the fetch), where its bytes
// wait (the store of its sheet in renderer store) and, for lump-sum rows, the base.
// A million of them take 48 MB.
struct Entry {
    std::array<char, KeyWidth> kanri; // padded with blanks
    qint32 rec = 0;
    quint32 seq = 0;
    quint32 length = 0;
    bool nullKanri = false;
    quint8 store = 0;
    quint64 place = 0;
    qint64 base = 0;
};
static_assert(sizeof(Entry) == 48);
using RowKey = Entry;

// A failure and where the query-by-query reading would meet it: rank is the run order
// of the query, or after all six (SheetCount + DATA order) for the texts of spooled rows.
struct Failure {
    int rank = 0;
    RowKey key;
    std::exception_ptr error;
};

// Collects the items of one row as the bytes of its elements.
class FragmentSink final : public RowSink {
public:
    explicit FragmentSink(Sheet sheet)
        : RowSink(ItemNames[sheet])
        , m_deferTexts(!writtenAsRead(sheet))
    {
        for (const char16_t *name : ItemNames[sheet])
            m_tags.emplace_back(QStringView(name));
    }
    std::string_view bytes() const { return m_fragment.bytes(); }
    // A text of this row that XML cannot carry, met later by the query-by-query reading.
    std::exception_ptr textFailure;

private:
    void startRow() override
    {
        m_fragment.clear();
        textFailure = nullptr;
    }
    void put(const char16_t *, QStringView value) override
    {
        const TXmlFragment::Name &name = m_tags[m_item - 1]; // the item just counted
        if (!m_deferTexts) {
            m_fragment.AddValue(name, value);
            return;
        }
        try {
            m_fragment.AddValue(name, value);
        } catch (const EDataExportError &) {
            if (!textFailure)
                textFailure = std::current_exception();
        }
    }

    TXmlFragment m_fragment;
    std::vector<TXmlFragment::Name> m_tags; // by item
    bool m_deferTexts;
};

} // namespace

// Makes the rows of one thread: its own row maker, fragment sinks and row stores.
class Renderer {
public:
    Renderer(const TGenkaFiscalYear &year, const Columns &columns, quint8 index, RegisterPass::Order order)
        : m_maker(year)
        , m_columns(columns)
        , m_index(index)
        , m_order(order)
    {
        for (int s = 0; s < SheetCount; ++s) {
            sinks[size_t(s)] = std::make_unique<FragmentSink>(Sheet(s));
            stores[size_t(s)] = std::make_unique<TRowStore>();
        }
    }

    void render(const Row &row, quint32 seq);
    void finish()
    {
        for (auto &store : stores)
            store->finish();
    }

    std::array<std::unique_ptr<FragmentSink>, SheetCount> sinks;
    std::array<std::unique_ptr<TRowStore>, SheetCount> stores;
    std::array<std::vector<Entry>, SheetCount> entries;
    std::optional<Failure> failure; // the first of this thread's rows
    bool longKey = false;

    static bool before(const RowKey &a, const RowKey &b, RegisterPass::Order order)
    {
        if (order == RegisterPass::Order::Engine)
            return a.seq < b.seq;
        if (a.nullKanri != b.nullKanri)
            return a.nullKanri;
        if (const int c = std::memcmp(a.kanri.data(), b.kanri.data(), KeyWidth))
            return c < 0;
        return a.rec < b.rec;
    }
    static bool before(const Failure &a, int rank, const RowKey &key, RegisterPass::Order order)
    {
        return a.rank != rank ? a.rank < rank : before(a.key, key, order);
    }

private:
    RowKey keyOf(const RowReader &r, quint32 seq)
    {
        RowKey key;
        key.seq = seq;
        key.rec = r.integer(m_columns.REC);
        const rdr::fb::Field kanri = r.row.at(m_columns.KANRI);
        key.nullKanri = kanri.isNull();
        key.kanri.fill(' ');
        if (!key.nullKanri) {
            const QByteArray bytes = kanri.toBytes();
            if (size_t(bytes.size()) > KeyWidth)
                longKey = true;
            std::memcpy(key.kanri.data(), bytes.constData(), std::min(size_t(bytes.size()), KeyWidth));
        }
        return key;
    }
    void fail(int rank, const RowKey &key, std::exception_ptr error)
    {
        if (!failure || before(Failure{rank, key, {}}, failure->rank, failure->key, m_order))
            failure = Failure{rank, key, std::move(error)};
    }

    RowMaker m_maker;
    const Columns &m_columns;
    quint8 m_index;
    RegisterPass::Order m_order;
};

void Renderer::render(const Row &row, quint32 seq)
{
    const RowReader r{row};
    const Sheet sheet = sheetOfMethod(r.integer(m_columns.GSHOUHOU));
    if (sheet == SheetCount)
        return; // not selected by the query
    const RowKey key = keyOf(r, seq);
    const int rank = runOrder(sheet);
    if (failure && before(*failure, rank, key, m_order))
        return; // met after a failure: it changes nothing
    FragmentSink &sink = *sinks[size_t(sheet)];
    try {
        Entry e = key;
        if (sheet == Ikkatu) {
            // The period total is summed in the order of the query (RegisterPass::read).
            m_maker.ikkatuTotal = 0;
            e.base = r.money(m_columns.KISOKIN);
        }
        sink.beginRow();
        (m_maker.*queryOf(sheet).make)(r, m_columns, sink);
        sink.endRow();
        if (sink.textFailure) {
            fail(SheetCount + dataIndex(sheet), key, sink.textFailure);
            return;
        }
        const std::string_view bytes = sink.bytes();
        e.length = quint32(bytes.size());
        e.store = m_index;
        e.place = stores[size_t(sheet)]->append(bytes);
        entries[size_t(sheet)].push_back(e);
    } catch (...) {
        fail(rank, key, std::current_exception());
    }
}

// ---- The pass ------------------------------------------------------------------------------

struct RegisterPass::State {
    TGenkaFiscalYear year;
    Order order;
    std::vector<std::unique_ptr<Renderer>> renderers;
    std::array<std::vector<Entry>, SheetCount> rows; // by sheet, in the query's order
    std::int64_t ikkatuTotal = 0;
};

namespace {

// Rows of the fetch waiting for a thread; bounded, so the fetch waits for slow threads.
class RowQueue {
public:
    struct Batch {
        quint32 firstSeq = 0;
        std::vector<Row> rows;
    };

    explicit RowQueue(size_t capacity)
        : m_capacity(capacity)
    {
    }
    void push(Batch batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_batches.size() < m_capacity || m_closed; });
        if (m_closed)
            return;
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // False once the queue is closed and empty.
    bool pop(Batch &out)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_batches.empty() || m_closed; });
        if (m_batches.empty())
            return false;
        out = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return true;
    }
    // No more batches; stop: the waiting ones are dropped too.
    void close(bool stop)
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        if (stop)
            m_batches.clear();
        m_changed.notify_all();
    }

private:
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_closed = false;
};

// The threads beside the fetch; stopped and joined when it ends, also on failure.
class RenderThreads {
public:
    RenderThreads(std::vector<Renderer *> renderers)
        : m_queue(WaitingPerThread * renderers.size())
    {
        for (Renderer *r : renderers)
            m_threads.emplace_back([this, r] { work(*r); });
    }
    ~RenderThreads() { join(true); }
    void push(RowQueue::Batch batch) { m_queue.push(std::move(batch)); }
    void join(bool stop = false)
    {
        m_queue.close(stop);
        for (std::thread &t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }

private:
    void work(Renderer &r)
    {
        RowQueue::Batch batch;
        while (m_queue.pop(batch)) {
            quint32 seq = batch.firstSeq;
            for (const Row &row : batch.rows)
                r.render(row, seq++);
        }
    }

    RowQueue m_queue;
    std::vector<std::thread> m_threads;
};

int threadsBeside()
{
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, MaxThreads);
}

} // namespace

RegisterPass::RegisterPass(const TGenkaFiscalYear &year, Order order)
    : m_state(std::make_unique<State>())
{
    m_state->year = year;
    m_state->order = order;
}

RegisterPass::~RegisterPass() = default;

bool RegisterPass::read(Transaction &transaction, const std::function<void()> &rowRead)
{
    State &s = *m_state;
    Statement st(transaction, onePassQuery(s.order == Order::Engine));
    RowMaker(s.year).setWindow(st);
    ResultSet rs = st.open();
    const Columns columns(rs.columnNames());
    s.renderers.push_back(std::make_unique<Renderer>(s.year, columns, 0, s.order));
    std::unique_ptr<RenderThreads> threads;
    RowQueue::Batch batch;
    quint32 seq = 0;
    while (rs.next()) {
        platform::throwIfInterrupted();
        if (threads) {
            batch.rows.push_back(rs.row());
            if (batch.rows.size() == BatchRows) {
                threads->push(std::move(batch));
                batch = RowQueue::Batch{seq + 1, {}};
                batch.rows.reserve(BatchRows);
            }
        } else {
            s.renderers.front()->render(rs.row(), seq);
        }
        ++seq;
        rowRead();
        if (seq == ThreadsFrom && threadsBeside() > 0) {
            std::vector<Renderer *> beside;
            for (int i = 0; i < threadsBeside(); ++i)
                beside.push_back(s.renderers.emplace_back(
                    std::make_unique<Renderer>(s.year, columns, quint8(s.renderers.size()), s.order)).get());
            threads = std::make_unique<RenderThreads>(std::move(beside));
            batch = RowQueue::Batch{seq, {}};
            batch.rows.reserve(BatchRows);
        }
    }
    if (threads) {
        if (!batch.rows.empty())
            threads->push(std::move(batch));
        threads->join();
        threads.reset();
    }

    std::optional<Failure> failure;
    bool longKey = false;
    for (auto &r : s.renderers) {
        r->finish();
        longKey = longKey || r->longKey;
        if (r->failure && (!failure || Renderer::before(*r->failure, failure->rank, failure->key, s.order)))
            failure = std::move(r->failure);
    }
    if (longKey && s.order == Order::Ours)
        return false;

    // Each schedule's rows in the order of its query.
    for (int sheet = 0; sheet < SheetCount; ++sheet) {
        std::vector<Entry> &all = s.rows[size_t(sheet)];
        size_t count = 0;
        for (auto &r : s.renderers)
            count += r->entries[size_t(sheet)].size();
        all.reserve(count);
        for (auto &r : s.renderers) {
            std::vector<Entry> &own = r->entries[size_t(sheet)];
            all.insert(all.end(), own.begin(), own.end());
            std::vector<Entry>().swap(own);
        }
        const auto order = s.order;
        auto less = [order](const Entry &a, const Entry &b) { return Renderer::before(a, b, order); };
        if (!std::is_sorted(all.begin(), all.end(), less))
            std::sort(all.begin(), all.end(), less);
    }

    // The lump-sum total, summed in the query's order: it stops at the asset that takes
    // it past what an amount can hold.
    const int ikkatuRank = runOrder(Ikkatu);
    if (!failure || failure->rank > ikkatuRank) {
        std::int64_t total = 0;
        for (const Entry &e : s.rows[Ikkatu]) {
            std::int64_t sum = 0;
            if (!__builtin_add_overflow(total, e.base, &sum)) {
                total = sum;
                continue;
            }
            // The asset is named as its row names it.
            const qint32 rec = e.rec;
            try {
                AssetAmounts([&transaction, rec] {
                    Statement name(transaction, QStringLiteral("SELECT MEISYOU FROM KS_SISAN WHERE REC=:REC"));
                    const std::optional<Row> row = name.set(QStringLiteral("REC"), rec).first();
                    return row ? row->at(0).toString() : QString();
                }).add(total, e.base);
            } catch (const std::overflow_error &) {
                failure = Failure{ikkatuRank, e, std::current_exception()};
            }
            break;
        }
        s.ikkatuTotal = total;
    }
    if (failure)
        std::rethrow_exception(failure->error);
    return true;
}

qint64 RegisterPass::write(TXmlSaveDoc &doc, const TXmlNode &data, const std::function<void(Sheet)> &started)
{
    State &s = *m_state;
    qint64 written = 0;
    for (const Sheet sheet : DataOrder) {
        std::vector<Entry> &rows = s.rows[size_t(sheet)];
        if (rows.empty())
            continue;
        if (started)
            started(sheet);
        const TXmlNode block = doc.AddNode(data, Sheets[sheet].Block);
        qint64 line = 0;
        for (const Entry &e : rows) {
            if ((line & 4095) == 0)
                platform::throwIfInterrupted();
            const TNumText number = IntText(++line);
            const TXmlNode row = doc.AddNode(block, Sheets[sheet].Row, u"line", number.view());
            doc.AddFragment(row, s.renderers[e.store]->stores[size_t(sheet)]->read(e.place, e.length));
        }
        written += line;
        std::vector<Entry>().swap(rows);
        for (auto &r : s.renderers)
            r->stores[size_t(sheet)].reset();
        if (sheet == Lease)
            writeLeaseExtra(doc, block);
        if (sheet == Ikkatu)
            writeIkkatuTotals(doc, block, s.ikkatuTotal, s.year.SdaiHasuu1);
    }
    return written;
}

} // namespace genka
