#pragma once
// TSitenList: the branch list of the open company data set, for every operator or for
// the branches one operator holds rights on. The data set's rights check compares the
// two (an operator may use a data set only with a right on each of its branches).
//
// How the list is made:
// - Entries are individual branches: the head office (SISETUMST row with a blank SCODE)
//   and every branch, in code order. Branch groups are not listed: rights are held on
//   branches, so a group adds nothing to the comparison.
// - A data set that does not use branches (ACCDEF1.SITEN = 0) lists its head office
//   alone, whatever branch rows it still holds.
// - For one operator, a branch is listed when OPLICENSE has the row (operator code,
//   branch code) with LICENSE other than 0. Rows of OPLICENSE that name no branch of
//   SISETUMST do not count.

#include "firebird/Connection.h"

#include <QString>

#include <vector>

struct TSitenRec {
    QString SCode; ///< as stored: " " for the head office
    QString SName;
};

class TSitenList {
public:
    /// The operator code that stands for "every operator".
    static constexpr int AllOperators = 0;

    /// Reads the list in tr (a transaction on the company database, active or not: it
    /// is started only when inactive and then ended here). Database errors propagate.
    void Load(rdr::fb::Transaction &tr, bool branchesUsed, int operatorCode = AllOperators);

    int count() const { return int(m_entries.size()); }
    const TSitenRec &at(int index) const { return m_entries.at(std::size_t(index)); }
    const std::vector<TSitenRec> &entries() const { return m_entries; }

private:
    std::vector<TSitenRec> m_entries;
};
