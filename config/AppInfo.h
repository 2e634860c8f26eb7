#pragma once
// AppInfo.ini: the read-only application information file beside the program file
// (an installed program keeps it in its settings folder, platform/ProgramLayout.h).

#include <QString>

struct TSystemDef;
#include <QStringList>

struct TAppInfoRec {
    // [Application]
    QString OEM, Since, RegKey;
    int VerMajorDiff = 0, VerMinorDiff = 0, VerRevDiff = 0;
    QString VerTest;
    int VivuriroBlind = 0;
    // [Company]
    QString CompanyName, ZipCode, Addr, TEL, FAX, Mail, URL;
    // [Zaimu]
    QString AppName, AppTitle, AppTitle_CL, ZaimuRegKey, HomeDir;
    QString ShareDir, ServerDir, ServerTempDir;
    QString DataDefFile, DataFile, DataBackupFile, DataInitFile, DataIniFile;
    int DataListCnt = 120;
    // [EChobo]
    QString EChoboAppTitle, EChoboDataDir, EChoboWriteDirFmt;
    // [Vivuriro]
    QString VivuriroAppTitle, VivuriroRegKey, VivuriroDataDir, VivuriroDataBackupFile;
    // [Menu]
    QString DataCon, DataCon01, DataCon02, DataCon03, DataCon04, DataCon05;
    // Read for another program of the family; unused here.
    QString WebAppTitle, WebServerAddress;
};

/// Reads the AppInfo.ini of the program at programFilePath. Returns 1 when every key was
/// read, 0 when the file does not exist, -1 when OEM is empty (the record then holds
/// the built-in defaults), -10 when the file could not be read.
int ReadAppInfo(const QString &programFilePath, TAppInfoRec &rec);

/// Copies the record into the shared settings def.
void ApplyAppInfo(const TAppInfoRec &rec, TSystemDef &def);

/// pattern with its first integer placeholder (%d, %2d, %.2d, %02d) replaced by n;
/// any other text is kept as is, so a value from a file can never act as a format.
QString FormatIntegerPattern(const QString &pattern, int n);
