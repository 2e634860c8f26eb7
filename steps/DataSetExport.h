#pragma once
// One data set taken through the export, the road that the wizard's Finish,
// rdrendo-cli export and export-all share: the data set made the run's one (a shared
// data set fetched on demand brought to this computer first), opened with its usage
// mark and checked, its settings handed to the export object; the run (RunExport);
// then released, its mark taken back, and a data set fetched for the run stored back to
// the shared folder. The wizard opens it through the data selection instead (Choose).

#include "steps/ExportRun.h"
#include "steps/SourceDataSelection.h"
#include "steps/SourceDataStep.h"

class AppContext;
class TComDataExport;

namespace steps {

class TDataSetExport {
public:
    TDataSetExport(AppContext &ctx, TComDataExport &exporter);
    /// Releases a data set that is still open (Release); one fetched here stays here
    /// (the next run or the wizard stores it back).
    ~TDataSetExport();
    TDataSetExport(const TDataSetExport &) = delete;
    TDataSetExport &operator=(const TDataSetExport &) = delete;

    /// Makes folder the run's data set and, when it is a shared data set fetched on
    /// demand, brings it to this computer. False when it cannot be used here (the
    /// reason was shown).
    bool Fetch(const QString &folder);
    /// Opens the fetched data set and checks it (OpenSourceData); when it is Opened its
    /// settings go to the export object. On any other result nothing is open.
    OpenDataResult Open();
    /// The wizard's data selection: lets go of the open data set and opens the one
    /// chosen; true when one was chosen and opened.
    bool Choose();
    /// The data set in folder, which the caller opened in the data module, becomes the
    /// run's.
    void Adopt(const QString &folder);

    /// The run on the open data set (RunExport) into the export object's file.
    ExportOutcome Run(const QString &kind);

    /// Releases the open data set, marking it free. Never throws: a failure is printed.
    void Release() noexcept;
    /// Stores a data set fetched for the run back to the shared folder; true when
    /// nothing had to be stored or it was stored (otherwise the reason was shown).
    bool Store();
    /// True while the run's data set is one fetched to this computer (Store takes it
    /// back).
    bool HoldsSharedData();
    /// Lets go of the open data set without releasing it: its usage mark stays. For a
    /// program that ends on a fault that the release would only meet again.
    void LeaveMarked() noexcept { m_selection.DataConnected = false; }

    bool isOpen() const { return m_selection.DataConnected; }
    /// The run's data set: the one fetched, chosen or adopted last (empty when none is).
    const QString &folder() const { return m_folder; }
    /// The data selection's lines and module parameters for the wizard's page.
    TSourceDataSelection &selection() { return m_selection; }

private:
    AppContext &m_ctx;
    TComDataExport &m_exporter;
    TSourceDataSelection m_selection;
    QString m_folder; ///< the run's data set
};

} // namespace steps
