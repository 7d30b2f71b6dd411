#pragma once
// The comparison as an Excel workbook (.xlsx): a sheet "Summary" holding the
// table, units in its header row, which stays in view when scrolling; then one
// sheet per scenario with its seventeen parameters beside its monthly series.
// With a cost-effectiveness table a sheet "CEA" follows the summary (the table
// with units), and with the draws of a probabilistic analysis a sheet "PSA",
// one row per draw and scenario, for health economists' own tools.
// Built with libxlsxwriter; the caller writes the bytes to their file atomically.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/resultsio.h"

// The bytes of the workbook of rows over period, with the reference columns
// when reference names a row that completed. False with error set when the
// library could not make it (the scratch folder not writable, for one).
// The cost-effectiveness sheets: "CEA" with the table, "PSA" with the draws.
struct TWorkbookCea {
    const TCeaTable* Table = nullptr; // one row per comparison row
    const TPsaDraws* Psa = nullptr;   // its scenarios are the comparison's rows
};
// With a source, the Summary sheet lists its facts below the table and each
// scenario sheet states the period below its parameters.
bool ComparisonWorkbook(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                        const TResultsPeriod& period, std::string& bytes, std::string& error,
                        const TComparisonSource* source = nullptr, const TWorkbookCea& cea = {});

// A sheet name the workbook accepts: at most 31 characters, no control
// character and none of []:*?/\ (each becomes _), not starting or ending with an apostrophe; "number
// name" keeps it unique. Every text of a cell is cleaned of what XML cannot hold too.
std::string WorkbookSheetName(std::size_t number, const std::string& name);

// Makes a workbook with libxlsxwriter (constant-memory mode: rows in order) in
// a scratch file and returns its bytes: fill adds the sheets and returns the
// first lxw_error it met (0 for none). False with error set when the library
// could not make it.
struct lxw_workbook;
bool MakeWorkbook(const std::function<int(lxw_workbook*)>& fill, std::string& bytes, std::string& error);
