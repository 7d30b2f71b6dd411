#pragma once
// The CSV files the program writes, in the dialect a spreadsheet expects. The
// plain dialect is the machine CSV every writer makes (',' between fields, '.'
// decimals, "\n" line ends, no byte-order mark); the Russian Excel dialect has
// ';' between fields, ',' decimals, a UTF-8 byte-order mark and "\r\n" line
// ends, as Excel with Russian regional settings opens a file by a double click.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TCsvDialect { Plain, ExcelRussian };

// The dialect's name as the batch runner takes it: "plain", "excel-ru".
const char* CsvDialectName(TCsvDialect dialect);
std::optional<TCsvDialect> FindCsvDialect(std::string_view name);

// The plain CSV text in dialect: the same fields, a number's '.' as the
// dialect's decimal separator, fields quoted ('"', doubled inside) where they
// hold the separator, a quote or a line end. Plain text is returned as it is.
std::string CsvInDialect(const std::string& plain, TCsvDialect dialect);

// Reads CSV text of dialect into its rows of fields, quotes removed, numbers
// written back with '.' decimals: what a spreadsheet would take the cells to be.
std::vector<std::vector<std::string>> ReadCsv(std::string_view text, TCsvDialect dialect);
