#pragma once
// The company database (role DAT) of the open data set: its connection and
// transactions, the basic information, the typed registry ACCREG, the data version, the
// operator's right to the data set and the journal counts.
//
// Transactions and failures follow the rules of the system database (SystemDatabase.h):
// an operation succeeds or throws a DbFailure.

#include "datastore/AccInfo.h"
#include "firebird/Connection.h"

#include <QString>

struct TSystemDef;
class DbErrorReporter;
class TSystemDatabase;

class TCompanyDatabase {
public:
    TCompanyDatabase(TSystemDef &settings, DbErrorReporter &errors, const TSystemDatabase &system);
    TCompanyDatabase(const TCompanyDatabase &) = delete;
    TCompanyDatabase &operator=(const TCompanyDatabase &) = delete;

    rdr::fb::Attachment IBDatabaseDAT;
    rdr::fb::Transaction IBTransactionDAT;        ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionDATSS;      ///< concurrency, nowait
    rdr::fb::Transaction IBTransactionDATStable;  ///< write, consistency
    rdr::fb::Transaction IBTransactionDAT_Thread; ///< read_committed, rec_version, nowait

    /// The basic information of the open data set.
    TAccInfo AccInfo;

    /// Loads the basic information of the open data set into AccInfo.
    void fnGetAccInfo();
    /// "major.minor1.minor2" of ACCVERSION record 1, or "0.0.0".
    void fnGetDataBaseVer(QString &version);
    /// True when the operator may use the open data set. Its failure carries no message
    /// (only the log shows it): the caller refuses the data set in its own words.
    bool IsDataPermitted();
    /// "法人", "個人" or "医療法人"; raises std::runtime_error on an unknown type.
    static QString DataTypeName(int dataType);
    /// The kind name of a code type of the data type; raises on an unaccepted pair.
    static QString DataKindName(int dataType, int codeType);
    bool fnExistence_Table(const QString &table);
    bool fnExistence_Field(const QString &table, const QString &field);
    /// Journal counts of one branch (empty: all branches).
    qint64 GetYukouSiwakeCount(const QString &branch = {});
    qint64 GetUpDelSiwakeCount(const QString &branch = {});
    qint64 GetSiwakeCount(const QString &branch = {});
    /// Account code and user code of a system account name (empty when not found).
    void SetSystemCode(const QString &name, QString &accountCode, QString &userCode);
    /// Stores the data password of the open data set enciphered (empty: none).
    void PutDataPassword(const QString &password);

    /// Protocols of ValidateAccDat.
    enum Protocol { ProtocolTcp = 0, ProtocolLocal = 3 };
    /// Full read-only validation of databasePath by the service of host (protocol
    /// ProtocolLocal: the engine of this computer). True when it passes or cannot be
    /// reached; the open company database is closed for the check and opened again.
    bool ValidateAccDat(int protocol, const QString &host, const QString &databasePath);

    /// Reads a company registry value; database errors roll back and are raised.
    void GetAccReg(const QString &section, const QString &key, const QString &typeWord, const QString &defaultText,
                   TRegValue &value);
    /// Writes a company registry value; database errors roll back and are raised.
    void PutAccReg(const QString &section, const QString &key, const QString &typeWord, const TRegValue &value);

private:
    void readAccInfo();
    TSystemDef &m_settings;
    DbErrorReporter &m_errors;
    const TSystemDatabase &m_system;
};
