/*
 * Opens a chosen data set without asking the operator anything, and hands its settings to the
 * export. OpenSourceData runs its checks in a fixed order and reports the first that fails as a
 * result code, which OpenDataFailureText turns into a message. After Opened, the data module's
 * AccInfo holds the company's settings; SourceDataOf copies them and ApplySourceData places them
 * in the export object. The schedules read the fiscal year and transaction straight from the same
 * data module, so it must stay connected while they run.
 */
#include "SourceDataStep.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "export/MojiBunkatu.h"

namespace steps {

// Connection and information failures share one text, so only the result code tells them apart.
// Opened gives an empty string.
QString OpenDataFailureText(OpenDataResult result, const QString &requiredVersion)
{
    switch (result) {
    case OpenDataResult::InUse:
        // The data selection's text for a data set in use.
        return QStringLiteral("このデータは使用中のため処理が行えません。\r"
                              "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    case OpenDataResult::Locked:
        // The data selection's text for a locked data set.
        return QStringLiteral("このデータはデータロック中のため処理が行えません。");
    case OpenDataResult::ConnectFailed:
    case OpenDataResult::InfoFailed:
        return QStringLiteral("データの接続に失敗しました。");
    case OpenDataResult::NotPermitted:
        return QStringLiteral("このデータを扱う権限がありません。");
    case OpenDataResult::VersionTooOld:
        return QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:") + requiredVersion +
               QStringLiteral("以降のデータを選択して下さい。");
    case OpenDataResult::Opened:
        break;
    }
    return QString();
}

OpenDataResult OpenSourceData(TDM &dm, const QString &folder, const QString &requiredVersion)
{
    TSystemDef &def = dm.settings();
    def.DataVersion.clear();
    {
        TDataInfomation info(dm);
        TDataInfomationRec state;
        // This call comes first because it is also handed state, whose Status the lock test below
        // reads.
        if (info.IsInUseByAnother(folder, &state))
            return OpenDataResult::InUse;
        if (state.Status == DataStatusLocked)
            return OpenDataResult::Locked;
        // The lock column's lock is the catalogue row's on the server.
        if (info.IsLockedInCatalogue(folder))
            return OpenDataResult::Locked;
    }
    // Nothing is released here, since the connection was not made; each later refusal must call
    // release before it returns.
    if (!dm.errors().attempt([&] { dm.fnAccDatConnected(def.ServerHost, folder, true); }))
        return OpenDataResult::ConnectFailed;
    auto release = [&] { dm.AccDatRelease(folder, true, false); };
    if (!dm.errors().attempt([&] { dm.Dat.fnGetAccInfo(); })) {
        release();
        return OpenDataResult::InfoFailed;
    }
    // A right that cannot be read is no right (the log keeps why).
    bool permitted = false;
    // The attempt's own result is ignored: permitted stays false when the check fails, and the
    // test below then refuses.
    dm.errors().attempt([&] { permitted = dm.Dat.IsDataPermitted(); });
    if (!permitted) {
        release();
        return OpenDataResult::NotPermitted;
    }
    // A failed read does not end the opening by itself; whatever DataVersion then holds, empty
    // from the start of this function if nothing was read, is judged by IsVersionSupported.
    dm.errors().attempt([&] { dm.Dat.fnGetDataBaseVer(def.DataVersion); });
    if (!IsVersionSupported(def.DataVersion, requiredVersion)) {
        release();
        return OpenDataResult::VersionTooOld;
    }
    // The data set stays connected on this path only, so releasing it later is up to the caller.
    return OpenDataResult::Opened;
}

// Returns a copy, so the values stay usable after the data set is released. Call it only after
// basic information has been loaded.
TSourceData SourceDataOf(const TDM &dm)
{
    const TAccInfo &a = dm.Dat.AccInfo;
    TSourceData d;
    d.SHOUGOU = a.Shougou;
    d.NENDO = a.Nendo;
    d.KISHU = a.Kishu;
    d.KIMATU = a.Kimatu;
    d.KAISI = a.Kaisi;
    d.SIME = a.Sime;
    d.KAISINO = a.KaisiNo;
    d.FiscalStartCell = a.FiscalStartCell;
    d.FiscalEndCell = a.FiscalEndCell;
    d.TAXDEFUH = a.TaxDefuh;
    d.TAXKANNI = a.TaxKanni;
    d.DATATYPE = a.DataType;
    d.CODETYPE = a.CodeType;
    d.SDAI_HASUU1 = a.SdaiHasuu1;
    return d;
}

void ApplySourceData(TComDataExport &e, const TSourceData &d)
{
    e.KomonsakiName = d.SHOUGOU;
    e.FiscalTerm = d.NENDO;
    e.PeriodFrom = d.KISHU;
    e.PeriodTo = d.KIMATU;
    e.ClosingDay = d.SIME;
    e.StartNo = d.FiscalStartCell;
    e.EndNo = d.FiscalEndCell;
    // LastNo and EndNo receive the same cell, so both point to the end of the fiscal year at this
    // stage.
    e.LastNo = d.FiscalEndCell;
    e.TaxExcluded = d.TAXDEFUH;
    e.KaniKazei = d.TAXKANNI;
    e.TsumiageMode = 0;
    e.HoujinKojinKubun = d.DATATYPE;
    // Stays 0 unless DATATYPE is 2. Then CODETYPE 2 gives 3, CODETYPE 4 gives 4 and any other
    // gives 1; with DATATYPE 1, a CODETYPE of 4 still gives 0.
    e.SyotokuSyurui = 0;
    if (d.DATATYPE == 2) {
        e.SyotokuSyurui = 1;
        if (d.CODETYPE == 2)
            e.SyotokuSyurui = 3;
        else if (d.CODETYPE == 4)
            e.SyotokuSyurui = 4;
    }
}

// Hands out the data module's own transaction, not a new one, so it is shared with other users of
// that module.
rdr::fb::Transaction &TDataModuleGenkaSource::DatTransaction()
{
    return m_dm.Dat.IBTransactionDAT;
}

// Built from AccInfo at each call, so it follows the data set loaded at that moment. It carries
// Kaisi and SdaiHasuu1, which ApplySourceData does not pass to the export object.
TGenkaFiscalYear TDataModuleGenkaSource::FiscalYear()
{
    const TAccInfo &a = m_dm.Dat.AccInfo;
    TGenkaFiscalYear y;
    y.Kishu = a.Kishu;
    y.Kimatu = a.Kimatu;
    y.Kaisi = a.Kaisi;
    y.Sime = a.Sime;
    y.SdaiHasuu1 = a.SdaiHasuu1;
    return y;
}

} // namespace steps
