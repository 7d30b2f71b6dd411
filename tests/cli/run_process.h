#pragma once
// The batch runner as a real process, as its tests start it: ctest passes the
// binary in VELMORA_CLI.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct TProcessRun {
    int Status = -1; // -1 when it did not end normally
    QByteArray Out;
    QString Err;
};

// Its standard output goes to stdoutFile when one is given.
inline TProcessRun RunCliProcess(const QStringList& arguments,
                                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                                 const QString& stdoutFile = {})
{
    TProcessRun run;
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    if (program.isEmpty()) {
        ADD_FAILURE() << "VELMORA_CLI is not set: run this test through ctest";
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "velmora-cli did not finish";
        return run;
    }
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
