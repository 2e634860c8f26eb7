#pragma once
// TServerSentakuBox ("共有データの選択"): the data sets of a shared folder, from which the
// data selection (TDataSentakuBox, LOCAL mode) assigns one to an empty slot.
//
// Offices keep client data sets in a shared folder that several computers reach, each
// data set in a folder of its own ("sv0001" …, combined data sets with their
// distributed children in sub-folders). On Linux a drive is a letter of the DRIVES map
// of the local settings file; the shared folder of a drive is the ShareDir folder of
// AppInfo.ini under the drive's directory, and the drive list offers the letters whose
// directory holds one. The list is the shared folder's catalogue (SERVERDATALIST),
// rebuilt from the folders and their information files on request or automatically.
//
// Each shared data folder carries a sharing state (1 at rest, 2 fetched by a computer);
// an area being filled elsewhere cannot be chosen. The dialog also adds areas (F4),
// deletes a data set (F5) and copies one data set over another (F2, after a comparison
// the operator consents to). The result after OK: SelectedSharedFolder,
// SelectedSharedName and the drive letter in use.

#include "dialogs/FrameworkDialog.h"
#include "datastore/DataListRec.h"
#include "datastore/DataListSearch.h"
#include "steps/DataSetChoice.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class AppContext;
class TDM;
class TDataInfomation;
class TDataSentakuListCtl;
class TSharedDataCopy;

class TServerSentakuBox : public TFrameworkDialog {
    Q_OBJECT
public:
    /// Grid columns.
    enum Column {
        ColNo = 0, ColCode, ColName, ColTerm, ColPeriod, ColFolder, ColVersion, ColShared,
        ColShareState, ColVersionNumber, ColUpdateBlocked, ColGassan, ColIndex, ColChild, ColBroken,
        ColumnCount
    };
    /// The function keys of the key row, F1 to F8 and F12.
    enum Key { F1 = 0, F2, F3, F4, F5, F6, F7, F8, F12, KeyCount };
    /// The most rows the shared folder may hold (F4 refuses more).
    static constexpr int MaxAreas = 2000;

    explicit TServerSentakuBox(AppContext &ctx, QWidget *parent = nullptr);
    ~TServerSentakuBox() override;

    /// The drive letter to start with (the remembered one).
    void setDrive(const QString &letter);
    /// Runs the dialog modally: 1 after a valid selection, 2 otherwise.
    int Execute();

    // Results.
    const QString &SelectedSharedFolder() const { return m_selectedSharedFolder; }
    const QString &SelectedSharedName() const { return m_selectedSharedName; }
    /// The letter of the drive in use; empty when no drive holds a shared folder.
    const QString &drive() const { return m_letter; }
    /// The shared folder of the drive in use; empty when none.
    const QString &sharedFolder() const { return m_root; }

    /// Writes a row of the local catalogue back to the shared side: its shared catalogue
    /// row and, when that succeeded (for a child only when its folder exists), the list
    /// name and the update lock in the shared folder's information file.
    bool UpdateSharedRow(const TDataListRec &row);
    /// The sharing state of a shared data folder: 1 at rest, 2 fetched by a computer.
    int SharedState(const QString &folder);
    /// Writes the sharing state (1 or 2) when it differs; true when it wrote.
    bool SetSharedState(const QString &folder, int state);

    /// Loads the shared folder's catalogue, filters it and draws it.
    void ListLoad();
    /// "更新": rebuilds the catalogue from the folders (asking first when ask is set).
    void ListRebuild(bool ask);
    /// F12, Enter, a double-click: chooses the current row.
    void Selection();
    /// F2: marks the current row as the copy source, or pastes it onto the current row.
    void CopyOrPaste();
    /// F4: adds an area (a new folder) to the shared folder.
    void AddArea();
    /// F5: deletes the current row's data set.
    void DeleteData();
    /// F8: the shared list's printing.
    void Print();
    /// "情報": the data detail dialog, read-only, for the current row.
    void btnDataInfoClick();
    /// "共有割当": maps a network drive.
    void Mount();
    /// Sorts by a header column (0 to 6): the same column again turns the direction.
    void SortByColumn(int column);

    /// True while a copy source is marked.
    bool copyPending() const;
    /// The loaded rows (before the filter).
    const TDataSentakuRecArray &entries() const { return m_entries; }
    const TDataKensakuRec &conditions() const { return m_conditions; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    // Controls named as the window names them.
    QComboBox *cmbDrive = nullptr;
    QPushButton *btnMount = nullptr;
    QCheckBox *cboxAutoUpdate = nullptr;
    QPushButton *btnDataInfo = nullptr;
    QPushButton *btnListUpdate = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnSearchCancel = nullptr;
    QTableWidget *PerfectGrid1 = nullptr;
    std::array<QPushButton *, KeyCount> FunctionKeys{};
    QPushButton *btnEsc = nullptr;

    void build();
    void fillDrives();
    void takeDrive(int index);
    void loadConditions();
    void fillGrid();
    void drawRow(int gridRow, const TDataListRec &rec, int index, int child);
    TDataListRec *recOfRow(int gridRow);
    TDataSentakuRec *entryOfRow(int gridRow);
    int shareStateOfRow(int gridRow) const;
    /// Which function keys act on the current row (a bare caption does nothing).
    struct KeyState {
        bool child = false;
        bool f2 = false, f4 = false, f5 = false, f12 = false;
    };
    KeyState keyState();
    void applyKeys();
    void applyGridHint();
    void cancel();
    void abandonCopy();
    void paste(int gridRow);
    void selectRowOfFolder(const QString &folder);

    AppContext &m_ctx;
    TDM &m_dm;
    QString m_selectedSharedFolder;
    QString m_selectedSharedName;
    std::unique_ptr<TDataSentakuListCtl> m_list;
    std::unique_ptr<TDataInfomation> m_info;
    steps::DataSetChoice m_choice;
    std::unique_ptr<TSharedDataCopy> m_copy;
    TDataKensakuRec m_conditions;
    TDataSentakuRecArray m_entries;
    std::vector<int> m_shown; ///< indices of the entries that pass the filter
    QStringList m_driveLetters; ///< the letters of the drive list, in its order
    QString m_wantedLetter;
    QString m_letter;
    QString m_root;
    bool m_searchActive = false;
    bool m_closing = false;
};
