#pragma once
// The office's shared folder for the dialog tests: the drive letter S of the local
// settings file's DRIVES map stands for <test folder>/office, whose ShareDir folder
// "KYOYU" holds shared data sets, each a real company database with its information
// file.

#include "datastore/DatastoreTestSupport.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataListRec.h"

#include <QDir>

namespace sharedtest {

struct Description {
    QString shougou = {};
    QString listName = {};
    QString kishu = QStringLiteral("2024/04/01");
    QString kimatu = QStringLiteral("2025/03/31");
    int totalSiwake = 0;
    int status = DataStatusFree;
    int shareStatus = ShareStatusShared;
    int gassan = GassanNormal;
};

class SharedFolder {
public:
    /// Maps S to <base>/office in the settings' local settings file and names ShareDir.
    void install(TSystemDef &sd, const QString &base)
    {
        sd.LocalSettingsPath = base + QStringLiteral("/ini/local.ini");
        sd.ShareDir = QStringLiteral("KYOYU");
        drive = base + QStringLiteral("/office");
        root = drive + QStringLiteral("/KYOYU");
        QDir().mkpath(base + QStringLiteral("/ini"));
        QDir().mkpath(root);
        mapDrive(sd, QStringLiteral("S"), drive);
    }
    static void mapDrive(const TSystemDef &sd, const QString &letter, const QString &directory)
    {
        platform::ProfileFile drives(sd.LocalSettingsPath);
        drives.writeString(u"DRIVES", letter, directory);
        drives.flush();
    }

    QString folder(const QString &name) const { return root + u'/' + name; }

    /// A shared data set in the folder name (a sub-folder of another for a child).
    QString addDataSet(TDM &dm, const QString &name, const Description &d) const
    {
        const QString f = folder(name);
        QDir().mkpath(f);
        rdr::fbtest::databaseCopy(rdr::fb::DatabaseKind::Company, f + QStringLiteral("/tmacc.fdb"));
        describe(dm, f, d);
        return f;
    }
    /// Writes the information file of folder.
    static void describe(TDM &dm, const QString &f, const Description &d)
    {
        TDataInfomation info(dm);
        info.setConnectionMode(LOCAL);
        TDataInfomationRec rec;
        TDataInfomation::ClearInfoRec(rec);
        rec.Shougou = d.shougou;
        rec.DataListName = d.listName.isEmpty() ? d.shougou : d.listName;
        rec.Nendo = d.shougou.isEmpty() ? 0 : 12;
        rec.Kishu = d.shougou.isEmpty() ? QString() : d.kishu;
        rec.Kimatu = d.shougou.isEmpty() ? QString() : d.kimatu;
        rec.TotalSiwake = d.totalSiwake;
        rec.Status = d.status;
        rec.ShareStatus = d.shareStatus;
        if (d.shareStatus == ShareStatusFetched) {
            rec.ShareOpCode = 10000 * 10000 + 7;
            rec.ShareOpName = QStringLiteral("別の担当者");
        }
        rec.Gassan = d.gassan;
        rec.VerMajor = 10;
        rec.VerText = QStringLiteral("10.0");
        info.WriteIniFile(f, QString(), rec);
    }
    /// STATUS or SHARE_STATUS of folder's information file (-1 without one).
    static int infoValue(const QString &f, const char16_t *key)
    {
        return platform::ProfileFile(f + QStringLiteral("/tmacc.ini")).readInteger(u"DATASTS", key, -1);
    }
    static int status(const QString &f) { return infoValue(f, u"STATUS"); }

    QString drive;
    QString root;
};

} // namespace sharedtest
