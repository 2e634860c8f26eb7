#pragma once
// Runs a program of the build as a user runs it, with no terminal to ask at, and
// collects what it printed; checks the file an export of the sample wrote.

#include "IntermediateFileSchema.h"
#include "platform/Cp932.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace clitest {

struct RunResult {
    int exitCode = -1; ///< -1: it crashed or did not end in time
    QString output;
    QString errors;
};

inline RunResult runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    RunResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAllStandardOutput());
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// Checks that file is an intermediate file of the sample corporation: valid by the
/// schema, the export's kind and its first schedule.
inline void expectSampleIntermediateFile(const QString &file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(IsValidIntermediateDocument(bytes)) << file.toStdString();
    const QString text = cp932::decode(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("<GYOUMUPREFIX>RC25</GYOUMUPREFIX>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<DATA><HJK160119>")));
}

} // namespace clitest
