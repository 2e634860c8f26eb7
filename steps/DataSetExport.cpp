/*
 * Carries one data set through fetch, open, run, release and store, handing the work itself to the
 * selection object and RunExport. m_folder names the run's data set for the steps that follow, and
 * the selection's DataConnected flag alone decides whether Release has anything to do. Fetch
 * therefore comes before Open, unless Adopt or Choose takes their place.
 */
#include "steps/DataSetExport.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataModule.h"
#include "export/ComDataExport.h"

#include <cstdio>
#include <exception>

namespace steps {

TDataSetExport::TDataSetExport(AppContext &ctx, TComDataExport &exporter)
    : m_ctx(ctx)
    , m_exporter(exporter)
    , m_selection(ctx, exporter)
{
}

TDataSetExport::~TDataSetExport()
{
    Release();
}

bool TDataSetExport::Fetch(const QString &folder)
{
    m_folder = folder;
    return m_selection.FetchSharedData(folder, m_ctx.settings().SharedAutoStore) == 1;
}

OpenDataResult TDataSetExport::Open()
{
    TDM &dm = m_ctx.dm();
    const OpenDataResult opened = OpenSourceData(dm, m_folder, m_exporter.RequiredVer);
    // Any result but Opened clears the flag, so a later Release leaves the data module alone.
    m_selection.DataConnected = opened == OpenDataResult::Opened;
    if (m_selection.DataConnected)
        ApplySourceData(m_exporter, SourceDataOf(dm));
    return opened;
}

bool TDataSetExport::Choose()
{
    return m_selection.SelectData(m_folder);
}

void TDataSetExport::Adopt(const QString &folder)
{
    m_folder = folder;
    m_selection.DataConnected = true;
}

ExportOutcome TDataSetExport::Run(const QString &kind)
{
    return RunExport(m_ctx, m_exporter, m_folder, kind);
}

void TDataSetExport::Release() noexcept
{
    if (!m_selection.DataConnected)
        return;
    // Cleared before the attempt, so a release that throws is not tried again by the destructor.
    m_selection.DataConnected = false;
    // Cleanup goes on whatever this step meets: the reason is printed, not raised.
    try {
        m_ctx.dm().AccDatRelease(m_folder, true, false);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "データの解放に失敗しました: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "データの解放に失敗しました\n");
    }
}

bool TDataSetExport::Store()
{
    return m_selection.StoreSharedData(m_folder) == 1;
}

bool TDataSetExport::HoldsSharedData()
{
    return m_selection.HoldsSharedData(m_folder);
}

} // namespace steps
