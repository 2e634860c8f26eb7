/*
 * Runs a stack of named pages with Next and Back buttons and labels that the owner supplies. Next
 * first asks OnNextClicking for leave, then moves one page on or, at the end, stays and reports a
 * final click through OnNextClick. Both click handlers keep the button texts, the visibility of
 * Back and the labels in step with the page.
 */
#include "xWizard.h"

#include <QAbstractButton>
#include <QLabel>

TxWizard::TxWizard(QWidget *parent)
    : QStackedWidget(parent)
{
    if (NextButtonCap.isEmpty())
        NextButtonCap = QStringLiteral("次へ(&N) >");
    if (NextButtonFinCap.isEmpty())
        NextButtonFinCap = QStringLiteral("完了(&F)");
    if (BackButtonCap.isEmpty())
        BackButtonCap = QStringLiteral("< 戻る(&B)");
    connect(this, &QStackedWidget::currentChanged, this, &TxWizard::pageChanged);
}

void TxWizard::setNextButton(QAbstractButton *button)
{
    // The former button is cut off first, or its clicks would go on turning pages.
    if (m_next)
        disconnect(m_next, nullptr, this, nullptr);
    m_next = button;
    if (!m_next)
        return;
    // The text depends on the page count at this moment: with a single page, Next finishes at
    // once.
    m_next->setText(count() == 1 ? NextButtonFinCap : NextButtonCap);
    connect(m_next, &QAbstractButton::clicked, this, &TxWizard::nextClicked);
}

void TxWizard::setBackButton(QAbstractButton *button)
{
    if (m_back)
        disconnect(m_back, nullptr, this, nullptr);
    m_back = button;
    if (!m_back)
        return;
    m_back->hide();
    m_back->setText(BackButtonCap);
    connect(m_back, &QAbstractButton::clicked, this, &TxWizard::backClicked);
}

void TxWizard::setLblHeader(QLabel *label)
{
    m_header = label;
    updateLabels();
}

void TxWizard::setLblInfo(QLabel *label)
{
    m_info = label;
    updateLabels();
}

void TxWizard::addPage(const QString &name, QWidget *page)
{
    // The object name is the key page() searches for; with duplicates the first page in the stack
    // is found.
    page->setObjectName(name);
    addWidget(page);
}

bool TxWizard::removePage(const QString &name)
{
    QWidget *p = page(name);
    if (!p)
        return false;
    removeWidget(p);
    // removeWidget only takes the page out of the stack and does not delete it. Pointers to the
    // page are invalid from here on.
    delete p;
    return true;
}

QStringList TxWizard::pageNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << widget(i)->objectName();
    return names;
}

bool TxWizard::hasPage(const QString &name) const
{
    return page(name) != nullptr;
}

QWidget *TxWizard::page(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->objectName() == name)
            return widget(i);
    }
    return nullptr;
}

QString TxWizard::activePage() const
{
    return currentWidget() ? currentWidget()->objectName() : QString();
}

void TxWizard::setActivePage(const QString &name)
{
    if (QWidget *p = page(name))
        setCurrentWidget(p);
}

void TxWizard::nextClicked()
{
    // Read before OnNextClicking runs, as that handler may itself change the page.
    const bool wasLast = isLast();
    bool allow = true;
    bool finalState = false;
    if (OnNextClicking)
        OnNextClicking(false, allow);
    if (!allow)
        return;
    // Reaching the last page is not final yet: it only changes the button's text. The next click
    // there passes true to OnNextClick.
    if (count() == 1 || wasLast) {
        finalState = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        if (m_back)
            m_back->show();
        updateLabels();
    }
    if (isLast() && m_next)
        m_next->setText(NextButtonFinCap);
    if (OnNextClick)
        OnNextClick(finalState);
}

void TxWizard::backClicked()
{
    if (count() == 1 || currentIndex() == 0) {
        if (m_back)
            m_back->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        // The page just left may have been the last, whose button text must not stay.
        if (m_next)
            m_next->setText(NextButtonCap);
        if (currentIndex() == 0 && m_back)
            m_back->hide();
        updateLabels();
    }
    if (OnBackClick)
        OnBackClick();
}

void TxWizard::updateLabels()
{
    // The index is -1 without pages. A page beyond the end of a caption list leaves the label's
    // former text.
    const int i = currentIndex();
    if (m_header && i >= 0 && i < HeaderCaption.size())
        m_header->setText(HeaderCaption[i]);
    if (m_info && i >= 0 && i < InfoCaption.size())
        m_info->setText(InfoCaption[i]);
}
