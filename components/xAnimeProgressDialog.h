#pragma once
// TxAnimeProgressDialog: the progress window of long operations. Show builds a fresh
// window (TxProgressForm) with an animation and one information line; with an owner
// the owner is disabled until Close.

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QMovie;
class QPushButton;

enum TxLabelPosition { xlpRight, xlpBottom };

class TxProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TxProgressForm(QWidget *owner);
    QLabel *Animation = nullptr;
    QLabel *Info = nullptr;
    QPushButton *CancelButton = nullptr;
    QMovie *Movie = nullptr;
    bool CancelPressed = false;
    /// The window the progress belongs to (none: on top of everything).
    QWidget *transientOwner() const { return m_owner; }

protected:
    // The window belongs to the work it shows: Escape and the window's close button
    // count as its Cancel (when it has one) and never close it.
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_owner;
};

class TxAnimeProgressDialog : public QObject {
    Q_OBJECT
public:
    explicit TxAnimeProgressDialog(QObject *parent = nullptr);
    ~TxAnimeProgressDialog() override;

    QString Caption;
    QString AviFile;
    TxLabelPosition LabelPosition = xlpRight;
    bool CancelBtnShow = true;
    /// Runs inside a modal loop when set; the window closes when it returns.
    std::function<void()> OnShow;
    std::function<void()> OnClose;

    QString infoLabel() const { return m_info; }
    /// Changes the information line; a shown window repaints at once.
    void setInfoLabel(const QString &text);
    bool animeActive() const;
    void setAnimeActive(bool active);

    void Show(QWidget *owner);
    void Close();

    /// The window while shown (for tests and screenshots).
    TxProgressForm *form() const { return m_form; }
    bool cancelPressed() const { return m_form && m_form->CancelPressed; }

private:
    void build(QWidget *owner);

    QString m_info;
    QPointer<TxProgressForm> m_form;
    QPointer<QWidget> m_owner;
};
