#pragma once
// THojinZeiGenkaDataExport: the export class of the depreciation edition; its data
// block is the six depreciation schedules of the fixed-asset register.

#include "ComDataExport.h"

class TGenkaDataSource;

class THojinZeiGenkaDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;

    /// The company data MakeData reads (not owned; it must outlive the calls of
    /// MakeData). The caller that opened the company data sets it before the finishing
    /// run; nullptr forgets it.
    void SetDataSource(TGenkaDataSource *source) { m_source = source; }
    TGenkaDataSource *DataSource() const { return m_source; }

    /// Adds the DATA block through THojinZeiGenka19DataMake. Returns normally only when
    /// at least one schedule row was written. No asset of methods 1 to 6 raises
    /// EDataExportError NothingToExport ("対象の減価償却資産が登録されていません。"); a
    /// failed run (already shown on desktop) or a missing data source raises NotMade
    /// ("減価償却資産の取得に失敗しました。"). The place of both is empty.
    void MakeData(TXmlSaveDoc &doc, platform::DesktopServices &desktop) override;

private:
    TGenkaDataSource *m_source = nullptr;
};
