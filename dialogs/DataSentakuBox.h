#pragma once
// TDataSentakuBox ("データ選択"): the operator picks one company data set out of the data
// catalogue. Registered as the processing module "QmDataSenkaku" and started only
// through LaunchModule: SetParams takes the key=value lines, Execute runs it. After the
// OK result the chosen data set's working folder stands in DataPath of the settings.
//
// The list is the catalogue of the current data place, filtered by the operator's saved
// search conditions or by the conditions the caller handed over (JyokenSet), drawn in a
// grid with one row per data set and its distributed children below it. The data
// management functions of the other processing types (copy, new data, deletion, save,
// restore, printing, take-out) show their key captions only.

#include "dialogs/FrameworkDialog.h"
#include "datastore/DataListRec.h"
#include "datastore/DataListSearch.h"
#include "datastore/ModuleRegistry.h"
#include "steps/DataSetChoice.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class AppContext;
class TDM;
class TDataInfomation;
class TDataListKensakuBox;
class TDataPlaceBox;
class TDataSentakuListCtl;
class TServerSentakuBox;

class TDataSentakuBox : public TFrameworkDialog, public ProcessingModule {
    Q_OBJECT
public:
    /// Grid columns.
    enum Column {
        ColNo = 0, ColCode, ColName, ColTerm, ColPeriod, ColFolder, ColVersion, ColLock, ColShared,
        ColLockCode, ColFetched, ColVersionNumber, ColUpdateBlocked, ColGassan, ColIndex, ColChild, ColBroken,
        ColumnCount
    };
    /// The function keys of the key row, F1 to F8 and F12.
    enum Key { F1 = 0, F2, F3, F4, F5, F6, F7, F8, F12, KeyCount };

    TDataSentakuBox(QObject *owner, AppContext &ctx);
    ~TDataSentakuBox() override;

    void SetParams(const QStringList &params) override;
    int Execute(bool modal) override;

    /// Set when creation finished.
    bool ready() const { return m_ready; }
    steps::ChoicePurpose purpose() const { return m_choice.purpose(); }
    const TDataKensakuRec &conditions() const { return m_conditions; }

    /// Loads the catalogue of the data place, filters it and fills the grid.
    void ListLoad();
    /// F12, Enter on the grid, a double-click: selects the current row.
    void Selection();
    /// Sorts by a header column (0 to 6): the same column again turns the direction.
    void SortByColumn(int column);
    /// The incremental search's timer: finds the next row whose code starts with the
    /// typed characters.
    void IncSerchTimerTimer();
    /// "更新": re-reads every row from its folder.
    void DataListRefresh();
    /// Puts the cursor on the row of DataPath (the sixth shown row above it on top).
    void PlaceCursor();
    /// "共有取得": fetches the current shared row, or assigns a shared data set to the
    /// current empty row through the shared data selection.
    void btnKyoyuDataDownClick();
    /// "共有保管": stores the current fetched row back to the shared side.
    void btnKyoyuDataUpClick();
    /// "F4:割当解除": the current shared row becomes an empty slot again.
    void UnassignShared();
    /// A click in the lock column "鍵" (server modes): locks the row's data set for the
    /// logged-on operator, or unlocks the operator's own lock; another operator's lock
    /// is refused with the box "ロックデータの状態". The state is read afresh from the
    /// server first, and the lock is taken only if nobody took it meanwhile.
    void LockColumnClick(int gridRow);
    /// "情報": the data detail dialog for the current row; stores what it changed.
    void btnDataInfoClick();

    /// The loaded rows of the data place (before the filter).
    const TDataSentakuRecArray &entries() const { return m_entries; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    // Controls named as the window names them.
    QTableWidget *PerfectGrid1 = nullptr;
    QLineEdit *txtIncSerch = nullptr;
    QTimer IncSerchTimer;
    std::array<QPushButton *, KeyCount> FunctionKeys{};
    QPushButton *btnEsc = nullptr;
    QPushButton *btnDataInfo = nullptr;
    QPushButton *btnListUpdate = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnSearchCancel = nullptr;
    QPushButton *btnKyoyuDataDown = nullptr;
    QPushButton *btnKyoyuDataUp = nullptr;
    QCheckBox *cboxKyoyuDataAuto = nullptr;
    QWidget *pnlDataMan = nullptr;
    QComboBox *cmbDataMan = nullptr;
    QPushButton *btnDataMan = nullptr;

    void build();
    void applyConnectionMode();
    void applyKeyCaptions();
    void loadCatalogue();
    void fillGrid();
    void drawRow(int gridRow, const TDataListRec &rec, int index, int child);
    void paintRow(int gridRow, const TDataListRec &rec);
    TDataListRec *recOfRow(int gridRow);
    /// What identifies the data set of a grid row (the current row by default) across
    /// a reload: its slot and folder; empty for no row.
    QString currentRowKey(int gridRow = -1);
    /// Whether F12 chooses the row (any row while there is none).
    bool choosable(const TDataListRec *rec) const;
    /// Whether F4 takes back the assignment of the row (a shared row still on the shared side).
    bool unassignable(const TDataListRec *rec) const;
    /// Shows what a selection ended with on the row, or ends the dialog with it.
    void takeChoice(const steps::ChoiceResult &choice, int gridRow, TDataListRec &rec);
    void leaveChosen(const QString &folder, const QString &sharePath);
    bool closeQuery();
    void cancel();
    void storeSettings();
    void updateSharedButtons();
    int fetchShared(TDataSentakuRec &entry);
    void assignShared(TDataSentakuRec &entry);
    void selectSlot(int rec);
    TDataSentakuRec *entryOfRow(int gridRow);
    TServerSentakuBox &serverBox();
    void incrementalKey(QChar c);
    void enterPlaceCombo();
    void leavePlaceCombo();
    void runPlaceBox();

    AppContext &m_ctx;
    TDM &m_dm;
    steps::DataSetChoice m_choice; ///< the rules of the choice, and the processing type
    std::unique_ptr<TDataSentakuListCtl> m_list;
    std::unique_ptr<TDataInfomation> m_info;
    std::unique_ptr<TServerSentakuBox> m_serverBox; ///< made when first needed
    TDataPlaceBox *m_placeBox = nullptr; ///< the data place dialog (server modes)
    TDataSentakuParams m_params;
    TDataKensakuRec m_conditions;
    TDataSentakuRecArray m_entries;
    std::vector<int> m_shown; ///< indices of the entries that pass the filter
    QString m_previousDataPath;
    bool m_backFromSharedSelection = false; ///< the next show keeps the cursor where it is
    QString m_searchBuffer;
    QString m_placeName;
    int m_place = 0;
    int m_formStyle = 0;
    bool m_ready = false;
    bool m_closing = false;
    bool m_closedByWindowButton = false;
    bool m_manualFree = false;
    bool m_placeEditing = false; ///< the data place combo box has the focus
};
