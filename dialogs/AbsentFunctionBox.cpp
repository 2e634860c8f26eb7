/*
 * A small notice dialog names a function by its caption and says that this program does not
 * include it; the two subclasses supply just their caption and object name.
 */
#include "dialogs/AbsentFunctionBox.h"

#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TAbsentFunctionBox::TAbsentFunctionBox(TDM &dm, const QString &caption)
    : m_dm(dm)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("「%1」の機能は、このプログラムには含まれていません。").arg(caption), this);
    text->setObjectName(QStringLiteral("lblAbsent"));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes through reject(), so the dialog's own result is Rejected; Execute does not look at
    // it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TAbsentFunctionBox::SetParams(const QStringList &)
{
}

int TAbsentFunctionBox::Execute(bool modal)
{
    m_dm.errors().desktop().setBusy(false);
    if (!modal) {
        show();
        return 1;
    }
    m_dm.errors().desktop().runDialog(*this);
    // Deletion is left to the event loop, so the object must live on the heap and the caller must
    // drop its pointer after a modal run.
    deleteLater();
    return 2;
}

TfmDataTusin::TfmDataTusin(QObject *, TDM &dm)
    : TAbsentFunctionBox(dm, QStringLiteral("データ通信"))
{
    setObjectName(QStringLiteral("fmDataTusin"));
}

TfmWebMenuL::TfmWebMenuL(QObject *, TDM &dm)
    : TAbsentFunctionBox(dm, QStringLiteral("ログインユーザー"))
{
    setObjectName(QStringLiteral("fmWebMenuL"));
}
