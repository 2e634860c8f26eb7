#pragma once
// The source-data step's choice of a data set: the data selection module is launched,
// the chosen data set is brought to this computer when it is a fetched-on-demand shared
// data set, opened, checked (basic information, the operator's right, the data version)
// and, when it cannot be used, offered again with the earlier choice as the fallback.
// A shared data set fetched for the run is stored back when it is let go.

#include <QString>
#include <QStringList>

#include <memory>

class AppContext;
class TComDataExport;
class TDataSentakuListCtl;

namespace steps {

class TSourceDataSelection {
public:
    TSourceDataSelection(AppContext &ctx, const TComDataExport &exporter);
    ~TSourceDataSelection();

    /// The data selection button: lets go of the open data set in folder, runs the
    /// selection and puts the data set chosen now in folder; true when one was chosen
    /// and opened.
    bool SelectData(QString &folder);

    /// Processing kind n of the selection module, starting from the recorded choice
    /// (DataPath): 1 when a new data set was chosen and opened, 0 otherwise (the earlier
    /// data set, if any, is open again). The choice it ends with is recorded and put in
    /// chosen.
    int SelectAndConnectData(int n, QString &chosen);
    /// 1 when the data set in folder can be used here (a shared one not fetched yet is
    /// fetched when automatic), 0 when it cannot, or the refusal of the fetch (-1).
    int FetchSharedData(const QString &folder, bool automatic);
    /// Stores the data set in folder back when it is a shared one fetched here: 1 when
    /// nothing had to be stored or storing succeeded, 0 on failure.
    int StoreSharedData(const QString &folder);
    /// True when folder holds a shared data set that is fetched to this computer (it is
    /// stored back by StoreSharedData).
    bool HoldsSharedData(const QString &folder);
    /// Lets go of the open data set in folder (released, stored back when it was fetched).
    void Release(const QString &folder);

    /// The parameter lines of the selection module for processing kind n.
    QString LaunchParameters(int n) const;
    /// The lines the source page lists for the open data set ("データ区分=…", "会社名=…",
    /// "会計年度=…", "会計期間=…").
    QStringList InfoLines() const;

    bool DataConnected = false;
    QString PreviousDataPath;

private:
    TDataSentakuListCtl &catalogue();
    bool confirmAgain(const QString &text);
    int launchSelection(int n, QString &folder);
    void recordChoice(const QString &folder);

    AppContext &m_ctx;
    const TComDataExport &m_exporter;
    std::unique_ptr<TDataSentakuListCtl> m_catalogue;
};

} // namespace steps
