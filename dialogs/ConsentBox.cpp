/*
 * Builds the consent dialog in its constructor and runs it through the static Ask, which reduces
 * the outcome to a bool. The check box drives the OK button directly by signal, so no slot of this
 * class is involved.
 */
#include "dialogs/ConsentBox.h"

#include "platform/DesktopServices.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Without a parent the active window is used, which is how the box made by Ask gets its owner; if
// no window is active, it has none.
TConsentBox::TConsentBox(const QString &caption, const QString &text, const QStringList &lines, const QString &consent,
                         QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
    , m_text(text)
    , m_lines(lines)
{
    setObjectName(QStringLiteral("ConsentBox"));
    setWindowTitle(caption);
    auto *top = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    body->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    // The label shows the text converted by displayText, while text() returns the string as it was
    // passed in.
    auto *main = new QLabel(platform::displayText(text), this);
    main->setObjectName(QStringLiteral("mainText"));
    main->setStyleSheet(QStringLiteral("color: red;"));
    column->addWidget(main);
    // The lines may be many (every difference of a comparison): they scroll.
    auto *list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("memLines"));
    list->setReadOnly(true);
    list->setPlainText(lines.join(u'\n'));
    list->setMinimumSize(480, 200);
    column->addWidget(list);
    body->addLayout(column);
    top->addLayout(body);

    cboxConsent = new QCheckBox(consent, this);
    cboxConsent->setObjectName(QStringLiteral("cboxConsent"));
    top->addWidget(cboxConsent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK must start disabled by hand: toggled is emitted only on a change, and the check box
    // starts unticked.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is the default button, so a stray Enter declines.
    btnCancel->setDefault(true);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    top->addLayout(buttons);

    connect(cboxConsent, &QCheckBox::toggled, btnOK, &QPushButton::setEnabled);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TConsentBox::Ask(platform::DesktopServices &desktop, const QString &caption, const QString &text,
                      const QStringList &lines, const QString &consent)
{
    TConsentBox box(caption, text, lines, consent);
    // Escape or closing the window ends as Rejected, so both count as no consent.
    return desktop.runDialog(box) == QDialog::Accepted;
}
