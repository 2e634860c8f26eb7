#pragma once
// Runs a program of the build as a user runs it, with no terminal to ask at, and
// collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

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

} // namespace clitest
