#pragma once
// The system database (role DEF) of the data module: its connection, the operator's
// settings row and the system settings records, the typed registry SYSREG, the logon
// records and the era table.
//
// Every operation starts the default transaction only when none is active and ends only
// what it started (rdr::fb::TransactionScope), so callers can group operations; a
// failure rolls back what the operation started and leaves as a DbFailure named
// "TDM.<operation>" (an operation run by another one fails under the outer one's name),
// for the caller's edge to report.

#include "datastore/AccInfo.h"
#include "firebird/Connection.h"

#include <QMap>
#include <QString>

struct TSystemDef;
class DbErrorReporter;

class TSystemDatabase {
public:
    TSystemDatabase(TSystemDef &settings, DbErrorReporter &errors);
    TSystemDatabase(const TSystemDatabase &) = delete;
    TSystemDatabase &operator=(const TSystemDatabase &) = delete;

    rdr::fb::Attachment IBDatabaseDEF;
    rdr::fb::Transaction IBTransactionDEF; ///< read_committed, rec_version, nowait

    // Group and operator settings that the settings load fills.
    /// "データ破損チェック区": 1 runs the data verification after a failed connection.
    int DataBrokenCheck = 0;
    /// "サーバのデータの場所": data place number; above 0 (server modes) the catalogue
    /// table is DATALIST_EX with that DATAPLACEREC.
    int ServerDataPlace = 0;
    /// The operator's settings row as loaded, changed by callers since.
    TSysDefRec SysDef;
    /// The office of the installation.
    TOfficeInfo OfficeInfo;
    /// SYSTEMINI record 20: 1 opens every data set to every operator.
    int AllDataOpenFlag = 0;
    /// The logged-on operator may use every data set (set by the logon).
    bool OperatorUnrestricted = false;
    /// Per-operator preference values of the accounting product, by registry key, in
    /// their stored text form; written back by fnPutSysDef.
    QMap<QString, QString> OperatorPreferences;

    /// Connects DEF (host empty: ServerHost); whether it is connected.
    bool fnAccDefConnected(const QString &host = {});

    /// Loads the operator's settings row (creating it on first use), the office and
    /// all-data records of SYSTEMINI and the operator's registry values, in one
    /// transaction. Sets DataPath, SharedAutoStore and the era display switch.
    void fnGetSysDef();
    /// Writes the operator's settings row back (DataDir := DataPath, ZenkaiDrive := the
    /// shared drive letter, Reserve4 bit 1 := SharedAutoStore) and the preference keys.
    void fnPutSysDef();
    /// Deletes the logon record of this process's operator.
    void DeleteLogonInfo();
    /// Reads one SYSTEMINI record into rec (cleared first; a missing record stays so).
    void GetSysIni(TSysIniRec &rec);
    /// Updates or inserts one SYSTEMINI record.
    void SetSysIni(const TSysIniRec &rec);
    /// Fills the process-wide era table from GENGO; the built-in eras when it stays empty.
    void LoadGengoTable();
    /// True for an operator who may use every data set.
    bool IsAllDataOperator() const;
    /// Catalogue slot and child numbers of folder: in LOCAL mode read from its path
    /// (SplitLocalDataPath; 0 for what is not a number), else the slot of its DATALIST
    /// row (child 0). Throws DbFailure "TDM.GetDataListRecNo" when the row cannot be read.
    void GetDataListRecNo(const QString &folder, int &rec, int &rowNo);
    /// The slot and child folder names that follow the "DATA" or "CB_DATA" component.
    static void SplitLocalDataPath(const QString &folder, QString &rec, QString &rowNo);

    // Typed registry SYSREG. A missing key is created with the default; the stored type
    // word is not consulted on reading.
    /// Reads key of operatorCode (on a failure value holds the default).
    void funcGetSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                       TRegValue &value);
    void GetOperatorSysReg(const QString &key, const QString &typeWord, const QString &defaultText, TRegValue &value);
    void PutOperatorSysReg(const QString &key, const QString &typeWord, const TRegValue &value);
    void funcPutSysReg(const QString &key, const QString &typeWord, const TRegValue &value, int operatorCode);

    TSystemDef &settings() const { return m_settings; }
    DbErrorReporter &errors() const { return m_errors; }

private:
    TSystemDef &m_settings;
    DbErrorReporter &m_errors;
};
