// Fetching a shared data set to this computer and storing it back.
#include "datastore/DataInfomation.h"
#include "datastore/DataSentakuListCtl.h"

int TDataInfomation::FetchCopy(const QString &, const QString &, bool) { return 0; }
int TDataInfomation::StoreCopy(const QString &, const QString &, bool) { return 0; }
QString TDataInfomation::TransferPattern(const QString &folder) const { return folder; }
int TDataSentakuListCtl::FetchSharedDataSet(TDataSentakuRec &, bool) { return 0; }
int TDataSentakuListCtl::StoreSharedDataSet(TDataSentakuRec &, bool) { return 0; }
