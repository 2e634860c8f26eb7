#pragma once
// Processing modules of the accounting product's framework that this program does not
// carry (data communication, the logged-on users' web menu). They are registered under
// their names so that a launch by name behaves as in the product: the module starts,
// says that the function is not part of this program, and ends.

#include "datastore/ModuleRegistry.h"

#include <QDialog>

class AppContext;
class TDM;

class TAbsentFunctionBox : public QDialog, public ProcessingModule {
    Q_OBJECT
public:
    TAbsentFunctionBox(AppContext &ctx, const QString &caption);
    void SetParams(const QStringList &params) override;
    /// Shows the notice (modal) or opens the window; 2 after a modal run, 1 otherwise.
    int Execute(bool modal) override;

private:
    AppContext &m_ctx;
};

/// "データ通信" ("QmDataTusin").
class TfmDataTusin : public TAbsentFunctionBox {
    Q_OBJECT
public:
    TfmDataTusin(QObject *owner, AppContext &ctx);
};

/// "ログインユーザー" ("WebMenuL").
class TfmWebMenuL : public TAbsentFunctionBox {
    Q_OBJECT
public:
    TfmWebMenuL(QObject *owner, AppContext &ctx);
};
