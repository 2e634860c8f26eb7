#pragma once
// The basic settings of the chosen data set that the wizard copies into the export
// object when page 2 is left (the data module's copy of the company row).

#include <QDate>
#include <QString>

struct TSourceData {
    QString SHOUGOU;   // company name
    int NENDO = 0;     // fiscal-year number
    QDate KISHU;       // first day of the fiscal year
    QDate KIMATU;      // last day of the fiscal year
    QDate KAISI;       // first day of the data's bookkeeping within the year
    int SIME = 99;     // closing day (99: month end)
    int KAISINO = 0;   // fiscal month (1 to 12) in which the bookkeeping starts
    int FiscalStartCell = 0;
    int FiscalEndCell = 0;
    int TAXDEFUH = 0;
    int TAXKANNI = 0;
    int DATATYPE = 0;
    int CODETYPE = 0;
    int SDAI_HASUU1 = 0; // rounding of depreciation
};
