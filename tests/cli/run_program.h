#pragma once
// A program run as a real process, waited for, with what it wrote.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct TProcessRun {
    int Status = -1;
    QString Out; // UTF-8
    QString Err;
};

// Runs program; withoutRuntimeDir: as a session without XDG_RUNTIME_DIR (cron, a container) would.
inline TProcessRun RunProgram(const QString& program, const QStringList& arguments, bool withoutRuntimeDir = false)
{
    TProcessRun run;
    QProcess process;
    if (withoutRuntimeDir) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return run;
    }
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
