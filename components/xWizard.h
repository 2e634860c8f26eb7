#pragma once
// TxWizard: a pager of named pages driven by a bound Next and Back button. Next asks
// OnNextClicking first (which may refuse), moves on, and tells OnNextClick; on the last
// page Next stays and reports the final state instead.

#include <QStackedWidget>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QLabel;

class TxWizard : public QStackedWidget {
    Q_OBJECT
public:
    explicit TxWizard(QWidget *parent = nullptr);

    QString NextButtonCap;
    QString NextButtonFinCap;
    QString BackButtonCap;
    QStringList HeaderCaption;
    QStringList InfoCaption;

    /// (final state, allow change): asked before a page change; may clear allow.
    std::function<void(bool, bool &)> OnNextClicking;
    /// (final state): told after the change, or that Next was pressed on the last page.
    std::function<void(bool)> OnNextClick;
    std::function<void()> OnBackClick;

    void setNextButton(QAbstractButton *button);
    void setBackButton(QAbstractButton *button);
    QAbstractButton *nextButton() const { return m_next; }
    QAbstractButton *backButton() const { return m_back; }
    void setLblHeader(QLabel *label);
    void setLblInfo(QLabel *label);

    /// Appends a page under its name (the widget's object name is set to it).
    void addPage(const QString &name, QWidget *page);
    /// Removes the page and everything on it; false when there is no such page.
    bool removePage(const QString &name);
    QStringList pageNames() const;
    bool hasPage(const QString &name) const;
    QWidget *page(const QString &name) const;
    QString activePage() const;
    void setActivePage(const QString &name);

    /// What pressing the bound buttons does.
    void nextClicked();
    void backClicked();

signals:
    /// The notebook's own page-change notice.
    void pageChanged();

private:
    void updateLabels();
    bool isLast() const { return currentIndex() == count() - 1; }

    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_back = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_info = nullptr;
};
