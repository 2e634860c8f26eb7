#pragma once
// TDataPlaceBox ("データの場所の設定"): the data places of the data server (SERVER and SBC
// modes). The operator names a new place (its folder is created on the server and its
// catalogue slots are added), renames, deletes a place whose data folders are all gone,
// and orders the places. Every change is stored when it is made; "閉じる" ends with
// OK, the window's close button with Cancel.
//
// The data selection dialog runs it from "設定" and fills its place combo box from
// PlaceNames and PlaceRecAt. Names are asked in TDataPlaceNameBox; both dialogs run
// through the desktop services, so tests answer them.

#include "dialogs/FrameworkDialog.h"
#include "datastore/DataPlaceList.h"

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class AppContext;
class TDM;

/// The input box of a place name: a caption, a prompt and one line of at most 20
/// characters.
class TDataPlaceNameBox : public QDialog {
    Q_OBJECT
public:
    explicit TDataPlaceNameBox(QWidget *parent = nullptr);

    /// Sets caption, prompt, hint and the text to start with.
    void prepare(const QString &caption, const QString &prompt, const QString &hint, const QString &text);
    /// The name typed.
    QString name() const;

private:
    QLabel *lblPrompt = nullptr;
    QLineEdit *txtName = nullptr;
};

class TDataPlaceBox : public TFrameworkDialog {
    Q_OBJECT
public:
    /// Grid columns.
    enum Column { ColNo = 0, ColName, ColPath, ColumnCount };
    /// The function keys of the key row.
    enum Key { F2 = 0, F3, F5, KeyCount };

    TDataPlaceBox(AppContext &ctx, QWidget *parent = nullptr);
    ~TDataPlaceBox() override;

    /// Loads all 100 places (creating them on first use), puts the cursor on the place
    /// CurrentDataPlace and runs the dialog modally. QDialog::Accepted after "閉じる".
    int Execute();

    /// The names of the places in use in display order, each followed by "\r"; reloads
    /// the places. The positions below refer to this list.
    QString PlaceNames();
    /// REC of the place at a position; -1 outside the list.
    int PlaceRecAt(int index) const;
    /// PATH of the place at a position; empty outside the list.
    QString PlacePathAt(int index) const;
    /// Position of the place rec; -1 when absent.
    int IndexOfPlace(int rec) const;
    /// PATH of the place rec; empty when absent.
    QString PlacePathOf(int rec) const;

    // The functions of the keys and buttons, on the current row.
    void NewPlace();    ///< F2
    void RenamePlace(); ///< F3
    void DeletePlace(); ///< F5
    void MoveUp();      ///< "上へ"
    void MoveDown();    ///< "下へ"

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Controls named as the window names them.
    QTableWidget *PerfectGrid1 = nullptr;
    std::array<QPushButton *, KeyCount> FunctionKeys{};
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnOK = nullptr;
    TDataPlaceNameBox *InputBox = nullptr;

    void build();
    void fillGrid(int currentRec);
    void drawRow(int row);
    void applyKeyCaptions();
    /// Asks for a name; the name without surrounding blanks (also full-width ones), or
    /// nothing when the box was cancelled.
    std::optional<QString> askName(const QString &caption, const QString &prompt, const QString &hint,
                                   const QString &text);
    /// Stores the marked rows and draws the grid with the cursor on currentRec; after a
    /// failure the stored state is read again.
    void save(int currentRec);
    void moveCurrentRow(int step);
    TDataPlaceRec *currentPlace();

    AppContext &m_ctx;
    TDM &m_dm;
    TDataPlaceList m_places;
};
