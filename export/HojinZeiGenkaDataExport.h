#pragma once
// THojinZeiGenkaDataExport: the export class of the depreciation edition; its data
// block is the six depreciation schedules of the fixed-asset register.

#include "ComDataExport.h"

class THojinZeiGenkaDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;

    /// Adds the DATA block. Until the schedule writer is built in, this raises
    /// EDataExportError code 7 saying that the depreciation data cannot be made yet,
    /// so no run ever reports a file without its data as created.
    void MakeData(TXmlSaveDoc &doc) override;
};
