#pragma once
// TDbUpdateBox ("データベースの更新"): the pending update steps of the system database or
// of the open data set's company database, the operator's consent, and the run with each
// step's outcome in the list. The work itself is TDbUpdater (datastore/DbUpdate.h).
//
// Registered as the module "QmDbUpdate": parameters "Kind=0" (system) or "Kind=1"
// (company data: of the folder "DataPath=folder" names, else of the chosen data set),
// and optionally "Version=major.minor1.minor2" (else read from the database). Execute
// returns 1 when every step succeeded, 2 when cancelled without a run, 4 when the run
// was refused or failed.

#include "datastore/DbUpdate.h"
#include "datastore/ModuleRegistry.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;
class AppContext;
class TDM;

class TDbUpdateBox : public QDialog, public ProcessingModule {
    Q_OBJECT
public:
    enum Result : int { ResultOk = 1, ResultCancel = 2, ResultRetry = 4 };

    TDbUpdateBox(QObject *owner, AppContext &ctx);

    void SetParams(const QStringList &params) override;
    int Execute(bool modal) override;

    /// Fills the list for kind (0 system, 1 company data) against versionText (empty:
    /// the database's own version).
    void PrepareUpdate(int kind, const QString &versionText);
    bool UpdateNeeded() const { return m_updater.UpdateNeeded; }
    const TDbUpdater &updater() const { return m_updater; }
    TDbUpdater &updater() { return m_updater; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *lblTitle = nullptr;
    QLabel *lblPicture = nullptr;
    QLabel *lblWarning = nullptr;
    QTreeWidget *lvSteps = nullptr;
    QLabel *lblDescription = nullptr;
    QCheckBox *cboxConsent = nullptr;
    QWidget *pnlProgress = nullptr;
    QProgressBar *pbSteps = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void runUpdate();
    void updateOkButton();

    AppContext &m_ctx;
    TDM &m_dm;
    TDbUpdater m_updater;
    int m_kind = 1;
    QString m_version;
    bool m_running = false;
};
