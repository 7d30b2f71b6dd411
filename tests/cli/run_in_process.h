#pragma once
// The batch runner run in process, as its tests call it: a fixed today, the
// shipped data folder, and what it wrote to standard output and error.
#include <QDate>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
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

// A command that must be refused: its arguments after a common start, and a
// part of the message it must give.
struct TRefusal {
    QStringList Arguments;
    std::string ErrPart;
};

// Each case, run as base + its arguments + `--json output`, exits with status
// 2 and its message, writes nothing to standard output and leaves no output file.
inline void ExpectRefusals(const QStringList& base, std::span<const TRefusal> cases,
                           const std::filesystem::path& output)
{
    for (const TRefusal& c : cases) {
        const TRun run = RunInProcess(base + c.Arguments + QStringList{"--json", Q(output)});
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Status, CliBadArguments) << shown << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << shown << "\n" << run.Err;
        EXPECT_EQ(run.Out, "") << shown;
        EXPECT_FALSE(std::filesystem::exists(output)) << shown;
    }
}
