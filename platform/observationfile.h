#pragma once
// Observed data from a file: a CSV file or an Excel workbook (.xlsx). The
// workbook is opened with minizip's unzip (the zip library the workbook
// writer libxlsxwriter already brings) and its sheets read with QXmlStreamReader
// (shared strings, numbers, inline strings, formulas by their cached values)
// into plain grids of cells, which the standard-library parser turns into
// observations, as it does a CSV file's cells.
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "model/observations.h"
#include "scenario/observationimport.h"

// Files larger than this are refused before they are read.
inline constexpr qint64 MaxObservationFileBytes = 64LL << 20;
// A workbook part (a sheet's XML) larger than this once unpacked is refused.
inline constexpr qint64 MaxWorkbookPartBytes = 256LL << 20;
// Cells a workbook may spread over (counting the empty ones its grids fill in).
inline constexpr std::size_t MaxWorkbookCells = 20'000'000;

// Whether bytes are a zip archive (as every .xlsx is).
bool IsZipArchive(const QByteArray& bytes);

// The sheets of a workbook's bytes as grids, in the workbook's order, named as
// its tabs. fileName names the file in every refusal (TObservationImportError).
std::vector<TCellGrid> ReadWorkbookCells(const QByteArray& bytes, const std::string& fileName);

// The shared strings of a workbook (xl/sharedStrings.xml), one per entry, the
// runs of rich text joined, phonetic hints left out.
std::vector<std::string> ReadSharedStrings(const QByteArray& xml, const std::string& fileName);

// One sheet's XML as a grid: a shared string by its index, a number by its
// text, an inline string, a formula by its cached value, TRUE/FALSE for a
// boolean, an error value as written ("#N/A").
TCellGrid ReadSheetCells(const QByteArray& xml, const std::vector<std::string>& sharedStrings,
                         const std::string& sheetName, const std::string& fileName);

// Observations from a file's bytes: a workbook when they are a zip archive, CSV otherwise.
TObservationImport ParseObservationBytes(const QByteArray& bytes, const std::string& fileName,
                                         const TColumnMapping& mapping = {});

// Reads path (a regular file only: a named pipe or a device is refused before
// it is opened, so nothing blocks) and parses it. set gets the file's name
// without its folder, the SHA-256 of its bytes and the observations. Throws
// TObservationImportError naming the file.
TObservationImport ReadObservationFile(const QString& path, TObservationSet& set, const TColumnMapping& mapping = {});

// The cells of a file's sheets (a CSV file's one grid), as ReadObservationFile
// reads them before their layout: what a preview offers to map when the
// layout is refused.
std::vector<TCellGrid> ReadObservationCells(const QString& path);

// Whether the source file of observations saved in a scenario file is still
// the one they were read from. It is looked for at the path saved with them,
// then under its name beside the scenario file; observations saved without a
// path (a table pasted from the clipboard) have no file to look for.
struct TObservationSourceCheck {
    enum class TState {
        NoFile,  // saved without a path: nothing to check
        Same,    // found, with the SHA-256 saved
        Missing, // not found, or not readable (Problem says why)
        Changed, // found, with other bytes than when the observations were read
    };
    TState State = TState::Same;
    QString Path;    // where it was found, or the first place it was looked for
    QString Problem; // Missing: the reason, as the system gives it
    QString Sha256;  // Changed: of the file's bytes now
};
TObservationSourceCheck CheckObservationSource(const TObservationSet& set, const QString& scenarioFile);
