#pragma once
// The batch runner: loads the data, runs the model and writes the results.
#include <QDate>
#include <QStringList>
#include <ostream>

#include "cli/options.h"

// Runs what the options ask for. out receives the summary or a "-" output (the
// summary then goes to err); err receives every error. Nothing is written to an
// output file unless every run succeeded, and every file is replaced atomically.
// Chart images need a QGuiApplication. Returns a TCliExit status.
int RunCli(const TCliOptions& options, std::ostream& out, std::ostream& err);

// Parses arguments (arguments[0] is the program name), then runs.
int RunCliArguments(const QStringList& arguments, const QDate& today, std::ostream& out, std::ostream& err);

// The whole program: picks the application object (a QGuiApplication with the
// chart fonts when chart images are asked for, offscreen when there is no
// display), then runs with today's date on standard output and error.
int VelmoraCliMain(int argc, char** argv);
