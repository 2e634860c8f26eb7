#pragma once
// Opening a chosen data set for the export: connect its company database with the
// usage mark, load its basic information, check the operator's right to it and its
// data version; then copy its settings into the export object as leaving the source
// page does. Shared by the wizard and the command line.

#include "steps/SourceData.h"
#include "export/ComDataExport.h"
#include "export/HojinZeiGenka19DataMake.h"

#include <QString>
#include <optional>

class TDM;

namespace steps {

enum class OpenDataResult { Opened, InUse, Locked, ConnectFailed, InfoFailed, NotPermitted, VersionTooOld };

/// The wizard's text for a data set that cannot be used (without its question line).
QString OpenDataFailureText(OpenDataResult result, const QString &requiredVersion);

/// Opens the data set in folder; recording it as the chosen one is the caller's (the
/// settings' DataVersion receives its version, which database error reports name). A data
/// set that another program marked in use (stand-alone use) is refused before it is
/// opened (InUse), its mark left as it is; so is a data set that an operator locked
/// (Locked): in client/server use the lock of its catalogue row on the server, in
/// stand-alone use the lock status of its information file. On any result but Opened the data set is
/// released again (or was never opened).
OpenDataResult OpenSourceData(TDM &dm, const QString &folder, const QString &requiredVersion);

/// The settings of the opened data set as the source page uses them.
TSourceData SourceDataOf(const TDM &dm);

/// Copies the data set's basic settings into the export object.
void ApplySourceData(TComDataExport &exporter, const TSourceData &data);

/// The company data of the data module for the depreciation schedules.
class TDataModuleGenkaSource : public TGenkaDataSource {
public:
    explicit TDataModuleGenkaSource(TDM &dm) : m_dm(dm) {}
    rdr::fb::Transaction &DatTransaction() override;
    TGenkaFiscalYear FiscalYear() override;

private:
    TDM &m_dm;
};

} // namespace steps
