/*
 * Tells the user that a named function is not included in this program; the two derived boxes
 * supply just a caption and an object name.
 */
#include "dialogs/AbsentFunctionBox.h"
#include "context/AppContext.h"

#include "platform/DesktopServices.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TAbsentFunctionBox::TAbsentFunctionBox(AppContext &ctx, const QString &caption)
    : m_ctx(ctx)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("「%1」の機能は、このプログラムには含まれていません。").arg(caption), this);
    text->setObjectName(QStringLiteral("lblAbsent"));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes the box through reject, so the dialog result is Rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TAbsentFunctionBox::SetParams(const QStringList &)
{
}

int TAbsentFunctionBox::Execute(bool modal)
{
    m_ctx.desktop().setBusy(false);
    if (!modal) {
        show();
        return 1;
    }
    m_ctx.desktop().runDialog(*this);
    // Deletion waits for the event loop, so the box must live on the heap and callers must not
    // keep its pointer after a modal run.
    deleteLater();
    return 2;
}

TfmDataTusin::TfmDataTusin(QObject *, AppContext &ctx)
    : TAbsentFunctionBox(ctx, QStringLiteral("データ通信"))
{
    setObjectName(QStringLiteral("fmDataTusin"));
}

TfmWebMenuL::TfmWebMenuL(QObject *, AppContext &ctx)
    : TAbsentFunctionBox(ctx, QStringLiteral("ログインユーザー"))
{
    setObjectName(QStringLiteral("fmWebMenuL"));
}
