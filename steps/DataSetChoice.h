#pragma once
// The rules of choosing one data set out of the data catalogue, apart from the windows
// that show the list: whether a row can be chosen, the folder check and the state check
// of its working folder, what a selection ends with, and the fall-back to the data set
// chosen before when a run is cancelled. The data selection (TDataSentakuBox) and the
// shared data selection (TServerSentakuBox) show the list and ask this model; what it
// has to say to the operator it says through the desktop services.

#include "datastore/DataListRec.h"

#include <QList>
#include <QString>

#include <memory>

class AppContext;
class TDataInfomation;
struct TDataInfomationRec;

namespace steps {

/// What the data selection was started for (its processing type, "SyoriType").
enum class ChoicePurpose : int {
    Manage = 0,           ///< data management from a menu
    AtStart = 1,          ///< the data set to work on when the application starts
    Destination = 2,      ///< an empty slot as the destination of a copy
    ForModule = 3,        ///< the data set a processing module works on (this program)
    DestinationShort = 4, ///< an empty slot, the variant with fewer keys
    TakeOutSlot = 5,      ///< the local slot of a take-out or bring-back
};

/// The answer of the folder check of a working folder.
enum class FolderState : int {
    Damaged = -3,     ///< refused, and the data set was found damaged
    InvalidPath = -2, ///< an empty path
    Refused = -1,     ///< refused (the operator was told why, where messages are on)
    NoData = 0,       ///< the folder holds no data file
    Usable = 1,       ///< the data set is there and may be used
};

/// What a selection of a row ends with.
enum class ChoiceOutcome {
    Stay,        ///< nothing chosen; the list stays open
    Chosen,      ///< a data set to work on (DataPath, SelectedSharePath)
    Destination, ///< an empty slot as a destination (processing types 2 and 4)
};

/// The result of a selection.
struct ChoiceResult {
    ChoiceOutcome outcome = ChoiceOutcome::Stay;
    QString workingFolder; ///< the chosen row's working folder
    QString sharedPath;    ///< the chosen row's PASNAME
    bool foundDamaged = false; ///< the row is to carry the broken mark from now on
};

/// What a cancelled run falls back to.
enum class FallBack {
    Previous, ///< the data set chosen before is still there and stays chosen
    Deleted,  ///< it was deleted in the meantime (the operator is told so)
    Dropped,  ///< there was none, or it cannot be used
};

/// What the state check says, and to whom.
struct StateCheckRules {
    QList<int> allowed;           ///< the states that let the data set be used
    bool dataFileMessage = false; ///< a folder without the data file is said (state 0), else it counts as free
    bool stateMessage = false;    ///< a state outside the allowed ones shows the state box
    bool localFiles = false;      ///< the data file is looked for on this computer in every connection mode
};

/// The rules of the shared data selection's choice of one top-level row.
enum class SharedChoice {
    Chosen,          ///< the row may be assigned
    AreaBeingFilled, ///< an empty area that another computer has fetched
    FolderGone,      ///< the shared folder of the row cannot be reached
    BrokenMember,    ///< a combined data set with a damaged distributed member
};

class DataSetChoice {
public:
    DataSetChoice(AppContext &ctx, ChoicePurpose purpose = ChoicePurpose::ForModule);
    ~DataSetChoice();

    ChoicePurpose purpose() const { return m_purpose; }
    void setPurpose(ChoicePurpose purpose) { m_purpose = purpose; }
    /// Only the selection itself is offered (this program's use): the data management
    /// functions and the search are off.
    bool selectionOnly() const { return m_purpose == ChoicePurpose::ForModule; }

    /// The states in which a data set may be used in the connection mode: {1} locally,
    /// {1, 2} on a data server.
    QList<int> allowedStates() const;

    /// A row that is locked for updating while its version needs an update.
    static bool UpdateBlocked(const TDataListRec &row);
    /// A shared row whose data set is still on the shared side (LOCAL mode).
    bool OnSharedSide(const TDataListRec &row) const;
    /// Whether F12 chooses the row: not a damaged row, and not a row on the shared side
    /// unless the shared transfer is automatic.
    bool Choosable(const TDataListRec &row) const;

    /// F12, Enter or a double-click on row: the selection's rules, with their messages.
    ChoiceResult Select(const TDataListRec &row);

    /// The folder check of a working folder, with the messages of the purpose. An empty
    /// path outside processing type 3 is an error.
    FolderState FolderCheck(const QString &folder);
    /// The state check of a data folder: its data status, or 0 when its data file is
    /// missing and that is said.
    int StateCheck(const QString &folder, const StateCheckRules &rules);
    /// The state of a folder with only the data-file message (the lock column, "情報").
    int CheckedState(const QString &folder);
    /// The box "選択データの状態" (or caption) naming the folder and the operator of the state.
    void StateBox(const QString &caption, const QString &folder, int opCode, const QString &opName, const QString &text);
    /// The state box with the message of a state that refuses the work.
    void RefusedStateBox(const QString &folder, const TDataInfomationRec &info);

    /// The data file of a folder.
    QString DataFilePath(const QString &folder) const;
    /// Whether the folder holds its data file: on this computer in LOCAL mode, by the
    /// data server's file routine otherwise.
    bool DataFileExists(const QString &folder);

    /// A cancelled run of types 1 and 3: the data set chosen before (previous) is
    /// checked again.
    FallBack FallBackTo(const QString &previous);

    /// The shared data selection's rules for choosing entry (whose shared folder has the
    /// sharing state shareState), with their messages.
    SharedChoice SelectShared(const TDataSentakuRec &entry, int shareState);

private:
    AppContext &m_ctx;
    std::unique_ptr<TDataInfomation> m_info;
    ChoicePurpose m_purpose;
};

} // namespace steps
