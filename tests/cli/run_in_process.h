#pragma once
// The batch runner run in process, as its tests call it: a fixed today, the
// shipped data folder, and what it wrote to standard output and error.
#include <QDate>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/runner.h"

inline const QDate Today(2002, 11, 15);
inline const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TRun RunInProcess(QStringList arguments)
{
    arguments.prepend(QStringLiteral("velmora-cli"));
    std::ostringstream out, err;
    const int status = RunCliArguments(arguments, Today, out, err);
    return {status, out.str(), err.str()};
}

inline QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
