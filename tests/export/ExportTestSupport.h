#pragma once
// Shared helpers of the export tests: a temporary machine (common application-data
// folder, registry file, AppInfo values) and a reader that lists a saved file's elements.

#include "config/AppInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

/// Readable failure messages for Qt strings.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

QByteArray readBytes(const QString &path);
/// Writes text as CP932 with CR LF line ends.
void writeCp932(const QString &path, const QString &text);

/// The elements of an XML file in document order, each as its slash-separated path with
/// the attributes of each step in brackets; an element without child elements also
/// carries "=" and its text: "REPORT/SYSTEM", "REPORT/SYSTEM/VERSION=1",
/// "REPORT/DATA/ROW[line=1]", "REPORT/DATA/ROW[line=1]/NAME=x".
/// The bytes are decoded as CP932; a parse error fails the calling test.
QStringList xmlOutline(const QByteArray &bytes);
/// The entries of xmlOutline below prefix (a path ending in "/"), with the prefix removed.
QStringList outlineBelow(const QStringList &outline, const QString &prefix);

/// A temporary machine: TORMEA_COMMON_APPDATA and TORMEA_REGISTRY point into a fresh
/// folder, and appInfo (the values an export object is made with) names the registry
/// key "SOFTWARE\Tormea", the product code word "TmZaimu" and the home folder
/// "TormeaZaimu".
class ExportMachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    /// Folder of Radomis.ini as the export object computes it.
    QString iniFolder() const { return path(QStringLiteral("common/TormeaZaimu/ini")); }
    QString radomisIni() const { return iniFolder() + QStringLiteral("/Radomis.ini"); }
    /// Replaces the registry file with text.
    void writeRegistry(const QString &text) const;

    QTemporaryDir m_dir;
    TAppInfoRec appInfo;
};
