#pragma once
// Reading observed data from the tables planners keep: CSV text, or the cells
// of workbook sheets (which a Qt reader turns into TCellGrid). Standard library
// only, so the program, the batch runner and the fuzzer share one parser.
//
// Two layouts are understood, told apart by the header row (the first row with
// a non-empty cell):
// - long: one observation per row, columns period (or start and end), group,
//   indicator, value and optionally low, high, source;
// - wide: columns group and indicator, then one column per period
//   ("2003", "2019-Q3", "2019-07"), one row per group and indicator.
// Column names, groups and indicators may be English or Russian, in any case.
// A value is a number (point or comma decimal, spaces between digit groups),
// "<N" (an upper bound) or a word for a missing figure ("н/д", "n/a", "-").
// Every refusal names the file, the sheet, the row and the column and says
// what was expected there; nothing of a refused file is kept.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/observations.h"

// A table of cells as UTF-8 text, one vector per row (rows may differ in length).
struct TCellGrid {
    std::string Sheet; // empty for a CSV file
    std::vector<std::vector<std::string>> Rows;
};

class TObservationImportError : public std::runtime_error {
public:
    // row and column from 1; 0 when the fault is not in one cell.
    TObservationImportError(const std::string& file, const std::string& sheet, int row, int column,
                            const std::string& columnName, const std::string& what);
    const std::string& File() const { return file_; }
    const std::string& Sheet() const { return sheet_; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    // For an observation given a second time: the row (from 1) where it came
    // first, as the message says it; 0 for any other fault.
    int FirstRow() const { return firstRow_; }
    void SetFirstRow(int row) { firstRow_ = row; }

private:
    std::string file_, sheet_;
    int row_, column_;
    int firstRow_ = 0;
};

// "A", "B", ... "Z", "AA", ... for column 1, 2, ...
std::string ColumnLetters(int column);

// Text as UTF-8: a UTF-8 byte order mark is dropped; a UTF-16 one (as
// spreadsheets write "Unicode text") decodes UTF-16; text that is not valid
// UTF-8 is read as Windows-1251.
std::string DecodeText(std::string_view bytes);

// The cells of CSV text (decoded as DecodeText does): the delimiter is the one
// of ';', ',' and tab that the first non-empty line holds most of outside
// quotes; quotes as spreadsheets write them ("" inside a quoted cell); CR LF,
// LF or CR end a row. Cells are kept as written, blanks included. Throws
// TObservationImportError for a quote left open or a NUL byte.
TCellGrid ReadCsvCells(std::string_view bytes, const std::string& fileName);

// What a column of the header row holds.
enum class TColumnRole { Ignored, Period, Start, End, Group, Indicator, Value, Low, High, Source, PeriodValues };
// "period", "start", ... as the preview shows them; PeriodValues is a wide layout's period column.
const char* ColumnRoleName(TColumnRole role);
// The role a header cell names, Ignored when none (a period label is not recognised here).
TColumnRole RecogniseColumn(std::string_view header);

// The layout one sheet was read with, for a preview.
struct TSheetLayout {
    std::string Sheet;
    bool Skipped = false; // no header cell named a column: not an observation table
    bool Wide = false;
    int HeaderRow = 0; // from 1
    std::vector<std::string> Header;
    std::vector<TColumnRole> Roles; // one per header cell
};

struct TObservationImport {
    std::vector<TObservation> Observations; // in the order of sheets and rows (wide: row by row, column by column)
    std::vector<TSheetLayout> Sheets;
};

// A user's choice of roles: for sheet i (in the order given) Roles[i], one per
// header cell, replaces the recognition by names; an empty list keeps it.
struct TColumnMapping {
    std::vector<std::vector<TColumnRole>> Roles;
};

// The observations of every sheet. A sheet with no non-empty cell, or (when
// there are several) whose header names no column, is skipped. Refuses (throws
// TObservationImportError) a header without the columns of either layout, a
// cell that is not what its column takes, a row with a value beyond the
// header, the same period, group and indicator twice, and a file without any
// observation.
TObservationImport ParseObservationGrids(const std::vector<TCellGrid>& grids, const std::string& fileName,
                                         const TColumnMapping& mapping = {});

// ReadCsvCells, then ParseObservationGrids.
TObservationImport ReadObservationsCsv(std::string_view bytes, const std::string& fileName,
                                       const TColumnMapping& mapping = {});

// The long layout's columns as written, and one observation's cells in them
// (a number in its shortest round-trip form, "<N", "н/д").
inline constexpr std::size_t ObservationColumnCount = 9;
extern const std::array<const char*, ObservationColumnCount> ObservationColumns;
std::array<std::string, ObservationColumnCount> ObservationCells(const TObservation& observation);

// The long layout as CSV, UTF-8, comma-separated, point decimal, "\n" line
// ends: columns period, start, end, group, indicator, value, low, high,
// source; a year, quarter or month in period, any other span in start and end.
// Reads back to the same observations.
std::string WriteObservationsCsv(const std::vector<TObservation>& observations);

// Parses a period as files write it: "2019", "2019-Q3" (also "2019 Q3",
// "Q3 2019", Cyrillic К), "2019-07", "07.2019", "2019-07-01" (its month).
// False when text is none of these or the year is outside 1900..2200.
bool ParseObservedPeriod(std::string_view text, TObservedPeriod& period);
