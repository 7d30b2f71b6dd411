#pragma once
// The batch-runner command that gives a command's figures again.
#include <string>
#include <vector>

#include "charts/report.h"
#include "cli/options.h"

// options as a velmora-cli command: "velmora-cli", then one option a line in
// the order of the option table, every line but the last ending in " \" as a
// shell continues a line. Numbers are the shortest text that reads back to
// the same double; values a shell would split or expand are single-quoted.
// Only the options that change the figures are given, then the output that
// prints them on standard output: the comparison table of the runs, the
// ensemble's quantiles or the sensitivity rows.
std::vector<std::string> ReproduceLines(const TCliOptions& options);

// The command that gives a report's figures: the report's first run as the
// scenario (the tornado's base set when it has a tornado, the user-defined
// run with an uncertainty analysis when it has one), its second as --vs,
// its period, the folder of its first data file, and its uncertainty analysis
// or its tornado.
std::vector<std::string> ReportReproduceLines(const TReportContent& content);

// The arguments the lines give to the program, as a POSIX shell reads them
// (without the program's name).
QStringList ReproduceArguments(const std::vector<std::string>& lines);
