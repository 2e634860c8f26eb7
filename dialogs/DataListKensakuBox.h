#pragma once
// TDataListKensakuBox ("検索条件の設定"): the search conditions of the data list. It edits
// a copy of the conditions; the caller stores them after OK.

#include "datastore/DataListSearch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class AppContext;
class TDM;

class TDataListKensakuBox : public QDialog {
    Q_OBJECT
public:
    TDataListKensakuBox(AppContext &ctx, const TDataKensakuRec &conditions, QWidget *parent = nullptr);

    /// The conditions as the fields say (after OK).
    TDataKensakuRec conditions() const;

private:
    QLineEdit *txtCode = nullptr;
    QComboBox *cmbDataKbn = nullptr;
    QLineEdit *txtListName = nullptr;
    QComboBox *cmbTanto = nullptr;
    QComboBox *cmbDataVer = nullptr;
    QCheckBox *cboxYukou = nullptr;

    AppContext &m_ctx;
    TDM &m_dm;
    TDataKensakuRec m_conditions;
};
