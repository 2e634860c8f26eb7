#pragma once
// The shared data selection's copy of one shared data set over another (F2) and its
// deletion of one (F5). Every step marks the data folders it works on with their data
// status, so that other computers see a copy ("コピー中") or a paste ("貼り付け中") in
// progress. The window that offers the keys shows what these steps end with.

#include "datastore/DataListRec.h"

#include <QString>

class AppContext;
class TDataInfomation;
class TDataSentakuListCtl;

namespace steps {
class DataSetChoice;
}

class TSharedDataCopy {
public:
    /// Works on the shared catalogue list and the data information info of the window.
    TSharedDataCopy(AppContext &ctx, TDataSentakuListCtl &list, TDataInfomation &info, steps::DataSetChoice &choice);

    /// What a paste ended with.
    enum class Paste {
        Refused,    ///< the destination's state refuses it; the copy is abandoned
        NotPasted,  ///< not consented, or the copy failed
        Pasted,     ///< the destination holds the copy
    };

    /// True while a copy source is marked.
    bool pending() const { return m_pending; }
    /// The source folder of a pending copy.
    const QString &source() const { return m_source; }

    /// Marks entry's data set as the copy source when its state allows; true when marked.
    bool Begin(const TDataSentakuRec &entry);
    /// Abandons a pending copy (the source is free again); true when one was pending.
    bool Abandon();
    /// Pastes the marked data set onto destination (a top-level row of another folder).
    Paste PasteOnto(const TDataSentakuRec &destination);
    /// Deletes the data set of victim after the operator's consent; true when the
    /// deletion went ahead (the list is to be rebuilt).
    bool Delete(const TDataListRec &victim);

private:
    int stateCheck(const QString &folder, bool withMessages);

    AppContext &m_ctx;
    TDataSentakuListCtl &m_list;
    TDataInfomation &m_info;
    steps::DataSetChoice &m_choice;
    bool m_pending = false;
    QString m_source;         ///< the source folder of a pending copy
    TDataSentakuRec m_copyRow; ///< the source row, named "…～コピー"
};
