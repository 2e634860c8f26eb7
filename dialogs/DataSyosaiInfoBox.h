#pragma once
// TDataSyosaiInfoBox ("データの詳細情報"): the description and state of one data set of
// the catalogue. The operator may change its list name and its update-forbidden mark,
// clear a status left behind by a run that ended abnormally, and rebuild its company
// database ("F7:再構築", datastore/DataRebuild.h). The data selection opens it for its
// current row; the shared data selection opens it read-only for a row of the shared
// folder. The caller stores the results after OK.
//
// F7 offers the rebuild only while the list name is not being typed in Japanese. Linux
// input methods (IBus, Fcitx) do not tell an application whether their Japanese mode is
// on, so this dialog takes Japanese input as on while an input method composes text in
// the list-name edit (it shows a preedit string; a commit ends it), or while the
// platform's input method panel is visible for the focused edit with a Japanese locale
// (an on-screen keyboard). The caption is re-evaluated on every input-method event of
// the edit, on focus changes and on the input method's visibility, locale and direction
// changes.

#include "dialogs/FrameworkDialog.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataListRec.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class AppContext;
class TDM;

/// What the dialog is opened with.
struct TDataSyosaiInput {
    int Source = 0;         ///< 0 the data selection, 1 the shared data selection
    TDataListRec Row;       ///< the catalogue row
    QString Folder;         ///< the data folder
    int UpdateLock = 0;     ///< the update-forbidden value shown
    QString ListName;       ///< the list name shown (empty: the company name)
    bool ReadOnly = false;
    int DataPlace = 0;      ///< the data place of the row (server modes)
};

class TDataSyosaiInfoBox : public TFrameworkDialog {
    Q_OBJECT
public:
    /// Function keys of the key row.
    enum Key { F1 = 0, F2, F3, F4, F5, F6, F7, F8, F12, KeyCount };

    TDataSyosaiInfoBox(AppContext &ctx, const TDataSyosaiInput &input, QWidget *parent = nullptr);

    /// Lets go of the application's focus signal first: a focus change while the window

    /// is taken down must not reach this part of it.

    ~TDataSyosaiInfoBox() override;

    /// Loads the dialog and runs it through the desktop; the dialog's result
    /// (QDialog::Accepted after OK).
    int Execute();
    /// Reads the data set's information and sets every field and rule.
    void Load();
    /// "F7:再構築".
    void Rebuild();

    // Results.
    QString ListName() const;
    /// The status-clear box was ticked (only while it was shown).
    bool StatusClear() const;
    int UpdateLock() const;
    /// The database was rebuilt, whichever button closed the dialog.
    bool Rebuilt() const { return m_rebuilt; }

    bool readOnly() const { return m_readOnly; }
    bool rebuildAllowed() const { return m_rebuildAllowed; }
    /// True while the list name is being typed in Japanese (see above).
    bool japaneseInput() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Controls named as the window names them.
    QPlainTextEdit *txtDataPath = nullptr;
    QLabel *lblStatus = nullptr;
    QCheckBox *chkUpdateLock = nullptr;
    QCheckBox *chkStatusClear = nullptr;
    QWidget *pnlAllData = nullptr;
    QLabel *lblCode = nullptr;
    QLabel *lblDataKbn = nullptr;
    QLabel *lblShougou = nullptr;
    QLabel *lblKana = nullptr;
    QLineEdit *txtListName = nullptr;
    QLabel *lblNendo = nullptr;
    QLabel *lblKikan = nullptr;
    QLabel *lblTanto = nullptr;
    QLabel *lblBumon = nullptr;
    QLabel *lblSiten = nullptr;
    QLabel *lblSiwake = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnEsc = nullptr;
    std::array<QPushButton *, KeyCount> FunctionKeys{};

    void build();
    void okClick();
    void applyKeyCaptions();
    /// The key captions follow the focus (F7 waits while Japanese text is being composed).
    void focusMoved(QWidget *now) override;
    bool dataFileExists();

    AppContext &m_ctx;
    TDM &m_dm;
    TDataSyosaiInput m_input;
    TDataInfomationRec m_info;
    bool m_readOnly = false;
    bool m_rebuildAllowed = false;
    bool m_rebuilt = false;
    bool m_composing = false;
    bool m_loaded = false;
};
