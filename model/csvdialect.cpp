/*
 * Converts the plain CSV the writers make into another dialect, and reads dialect text back into
 * rows of fields. Rules gives each dialect's separator, decimal mark, line end and byte-order
 * mark. Split breaks text into rows of unquoted fields, and Decimals swaps the decimal mark only
 * in fields that parse as numbers. CsvInDialect splits on ',' and joins the fields again with the
 * dialect's rules, quoting where needed. ReadCsv drops the mark, splits on the dialect's separator
 * and turns decimals back to '.'.
 */
#include "model/csvdialect.h"

#include "model/numtext.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

struct TDialectRules {
    char Separator;
    char Decimal;
    const char* LineEnd;
    bool ByteOrderMark;
};

// Any dialect other than ExcelRussian gets the plain rules.
TDialectRules Rules(TCsvDialect dialect)
{
    if (dialect == TCsvDialect::ExcelRussian)
        return {';', ',', "\r\n", true};
    return {',', '.', "\n", false};
}

// Fields of the text split by separator, quotes removed; a "\r\n" or "\n" ends a row.
std::vector<std::vector<std::string>> Split(std::string_view text, char separator)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // any records that the current row has begun, so a line holding only a quote or a separator
    // still yields a row; it is reset at each line end.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote and both characters are consumed,
            // while separators and line ends are kept as text.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = any = true;
        } else if (ch == separator) {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (ch == '\n' || (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (ch == '\r')
                ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    // Text without a final line end still gives its last row, and a trailing line end adds no
    // empty row.
    if (any || !field.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

bool IsNumber(const std::string& field, char decimal)
{
    return !field.empty() && ParseDecimal(field, decimal).has_value();
}

// The field's number with its decimal separator changed from `from` to `to`.
std::string Decimals(std::string field, char from, char to)
{
    // Only a field that parses as a number is changed, so "3.5" becomes "3,5" for ExcelRussian
    // while text that does not parse keeps its '.'.
    if (from != to && IsNumber(field, from))
        for (char& ch : field)
            if (ch == from)
                ch = to;
    return field;
}

} // namespace

const char* CsvDialectName(TCsvDialect dialect) { return dialect == TCsvDialect::ExcelRussian ? "excel-ru" : "plain"; }

std::optional<TCsvDialect> FindCsvDialect(std::string_view name)
{
    for (const TCsvDialect dialect : {TCsvDialect::Plain, TCsvDialect::ExcelRussian})
        if (name == CsvDialectName(dialect))
            return dialect;
    return std::nullopt;
}

std::string CsvInDialect(const std::string& plain, TCsvDialect dialect)
{
    // Plain output is the input unchanged, not split or quoted again.
    if (dialect == TCsvDialect::Plain)
        return plain;
    const TDialectRules rules = Rules(dialect);
    std::string text;
    if (rules.ByteOrderMark)
        text += ByteOrderMark;
    // The input is split on ',' because it is plain CSV whatever the target dialect.
    for (const std::vector<std::string>& row : Split(plain, ',')) {
        for (std::size_t f = 0; f < row.size(); ++f) {
            if (f > 0)
                text += rules.Separator;
            const std::string field = Decimals(row[f], '.', rules.Decimal);
            // Quoting is decided after the decimal change and against the dialect's own separator,
            // so with ';' between fields a number such as "3,5" needs no quotes.
            if (field.find_first_of(std::string{rules.Separator, '"', '\r', '\n'}) == std::string::npos) {
                text += field;
                continue;
            }
            text += '"';
            for (const char ch : field)
                text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            text += '"';
        }
        text += rules.LineEnd;
    }
    return text;
}

std::vector<std::vector<std::string>> ReadCsv(std::string_view text, TCsvDialect dialect)
{
    const TDialectRules rules = Rules(dialect);
    // The mark is removed only where the dialect writes one and the text actually starts with it.
    if (rules.ByteOrderMark && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    std::vector<std::vector<std::string>> rows = Split(text, rules.Separator);
    for (std::vector<std::string>& row : rows)
        for (std::string& field : row)
            field = Decimals(field, rules.Decimal, '.');
    return rows;
}
