#pragma once
// One pass over the fixed-asset register for all six schedules. One query (the join of
// the six, every asset of the six methods once, the small-amount window as a filter on
// the row) is fetched on the calling thread; each row goes by its method to its
// schedule, and threads beside the fetch turn rows into their written items (the
// bytes of the row's elements), which wait in row stores (TRowStore) under the row's
// key (KANRI, REC). The schedules are then written in DATA order, each in the order of
// its query ("ORDER BY KS.KANRI,KS.REC"): sorted here from the keys, or delivered so by
// the engine. A failure is the one the six queries, run one after the other, would
// meet first.

#include "HojinZeiGenka19DataMake.h"
#include "ScheduleNames.h"
#include "firebird/Connection.h"

#include <functional>
#include <memory>

class TXmlSaveDoc;
class TXmlNode;

namespace genka {

class RegisterPass {
public:
    /// Ours: the register is read in the engine's own order and the rows are sorted
    /// here. Engine: the query orders its rows.
    enum class Order { Ours, Engine };

    RegisterPass(const TGenkaFiscalYear &year, Order order);
    ~RegisterPass();
    RegisterPass(const RegisterPass &) = delete;
    RegisterPass &operator=(const RegisterPass &) = delete;

    /// Reads the register in transaction (which must be active); rowRead is told after
    /// each row on the calling thread. Throws the first failure in the order of the six
    /// queries. Returns false when a key was too long to be sorted here: the pass is
    /// then to be read again with Order::Engine.
    bool read(rdr::fb::Transaction &transaction, const std::function<void()> &rowRead);
    /// Writes the schedules that have rows into data, telling started as each begins;
    /// returns the number of rows.
    qint64 write(TXmlSaveDoc &doc, const TXmlNode &data, const std::function<void(Sheet)> &started = {});

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace genka
