#include "dialogs/DataListKensakuBox.h"
#include "context/AppContext.h"

#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "firebird/Statement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

struct DataKind {
    const char16_t *name;
    int dataType;
    int codeType;
    bool medical;
};
// A kind is identified by both numbers together: data type 2 occurs in four rows that differ only
// in code type. The first row, 0 and 0, stands for no selection.
const DataKind kKinds[] = {
    {u"選択なし", 0, 0, false},      {u"法人", 1, 1, false},           {u"個人(一般)", 2, 1, false},
    {u"個人(不動産)", 2, 2, false},  {u"医療法人", 3, 1, true},        {u"個人(クリニック)", 2, 3, true},
    {u"個人(農業)", 2, 4, false},
};

} // namespace

TDataListKensakuBox::TDataListKensakuBox(AppContext &ctx, const TDataKensakuRec &conditions, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_conditions(conditions)
{
    setObjectName(QStringLiteral("DataListKensakuBox"));
    setWindowTitle(QStringLiteral("検索条件の設定"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;

    txtCode = new QLineEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setMaxLength(8);
    // The data code column holds ASCII only.
    txtCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), txtCode));
    txtCode->setText(conditions.DataCode);
    form->addRow(QStringLiteral("コード:"), txtCode);

    cmbDataKbn = new QComboBox(this);
    cmbDataKbn->setObjectName(QStringLiteral("cmbDataKbn"));
    for (const DataKind &k : kKinds) {
        cmbDataKbn->addItem(QString::fromUtf16(k.name), QList<QVariant>{k.dataType, k.codeType});
    }
    for (int i = 0; i < cmbDataKbn->count(); ++i) {
        const QList<QVariant> v = cmbDataKbn->itemData(i).toList();
        if (v.value(0).toInt() == conditions.DataType && v.value(1).toInt() == conditions.CodeType)
            cmbDataKbn->setCurrentIndex(i);
    }
    form->addRow(QStringLiteral("データ区分:"), cmbDataKbn);

    txtListName = new QLineEdit(this);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setMaxLength(40);
    txtListName->setText(conditions.DataName);
    form->addRow(QStringLiteral("データリスト名:"), txtListName);

    cmbTanto = new QComboBox(this);
    cmbTanto->setObjectName(QStringLiteral("cmbTanto"));
    cmbTanto->addItem(QStringLiteral("選択なし"), 0);
    const auto listOperators = [&] {
        rdr::fb::TransactionScope scope(m_dm.Def.IBTransactionDEF);
        rdr::fb::Statement st(m_dm.Def.IBTransactionDEF,
                              QStringLiteral("SELECT OPCODE,OPNAME FROM OPERATOR WHERE GROUPID=:GROUPID ORDER BY OPCODE"));
        st.set(QStringLiteral("GROUPID"), m_dm.settings().GroupId);
        rdr::fb::ResultSet rs = st.open();
        while (rs.next())
            cmbTanto->addItem(QStringLiteral("%1:%2").arg(rs.row()[u"OPCODE"].toInt()).arg(rs.row()[u"OPNAME"].toString()),
                              rs.row()[u"OPCODE"].toInt());
        rs.close();
        scope.commit();
    };
    m_dm.errors().attempt([&] { datastore::failAs(QStringLiteral("TDataListKensakuBox.SetTanto"), QString(), listOperators); });
    cmbTanto->setCurrentIndex(std::max(0, cmbTanto->findData(conditions.Tanto)));
    form->addRow(QStringLiteral("担当者:"), cmbTanto);

    cmbDataVer = new QComboBox(this);
    cmbDataVer->setObjectName(QStringLiteral("cmbDataVer"));
    cmbDataVer->addItem(QStringLiteral("選択なし"), QString());
    for (int major = 10; major >= 1; --major)
        cmbDataVer->addItem(QStringLiteral("%1.0").arg(major), QStringLiteral("%1.0").arg(major));
    cmbDataVer->setCurrentIndex(std::max(0, cmbDataVer->findData(conditions.DataVer)));
    form->addRow(QStringLiteral("データバージョン:"), cmbDataVer);
    top->addLayout(form);

    cboxYukou = new QCheckBox(QStringLiteral("この検索条件を毎回有効にする"), this);
    cboxYukou->setObjectName(QStringLiteral("cboxYukou"));
    cboxYukou->setChecked(conditions.JyokenUse != 0);
    top->addWidget(cboxYukou);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

TDataKensakuRec TDataListKensakuBox::conditions() const
{
    // Starting from the record passed in keeps the values of fields that have no control here.
    TDataKensakuRec c = m_conditions;
    // Blanks around the code are removed, whereas the list name below is taken exactly as typed.
    c.DataCode = txtCode->text().trimmed();
    const QList<QVariant> kind = cmbDataKbn->currentData().toList();
    c.DataType = kind.value(0).toInt();
    c.CodeType = kind.value(1).toInt();
    c.DataName = txtListName->text();
    c.Tanto = cmbTanto->currentData().toInt();
    c.DataVer = cmbDataVer->currentData().toString();
    c.VerCompare = VersionEqual;
    // The first entry has an empty string as data, so its label must not be taken as a name;
    // choosing "9.0" puts "9.0" into both DataVer and SeihinName.
    c.SeihinName = c.DataVer.isEmpty() ? QString() : cmbDataVer->currentText();
    c.JyokenUse = cboxYukou->isChecked() ? 1 : 0;
    return c;
}
