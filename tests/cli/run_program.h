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

inline TProcessRun RunProgram(const QString& program, const QStringList& arguments)
{
    TProcessRun run;
    QProcess process;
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
