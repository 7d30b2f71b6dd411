/*
 * Turns a CSV file's bytes, or any list of cell grids, into observations, and writes observations
 * back as CSV. Bytes are decoded to UTF-8: a BOM-marked UTF-8 or UTF-16 text, otherwise UTF-8 when
 * well formed, otherwise Windows-1251. ReadCsvCells splits the text into a grid, and
 * ParseObservationGrids gives each grid to a TSheetParser. The parser finds the header row and
 * gives each column a role, either from the mapping or by NameKey-matched names. It then chooses a
 * long layout (a value column) or a wide one (one column per period), checks the header and reads
 * every row. Duplicates are refused within a sheet by the parser and across sheets by
 * ParseObservationGrids.
 */
#include "scenario/observationimport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include "model/numtext.h"
#include "model/resultsio.h"

namespace {

// ---- UTF-8 ----

void AppendUtf8(std::string& out, std::uint32_t code)
{
    // The code point's range decides the byte count. For example, U+0410 is below 0x800, so it
    // becomes 0xC0|(0x410>>6) = 0xD0 and 0x80|0x10 = 0x90.
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes)
{
    // Checks one sequence at a time: an ASCII byte alone, otherwise a lead byte and its
    // continuation bytes.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0, minimum = 0;
        // The lead byte sets the length and the smallest code that length may carry, so an
        // overlong form is caught. For example, C0 80 decodes to 0, which is below 0x80, and is
        // refused.
        if ((c & 0xE0) == 0xC0)
            length = 2, code = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            length = 3, code = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0)
            length = 4, code = c & 0x07, minimum = 0x10000;
        else
            return false;
        // A sequence cut off by the end of the text is refused.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Codes above U+10FFFF and UTF-16 surrogates are refused even when the bytes are well
        // shaped.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 has no character.
constexpr std::array<std::uint16_t, 64> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// ASCII passes through. Bytes 0x80..0xBF go through the table, and 0xC0..0xFF map by offset, so
// 0xC1 becomes U+0411. Every byte maps to something, so this cannot fail.
std::string FromCp1251(std::string_view bytes)
{
    std::string out;
    // Only a size hint: ASCII takes one byte and each high byte takes two or three.
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if (c < 0xC0)
            AppendUtf8(out, Cp1251High[c - 0x80]);
        else
            AppendUtf8(out, 0x0410 + (c - 0xC0));
    }
    return out;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Walks whole two-byte units; an odd trailing byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        // A high surrogate followed by a low one makes one code. For example, D83D DE00 gives
        // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and the low unit is consumed.
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // A high surrogate without a low one becomes U+FFFD, and the unit after it is read
                // again as its own character.
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A lone low surrogate, or a high one in the last unit, also becomes U+FFFD.
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// ---- Text of a cell ----

bool IsBlankAt(std::string_view text, std::size_t i, std::size_t& length)
{
    // The ASCII blanks take one byte; length is set only when the answer is true.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
        length = 1;
        return true;
    }
    // The other blanks are compared as their UTF-8 byte sequences from position i.
    const std::string_view rest = text.substr(i);
    // No-break space, narrow and thin spaces, the byte order mark.
    for (const std::string_view blank : {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89", "\xEF\xBB\xBF"})
        if (rest.substr(0, blank.size()) == blank) {
            length = blank.size();
            return true;
        }
    return false;
}

std::string_view Trim(std::string_view text)
{
    std::size_t length = 0;
    // The front is trimmed blank by blank, whatever each blank's length.
    while (!text.empty() && IsBlankAt(text, 0, length))
        text.remove_prefix(length);
    // At the back, the last 1, 2 and 3 bytes are each tried as a blank of exactly that length.
    // This way the tail of a multibyte character is never taken for a shorter blank. For example,
    // "5" followed by C2 A0: the last byte alone is no blank, but the last two bytes are one of
    // length 2.
    for (;;) {
        bool trimmed = false;
        for (std::size_t tail = 1; tail <= 3 && tail <= text.size(); ++tail)
            if (IsBlankAt(text, text.size() - tail, length) && length == tail) {
                text.remove_suffix(tail);
                trimmed = true;
                break;
            }
        if (!trimmed)
            return text;
    }
}

// Lower case for Latin and Cyrillic letters, "ё" as "е", '-' and '_' as blanks,
// runs of blanks as one space, no blanks at the ends: the form names are compared in.
std::string NameKey(std::string_view text)
{
    text = Trim(text);
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const auto c = static_cast<unsigned char>(text[i]);
        // Blanks, '-' and '_' only set the flag. '-' and '_' leave length at 0, hence the step of
        // 1.
        if (IsBlankAt(text, i, length) || c == '-' || c == '_') {
            blank = true;
            i += length != 0 ? length : 1;
            continue;
        }
        // One space is written only before the next kept character, so runs collapse and neither
        // end gets a space. For example, "Non-IDU" becomes "non idu".
        if (blank && !out.empty())
            out.push_back(' ');
        blank = false;
        // ASCII capitals are lowered by adding 32; other ASCII bytes are copied.
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c + 32));
            ++i;
        } else if (c == 0xD0 && i + 1 < text.size()) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x90 && d <= 0x9F) // А..П -> а..п
                out += {static_cast<char>(0xD0), static_cast<char>(d + 0x20)};
            else if (d >= 0xA0 && d <= 0xAF) // Р..Я -> р..я
                out += {static_cast<char>(0xD1), static_cast<char>(d - 0x20)};
            else if (d == 0x81) // Ё -> е
                out += "\xD0\xB5";
            else
                out += {static_cast<char>(c), static_cast<char>(d)};
            i += 2;
        } else if (c == 0xD1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x91) {
            out += "\xD0\xB5"; // ё -> е
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

// A value and the spellings that name it, each written as NameKey would give it, since keys are
// compared with plain equality.
template <typename T>
struct TNamed {
    T Value;
    std::initializer_list<const char*> Names; // as NameKey gives them
};

// The text is keyed once. The first row with an equal name wins, and nothing matches when no row
// has it.
template <typename T, std::size_t N>
std::optional<T> FindNamed(const std::array<TNamed<T>, N>& table, std::string_view text)
{
    const std::string key = NameKey(text);
    for (const TNamed<T>& row : table)
        for (const char* name : row.Names)
            if (key == name)
                return row.Value;
    return std::nullopt;
}

// Column headers by role. Because of NameKey, "Period_Start" and "period-start" both match "period
// start".
const std::array<TNamed<TColumnRole>, 9> ColumnNames = {{
    {TColumnRole::Period, {"period", "период", "year", "год"}},
    {TColumnRole::Start, {"start", "from", "period start", "начало", "начало периода", "с"}},
    {TColumnRole::End, {"end", "to", "period end", "конец", "конец периода", "по"}},
    {TColumnRole::Group, {"group", "population group", "группа", "группа населения"}},
    {TColumnRole::Indicator, {"indicator", "measure", "показатель"}},
    {TColumnRole::Value, {"value", "count", "значение", "число", "количество"}},
    {TColumnRole::Low, {"low", "lower", "min", "нижняя граница", "нижняя", "минимум"}},
    {TColumnRole::High, {"high", "upper", "max", "верхняя граница", "верхняя", "максимум"}},
    {TColumnRole::Source, {"source", "источник"}},
}};

// Group spellings. Since NameKey turns '-' into a blank, "non-idu" is matched by "non idu".
const std::array<TNamed<TObservedGroup>, 3> GroupNames = {{
    {TObservedGroup::Idu,
     {"idu", "pwid", "drug users", "пин", "луин", "потребители инъекционных наркотиков", "потребители наркотиков",
      "наркопотребители"}},
    {TObservedGroup::NonIdu,
     {"non idu", "nonidu", "not idu", "others", "не пин", "непин", "не луин", "прочие", "остальные", "другие"}},
    {TObservedGroup::Total, {"total", "all", "всего", "итого", "все", "все население", "население"}},
}};

// Indicator spellings. "on_art" is keyed as "on art" and matches here.
const std::array<TNamed<TObservedIndicator>, 4> IndicatorNames = {{
    {TObservedIndicator::Registered,
     {"registered", "registered cases", "new cases", "new registered", "зарегистрировано", "зарегистрированные",
      "новые случаи", "выявлено", "впервые выявлено", "новые зарегистрированные"}},
    {TObservedIndicator::Deaths, {"deaths", "hiv deaths", "died", "смерти", "умерло", "умерли", "умершие"}},
    {TObservedIndicator::Plhiv,
     {"plhiv", "people living with hiv", "лжв", "число лжв", "живущие с вич", "люди живущие с вич"}},
    {TObservedIndicator::OnArt, {"on art", "art", "on therapy", "на арвт", "арвт", "получают арвт", "на терапии"}},
}};

// "н/д" and the other ways of writing that a figure is not known (compared in lower case).
bool IsMissingWord(std::string_view text)
{
    // Dots and slashes survive NameKey, so "н.д." and "n/a" are compared as written, only lowered.
    const std::string key = NameKey(text);
    // A text made only of blanks, '-' and '_' (for example "-" or "---") counts as missing. Empty
    // text does not; callers decide what an empty cell means.
    if (key.empty()) // "-", "_" and blanks only
        return !text.empty();
    for (const char* word :
         {"н/д", "нд", "н.д.", "н.д", "n/a", "na", "nd", "нет данных", "..", "\xE2\x80\x93", "\xE2\x80\x94"})
        if (key == word)
            return true;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as people write counts: point or comma decimal (not both), spaces
// between groups of three digits, an exponent as spreadsheets write one.
std::optional<double> ParseCount(std::string_view text)
{
    // Builds a plain number with '.' as the decimal mark and counts the digits of each
    // blank-separated group of the integer part. For example, "12 345,5" gives groups {2,3} and
    // "12345.5".
    text = Trim(text);
    std::string plain;
    bool point = false, comma = false, grouped = false;
    std::vector<std::size_t> groups{0}; // digits of each blank-separated group of the integer part
    bool fraction = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        // A blank is allowed only between two digits of the integer part. A blank after the
        // decimal mark or at an edge refuses the text.
        if (IsBlankAt(text, i, length)) {
            // Only between digits of the integer part.
            if (fraction || plain.empty() || !IsDigit(plain.back()) || i + length >= text.size() ||
                !IsDigit(text[i + length]))
                return std::nullopt;
            grouped = true;
            groups.push_back(0);
            i += length;
            continue;
        }
        const char c = text[i];
        // Either separator becomes '.'. A single point or comma is always taken as decimal, so
        // "1.234" reads as 1.234.
        if (c == '.' || c == ',') {
            (c == '.' ? point : comma) = true;
            fraction = true;
            plain.push_back('.');
        } else {
            // Only digits before a decimal mark or exponent are counted into groups.
            if (IsDigit(c) && !fraction)
                ++groups.back();
            // An exponent ends the integer part, so its digits are not counted into groups.
            if (c == 'e' || c == 'E')
                fraction = true;
            plain.push_back(c);
        }
        ++i;
    }
    // Mixed marks are refused, for example "1,234.5".
    if (point && comma)
        return std::nullopt;
    // With grouping, the first group has one to three digits and every later one exactly three. "1
    // 234 567" passes; "12 34" is refused.
    if (grouped) {
        if (groups.front() < 1 || groups.front() > 3)
            return std::nullopt;
        for (std::size_t k = 1; k < groups.size(); ++k)
            if (groups[k] != 3)
                return std::nullopt;
    }
    // Whatever else is in the text, such as a sign, an exponent or stray letters, is left to
    // ParseDecimal to accept or refuse.
    return ParseDecimal(plain, '.');
}

// ---- Periods ----

struct TToken {
    bool Number = false;
    std::string Text; // digits, or a word in NameKey's form
};

// Splits the NameKey form, where '-' and '_' are already blanks, into runs of digits and runs of
// other characters. Blanks, '.' and '/' separate tokens. For example, "2019-Q3" becomes "2019 q3",
// then 2019, q, 3.
std::vector<TToken> PeriodTokens(std::string_view text)
{
    std::vector<TToken> tokens;
    const std::string key = NameKey(text);
    for (std::size_t i = 0; i < key.size();) {
        const char c = key[i];
        if (IsDigit(c)) {
            TToken t{true, {}};
            while (i < key.size() && IsDigit(key[i]))
                t.Text.push_back(key[i++]);
            tokens.push_back(std::move(t));
        } else if (c == ' ' || c == '.' || c == '/') {
            ++i;
        } else {
            TToken t{false, {}};
            while (i < key.size() && !IsDigit(key[i]) && key[i] != ' ' && key[i] != '.' && key[i] != '/')
                t.Text.push_back(key[i++]);
            tokens.push_back(std::move(t));
        }
    }
    return tokens;
}

// Exactly four digits, within 1900..2200; the length check keeps stoi within range.
bool IsYear(const TToken& t, int& year)
{
    if (!t.Number || t.Text.size() != 4)
        return false;
    year = std::stoi(t.Text);
    return year >= 1900 && year <= 2200;
}

// One or two digits within low..high, so "007" is never a month.
bool IsSmall(const TToken& t, int low, int high, int& value)
{
    if (!t.Number || t.Text.empty() || t.Text.size() > 2)
        return false;
    value = std::stoi(t.Text);
    return value >= low && value <= high;
}

bool IsQuarterWord(const TToken& t) { return !t.Number && (t.Text == "q" || t.Text == "к" || t.Text == "кв"); }

} // namespace

// Tries each accepted form by the number and kinds of tokens; the first match sets period.
bool ParseObservedPeriod(std::string_view text, TObservedPeriod& period)
{
    const std::vector<TToken> t = PeriodTokens(text);
    int year = 0, part = 0, day = 0;
    // Sets First from year and the first month, and Last by adding count - 1 months to it. For
    // example, quarter 3 gives months(7, 3): July to September.
    const auto months = [&](int first, int count) {
        period.First = CalendarMonth(year, first);
        period.Last = period.First + count - 1;
        return true;
    };
    const std::size_t n = t.size();
    // More than three tokens are refused, for example "01.07.2019 г." with four.
    if (n == 0 || n > 3)
        return false;
    // "2019", "2019 г.", "2019 год"
    if (IsYear(t[0], year) && (n == 1 || (n == 2 && !t[1].Number && (t[1].Text == "г" || t[1].Text == "год"))))
        return months(1, 12);
    // "2019-Q3", "2019 Q3", "2019К3"; "Q3 2019", "3 кв 2019"
    if (n == 3 && IsYear(t[0], year) && IsQuarterWord(t[1]) && IsSmall(t[2], 1, 4, part))
        return months(3 * part - 2, 3);
    // The quarter word first; the digits of "q3" are a token of their own, so "Q3 2019" has three
    // tokens.
    if (n == 3 && IsQuarterWord(t[0]) && IsSmall(t[1], 1, 4, part) && IsYear(t[2], year))
        return months(3 * part - 2, 3);
    // The quarter number before the word, as in "3 кв 2019".
    if (n == 3 && IsSmall(t[0], 1, 4, part) && IsQuarterWord(t[1]) && IsYear(t[2], year))
        return months(3 * part - 2, 3);
    // "2019-07", "07.2019", "2019-07-01", "01.07.2019"
    if (n == 2 && IsYear(t[0], year) && IsSmall(t[1], 1, 12, part))
        return months(part, 1);
    // Month before year, as in "07.2019".
    if (n == 2 && IsSmall(t[0], 1, 12, part) && IsYear(t[1], year))
        return months(part, 1);
    // A full date with the year first. The day is range-checked only and then ignored: the period
    // is the whole month.
    if (n == 3 && IsYear(t[0], year) && IsSmall(t[1], 1, 12, part) && IsSmall(t[2], 1, 31, day))
        return months(part, 1);
    // The same date with the day first.
    if (n == 3 && IsSmall(t[0], 1, 31, day) && IsSmall(t[1], 1, 12, part) && IsYear(t[2], year))
        return months(part, 1);
    // Anything else, including two four-digit years, is not a period.
    return false;
}

// ---- Errors ----

std::string ColumnLetters(int column)
{
    // Bijective base 26: 1 gives A, 26 gives Z, and 27 gives 'A' from (27-1)%26 = 0, then 26/26 =
    // 1 gives another 'A', so "AA". A column of 0 or less gives an empty string.
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

namespace {

// Each part is added only when known, for example: data.csv, sheet "2019", row 4, column C
// ("value").
std::string Where(const std::string& file, const std::string& sheet, int row, int column, const std::string& columnName)
{
    std::string where = file;
    if (!sheet.empty())
        where += ", sheet \"" + sheet + "\"";
    if (row > 0)
        where += ", row " + std::to_string(row);
    if (column > 0) {
        where += ", column " + ColumnLetters(column);
        if (!columnName.empty())
            where += " (\"" + columnName + "\")";
    }
    return where;
}

} // namespace

// The full message is the location followed by the reason; file, sheet, row and column are also
// kept apart for callers.
TObservationImportError::TObservationImportError(const std::string& file, const std::string& sheet, int row, int column,
                                                 const std::string& columnName, const std::string& what)
    : std::runtime_error(Where(file, sheet, row, column, columnName) + ": " + what),
      file_(file),
      sheet_(sheet),
      row_(row),
      column_(column)
{ }

// ---- Decoding and CSV ----

std::string DecodeText(std::string_view bytes)
{
    // A UTF-8 BOM is dropped, and the rest must still pass the UTF-8 check. UTF-16 with either BOM
    // is decoded without any check.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    else if (bytes.substr(0, 2) == "\xFF\xFE")
        return FromUtf16(bytes.substr(2), false);
    else if (bytes.substr(0, 2) == "\xFE\xFF")
        return FromUtf16(bytes.substr(2), true);
    if (IsUtf8(bytes))
        return std::string(bytes);
    // Text that is not well-formed UTF-8 is read as Windows-1251, which accepts every byte.
    return FromCp1251(bytes);
}

TCellGrid ReadCsvCells(std::string_view bytes, const std::string& fileName)
{
    const std::string text = DecodeText(bytes);
    // Searched after decoding. The reported row is one more than the '\n' characters before the
    // NUL.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        const int row = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(nul), '\n'));
        throw TObservationImportError(fileName, {}, row, 0, {},
                                      "a NUL byte: expected text (CSV saved from a spreadsheet)");
    }

    // The delimiter: the most frequent of ';', ',' and tab outside quotes in the first non-empty line.
    char delimiter = ',';
    {
        // Counts the delimiters outside quotes in the first line with content; quoted text counts
        // as content. Empty lines before it are passed over.
        std::size_t semicolons = 0, commas = 0, tabs = 0;
        bool quoted = false, seen = false;
        for (const char c : text) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\n' || c == '\r')) {
                if (seen)
                    break;
            } else if (!quoted) {
                seen = seen || c != ' ';
                semicolons += c == ';';
                commas += c == ',';
                tabs += c == '\t';
            } else {
                seen = true;
            }
        }
        // Semicolons win when they outnumber commas and at least equal tabs. Tabs must strictly
        // outnumber both. Otherwise the comma is used: "a;b,c;d" gives ';', while one of each
        // gives ','.
        if (semicolons > commas && semicolons >= tabs)
            delimiter = ';';
        else if (tabs > commas && tabs > semicolons)
            delimiter = '\t';
    }

    TCellGrid grid;
    std::vector<std::string> row;
    std::string cell;
    // wasQuoted stops a second quote in the same cell from reopening quoting. rowOpen makes a last
    // line without a line break still end as a row.
    bool quoted = false, wasQuoted = false, rowOpen = false;
    // line counts the text's line breaks, quoted ones included, so errors name the right line.
    int line = 1, quoteLine = 0, quoteColumn = 0;
    const auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        grid.Rows.push_back(std::move(row));
        row.clear();
        rowOpen = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes, "" stands for one quote and a lone quote closes. Delimiters and line
        // breaks are kept as text.
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A "\r\n" pair counts as one line: the '\r' is counted only when no '\n' follows.
                if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                    ++line;
                cell.push_back(c);
            }
            continue;
        }
        // A quote opens only when the cell so far is blank, and those blanks are dropped. After
        // the closing quote, later characters, quotes among them, are appended as plain text.
        if (c == '"' && Trim(cell).empty() && !wasQuoted) {
            cell.clear();
            quoted = wasQuoted = rowOpen = true;
            quoteLine = line;
            // Kept, with quoteLine, to report an unclosed quote where it was opened.
            quoteColumn = static_cast<int>(row.size()) + 1;
        } else if (c == delimiter) {
            // A delimiter ends the cell and opens the row, so "a;" ends as two cells, "a" and "".
            endCell();
            rowOpen = true;
        } else if (c == '\r' || c == '\n') {
            // "\r\n" is one break. Each break ends a row, so an empty line becomes a row of one
            // empty cell, which the parser then skips.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRow();
            ++line;
        } else {
            cell.push_back(c);
            rowOpen = true;
        }
    }
    // Reaching the end still inside quotes refuses the file at the opening quote.
    if (quoted)
        throw TObservationImportError(fileName, {}, quoteLine, quoteColumn, {},
                                      "a quote opened here is never closed: expected a closing \"");
    // A text ending with a line break adds no extra empty row; a last line without one is still
    // kept.
    if (rowOpen || !cell.empty())
        endRow();
    return grid;
}

// ---- Layouts ----

const char* ColumnRoleName(TColumnRole role)
{
    // Names used in error messages. PeriodValues breaks out to the text after the switch.
    switch (role) {
    case TColumnRole::Ignored:
        return "ignored";
    case TColumnRole::Period:
        return "period";
    case TColumnRole::Start:
        return "start";
    case TColumnRole::End:
        return "end";
    case TColumnRole::Group:
        return "group";
    case TColumnRole::Indicator:
        return "indicator";
    case TColumnRole::Value:
        return "value";
    case TColumnRole::Low:
        return "low";
    case TColumnRole::High:
        return "high";
    case TColumnRole::Source:
        return "source";
    case TColumnRole::PeriodValues:
        break;
    }
    return "values of a period";
}

// A header no table names is Ignored.
TColumnRole RecogniseColumn(std::string_view header)
{
    return FindNamed(ColumnNames, header).value_or(TColumnRole::Ignored);
}

namespace {

// The one form numbers take in messages and in written CSV.
std::string NumberText(double value) { return FormatRoundTrip(value); }

std::string Quoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    return quoted.append("\"").append(text).append("\"");
}

// One sheet's parse: the grid, where it is, and the observations found so far.
class TSheetParser {
public:
    // The grid and file name are held by reference and must outlive the parser. Parse appends to
    // header_, so each parser serves one Parse.
    TSheetParser(const TCellGrid& grid, const std::string& file, const std::vector<TColumnRole>* roles)
        : grid_(grid), file_(file), chosen_(roles)
    { }

    // False when the sheet is not an observation table (only with allowSkip).
    bool Parse(bool allowSkip, std::vector<TObservation>& out, TSheetLayout& layout)
    {
        layout.Sheet = grid_.Sheet;
        // The header row is the first row with any non-blank cell.
        std::size_t header = 0;
        while (header < grid_.Rows.size() && RowEmpty(grid_.Rows[header]))
            ++header;
        // A sheet with no content is marked skipped and gives false, even when allowSkip is off.
        if (header == grid_.Rows.size()) {
            layout.Skipped = true;
            return false;
        }
        headerRow_ = header;
        const std::vector<std::string>& names = grid_.Rows[header];
        for (const std::string& name : names)
            header_.emplace_back(Trim(name));
        // Trailing empty names are dropped, so "group;indicator;2019;;" has three header columns.
        while (!header_.empty() && header_.back().empty())
            header_.pop_back();
        layout.HeaderRow = static_cast<int>(header) + 1;
        layout.Header = header_;

        roles_.assign(header_.size(), TColumnRole::Ignored);
        // A chosen mapping replaces name recognition entirely. Columns beyond its length stay
        // Ignored, and entries beyond the header are not used.
        if (chosen_ != nullptr && !chosen_->empty()) {
            for (std::size_t c = 0; c < header_.size() && c < chosen_->size(); ++c)
                roles_[c] = (*chosen_)[c];
        } else {
            for (std::size_t c = 0; c < header_.size(); ++c)
                roles_[c] = RecogniseColumn(header_[c]);
        }
        bool anyNamed = false;
        for (const TColumnRole role : roles_)
            anyNamed = anyNamed || role != TColumnRole::Ignored;
        // A sheet with no known column is skipped only among several sheets. A single sheet goes
        // on so that CheckHeader can say what is missing.
        if (!anyNamed && allowSkip) {
            layout.Skipped = true;
            return false;
        }
        // With no value column the table is wide, and each Ignored column whose header parses as a
        // period takes values. For example, group, indicator, 2018, 2019-Q1 gives period columns C
        // and D.
        wide_ = std::find(roles_.begin(), roles_.end(), TColumnRole::Value) == roles_.end();
        if (wide_)
            for (std::size_t c = 0; c < header_.size(); ++c) {
                TObservedPeriod period;
                if (roles_[c] == TColumnRole::Ignored && ParseObservedPeriod(header_[c], period)) {
                    roles_[c] = TColumnRole::PeriodValues;
                    periods_[c] = period;
                }
            }
        // The header is refused before any data row is read.
        CheckHeader();
        layout.Wide = wide_;
        layout.Roles = roles_;

        for (std::size_t r = header + 1; r < grid_.Rows.size(); ++r) {
            const std::vector<std::string>& row = grid_.Rows[r];
            if (RowEmpty(row))
                continue;
            // A filled cell past the header's width is refused, naming the last header column.
            for (std::size_t c = header_.size(); c < row.size(); ++c)
                if (!Trim(row[c]).empty())
                    Fail(r, c,
                         "a value beyond the last column of the header row (" +
                             ColumnLetters(static_cast<int>(header_.size())) +
                             "): expected every column to have a name in row " + std::to_string(headerRow_ + 1));
            // A filled cell under an empty name inside the header's width is refused.
            for (std::size_t c = 0; c < header_.size() && c < row.size(); ++c)
                if (header_[c].empty() && !Trim(row[c]).empty())
                    Fail(r, c,
                         "a value in a column without a name: expected a name in row " +
                             std::to_string(headerRow_ + 1));
            if (wide_)
                WideRow(r, out);
            else
                LongRow(r, out);
        }
        return true;
    }

private:
    // A row of blanks, or with no cells at all, is empty.
    static bool RowEmpty(const std::vector<std::string>& row)
    {
        return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return Trim(cell).empty(); });
    }

    // firstRow: the row (from 1) an observation given again came first in.
    [[noreturn]] void Fail(std::size_t row, std::size_t column, const std::string& what, int firstRow = 0) const
    {
        // Row and column become 1-based. A cell on the header row gets no column name, since its
        // own text is the name.
        const std::string name = column < header_.size() && row != headerRow_ ? header_[column] : std::string();
        TObservationImportError error(file_, grid_.Sheet, static_cast<int>(row) + 1, static_cast<int>(column) + 1, name,
                                      what);
        error.SetFirstRow(firstRow);
        throw error;
    }

    [[noreturn]] void FailHeader(const std::string& what) const
    {
        // Column 0 leaves the column out of the message.
        throw TObservationImportError(file_, grid_.Sheet, static_cast<int>(headerRow_) + 1, 0, {}, what);
    }

    // The first column with that role, or -1 when there is none.
    int Column(TColumnRole role) const
    {
        const auto it = std::find(roles_.begin(), roles_.end(), role);
        return it == roles_.end() ? -1 : static_cast<int>(it - roles_.begin());
    }

    void CheckHeader() const
    {
        // Any role other than Ignored and PeriodValues may appear once; the error is raised at the
        // later column and names the first.
        for (std::size_t c = 0; c < roles_.size(); ++c)
            for (std::size_t d = 0; d < c; ++d)
                if (roles_[c] == roles_[d] && roles_[c] != TColumnRole::Ignored &&
                    roles_[c] != TColumnRole::PeriodValues)
                    Fail(headerRow_, c,
                         std::string("a second ") + ColumnRoleName(roles_[c]) + " column (the first is column " +
                             ColumnLetters(static_cast<int>(d) + 1) + "): expected each column once");
        const std::string expected =
            "expected the columns period (or start and end), group, indicator and value, one row per "
            "observation; or group and indicator followed by one column per period (2003, 2019-Q3, 2019-07)";
        // Both layouts need group and indicator. When both are missing, group is the one named.
        if (Column(TColumnRole::Group) < 0 || Column(TColumnRole::Indicator) < 0)
            FailHeader(std::string("no ") + (Column(TColumnRole::Group) < 0 ? "group" : "indicator") +
                       " column: " + expected);
        // A wide table needs at least one period column and may not have period, start, end, low
        // or high columns.
        if (wide_) {
            if (periods_.empty())
                FailHeader("no value column and no column named by a period: " + expected);
            for (const TColumnRole role :
                 {TColumnRole::Period, TColumnRole::Start, TColumnRole::End, TColumnRole::Low, TColumnRole::High})
                if (const int c = Column(role); c >= 0)
                    Fail(headerRow_, static_cast<std::size_t>(c),
                         std::string("a ") + ColumnRoleName(role) +
                             " column in a table with one column per period: expected a value column with it");
            return;
        }
        const bool period = Column(TColumnRole::Period) >= 0;
        const bool start = Column(TColumnRole::Start) >= 0, end = Column(TColumnRole::End) >= 0;
        // Start and end come as a pair. A period column may stand alongside them, and LongRow
        // chooses row by row.
        if (start != end)
            FailHeader(std::string("a ") + (start ? "start" : "end") + " column without an " +
                       (start ? "end" : "start") + " column: expected both");
        if (!period && !start)
            FailHeader("no period column and no start and end columns: " + expected);
        // Low and high are both present or both absent.
        if ((Column(TColumnRole::Low) >= 0) != (Column(TColumnRole::High) >= 0))
            FailHeader(std::string("a ") + (Column(TColumnRole::Low) >= 0 ? "low" : "high") +
                       " column without the other: expected both low and high, or neither");
    }

    // The trimmed cell as a view into the grid. A column of -1, or past this row's cells, reads as
    // empty.
    std::string_view Cell(std::size_t row, int column) const
    {
        const std::vector<std::string>& cells = grid_.Rows[row];
        return column >= 0 && static_cast<std::size_t>(column) < cells.size()
                   ? Trim(cells[static_cast<std::size_t>(column)])
                   : std::string_view();
    }

    // Reads the role's column and looks it up in table. An unknown or empty cell is refused with
    // the accepted words; Fail never returns.
    template <typename T, std::size_t N>
    T Named(std::size_t row, TColumnRole role, const std::array<TNamed<T>, N>& table, const char* what,
            const char* words) const
    {
        const int c = Column(role);
        const std::string_view text = Cell(row, c);
        if (const std::optional<T> value = FindNamed(table, text))
            return *value;
        Fail(row, static_cast<std::size_t>(c),
             (text.empty() ? std::string("empty") : Quoted(text)) + ": expected " + what + " (" + words + ")");
    }

    TObservedGroup Group(std::size_t row) const
    {
        return Named(row, TColumnRole::Group, GroupNames, "a group", "idu, non-idu or total; ПИН, прочие or всего");
    }

    TObservedIndicator Indicator(std::size_t row) const
    {
        return Named(row, TColumnRole::Indicator, IndicatorNames, "an indicator",
                     "registered, deaths, plhiv or on_art; зарегистрировано, умерло, ЛЖВ or на АРВТ");
    }

    // A single cell parsed as a year, quarter or month, or refused with what.
    TObservedPeriod Period(std::size_t row, int column, const char* what) const
    {
        const std::string_view text = Cell(row, column);
        TObservedPeriod period;
        if (!ParseObservedPeriod(text, period))
            Fail(row, static_cast<std::size_t>(column),
                 (text.empty() ? std::string("empty") : Quoted(text)) + ": expected " + what);
        return period;
    }

    // A value cell: false when empty and emptyIsNothing.
    bool Value(std::size_t row, int column, bool emptyIsNothing, TObservation& obs) const
    {
        // Checked in order: empty, a missing word, an upper-bound mark, then the number.
        const std::string_view text = Cell(row, column);
        const auto fail = [&](const std::string& why) {
            Fail(row, static_cast<std::size_t>(column),
                 Quoted(text) + why +
                     ": expected a number of people (12345 or 12 345,5), \"<N\" for a figure only known to be "
                     "below N, or \"н/д\" for a missing figure");
        };
        // In a wide row an empty cell is no observation; in a long row it is a missing figure.
        if (text.empty()) {
            if (emptyIsNothing)
                return false;
            obs.Kind = TObservedKind::Missing;
            return true;
        }
        if (IsMissingWord(text)) {
            obs.Kind = TObservedKind::Missing;
            return true;
        }
        std::string_view number = text;
        obs.Kind = TObservedKind::Number;
        // "<=" is tried before "<", so "<=5" loses its whole mark. "<5" becomes an upper bound of
        // 5, and a blank after the mark is trimmed by ParseCount.
        for (const std::string_view mark : {"<=", "\xE2\x89\xA4", "<"}) // "≤"
            if (number.substr(0, mark.size()) == mark) {
                obs.Kind = TObservedKind::UpperBound;
                number.remove_prefix(mark.size());
                break;
            }
        const std::optional<double> value = ParseCount(number);
        if (!value)
            fail("");
        // Any figure that parses below zero is refused.
        if (*value < 0)
            fail(" is below 0");
        obs.Value = *value;
        return true;
    }

    // An empty cell means no bound. Bounds take only plain numbers, without "<" or missing words.
    std::optional<double> Bound(std::size_t row, TColumnRole role) const
    {
        const int c = Column(role);
        const std::string_view text = Cell(row, c);
        if (text.empty())
            return std::nullopt;
        const std::optional<double> value = ParseCount(text);
        if (!value || *value < 0)
            Fail(row, static_cast<std::size_t>(c),
                 Quoted(text) + ": expected a number of people at or above 0, or nothing");
        return value;
    }

    // Keyed by first month, last month, group and indicator. The first row, from 1, is kept, and a
    // repeat is refused with it. For example, wide columns "2019" and "2019 г." both cover January
    // to December 2019 and clash.
    void Add(std::size_t row, int column, TObservation obs, std::vector<TObservation>& out)
    {
        obs.Sheet = grid_.Sheet;
        obs.Row = static_cast<int>(row) + 1;
        const auto key = std::make_tuple(obs.Period.First, obs.Period.Last, obs.Group, obs.Indicator);
        const auto [it, added] = seen_.emplace(key, obs.Row);
        if (!added)
            Fail(row, static_cast<std::size_t>(column),
                 std::string(ObservedIndicatorName(obs.Indicator)) + " of " + ObservedGroupName(obs.Group) + " for " +
                     ObservedPeriodLabel(obs.Period) + " a second time (first in row " + std::to_string(it->second) +
                     "): expected each period, group and indicator once",
                 it->second);
        out.push_back(std::move(obs));
    }

    void LongRow(std::size_t row, std::vector<TObservation>& out)
    {
        TObservation obs;
        const int periodColumn = Column(TColumnRole::Period);
        const int start = Column(TColumnRole::Start), end = Column(TColumnRole::End);
        const char* periodWords = "a year (2019), a quarter (2019-Q3) or a month (2019-07)";
        // The period column is used when there is no start/end pair, when its cell is filled, or
        // when both start and end are empty. Otherwise start and end make the period.
        if (periodColumn >= 0 &&
            (start < 0 || !Cell(row, periodColumn).empty() || (Cell(row, start).empty() && Cell(row, end).empty()))) {
            obs.Period = Period(row, periodColumn, periodWords);
        } else {
            // Start gives its first month and end its last. A start of "2019" and an end of "2020"
            // cover January 2019 to December 2020.
            const TObservedPeriod first = Period(row, start, "the first month of the period (2019-07)");
            const TObservedPeriod last = Period(row, end, "the last month of the period (2020-06)");
            // A period ending before it starts is refused at the end cell.
            if (last.Last < first.First)
                Fail(row, static_cast<std::size_t>(end),
                     "the period ends (" + CalendarMonthLabel(last.Last) + ") before it starts (" +
                         CalendarMonthLabel(first.First) + "): expected an end at or after the start");
            obs.Period = {first.First, last.Last};
        }
        // Group, then indicator, then value: the first bad cell in that order is the one reported.
        obs.Group = Group(row);
        obs.Indicator = Indicator(row);
        const int valueColumn = Column(TColumnRole::Value);
        // The result needs no check: an empty long cell is always a missing figure.
        Value(row, valueColumn, false, obs);
        // CheckHeader guarantees that high exists whenever low does.
        if (Column(TColumnRole::Low) >= 0) {
            obs.Low = Bound(row, TColumnRole::Low);
            obs.High = Bound(row, TColumnRole::High);
            const int low = Column(TColumnRole::Low), high = Column(TColumnRole::High);
            // Only one of the two filled is refused at the empty one.
            if (obs.Low.has_value() != obs.High.has_value())
                Fail(row, static_cast<std::size_t>(obs.Low ? high : low),
                     "empty: expected both low and high, or neither");
            if (obs.Low) {
                // A range goes only with a plain number, not with a missing figure or "<N".
                if (obs.Kind != TObservedKind::Number)
                    Fail(row, static_cast<std::size_t>(low),
                         "a range given for a value that is not a number: expected low and high only with a number");
                // High must be strictly above low, and the value within them inclusive: 10 with
                // low 8 and high 12 passes.
                if (!(*obs.Low < *obs.High))
                    Fail(row, static_cast<std::size_t>(high),
                         NumberText(*obs.High) + " is not above low " + NumberText(*obs.Low) +
                             ": expected high above low");
                if (obs.Value < *obs.Low || obs.Value > *obs.High)
                    Fail(row, static_cast<std::size_t>(valueColumn),
                         NumberText(obs.Value) + " is outside low " + NumberText(*obs.Low) + " to high " +
                             NumberText(*obs.High) + ": expected a value within its range");
            }
        }
        if (const int source = Column(TColumnRole::Source); source >= 0)
            obs.Source = std::string(Cell(row, source));
        // A duplicate is reported at the value column.
        Add(row, valueColumn, std::move(obs), out);
    }

    // Group, indicator and source are read once per row and copied to each period. A bad group is
    // refused even on a row whose period cells are all empty.
    void WideRow(std::size_t row, std::vector<TObservation>& out)
    {
        TObservation base;
        base.Group = Group(row);
        base.Indicator = Indicator(row);
        if (const int source = Column(TColumnRole::Source); source >= 0)
            base.Source = std::string(Cell(row, source));
        // Period columns are visited left to right, in the map's key order; empty cells add
        // nothing.
        for (const auto& [column, period] : periods_) {
            TObservation obs = base;
            obs.Period = period;
            if (Value(row, static_cast<int>(column), true, obs))
                Add(row, static_cast<int>(column), std::move(obs), out);
        }
    }

    const TCellGrid& grid_;
    const std::string& file_;
    const std::vector<TColumnRole>* chosen_;
    std::size_t headerRow_ = 0;
    std::vector<std::string> header_;
    std::vector<TColumnRole> roles_;
    bool wide_ = false;
    // Filled only in the wide layout, by the header's period columns.
    std::map<std::size_t, TObservedPeriod> periods_; // wide: column -> its period
    // Per sheet. ParseObservationGrids repeats this check across sheets.
    std::map<std::tuple<int, int, TObservedGroup, TObservedIndicator>, int> seen_;
};

} // namespace

TObservationImport ParseObservationGrids(const std::vector<TCellGrid>& grids, const std::string& fileName,
                                         const TColumnMapping& mapping)
{
    TObservationImport result;
    // The same observation on two sheets is refused as on one: key -> (sheet, row).
    std::map<std::tuple<int, int, TObservedGroup, TObservedIndicator>, std::pair<std::string, int>> seen;
    for (std::size_t g = 0; g < grids.size(); ++g) {
        // Roles are chosen by grid index; a grid beyond the mapping is recognised by its headers.
        const std::vector<TColumnRole>* roles = g < mapping.Roles.size() ? &mapping.Roles[g] : nullptr;
        TSheetParser parser(grids[g], fileName, roles);
        TSheetLayout layout;
        const std::size_t before = result.Observations.size();
        // Sheets may be skipped only in a file of several. The return value is not needed, since
        // layout.Skipped records it.
        parser.Parse(grids.size() > 1, result.Observations, layout);
        result.Sheets.push_back(std::move(layout));
        // Only this sheet's new observations are checked. Repeats within it were already refused
        // by the parser, so a clash here is with an earlier sheet.
        for (std::size_t i = before; i < result.Observations.size(); ++i) {
            const TObservation& obs = result.Observations[i];
            const auto key = std::make_tuple(obs.Period.First, obs.Period.Last, obs.Group, obs.Indicator);
            if (const auto [it, added] = seen.emplace(key, std::pair{obs.Sheet, obs.Row}); !added)
                throw TObservationImportError(fileName, obs.Sheet, obs.Row, 0, {},
                                              std::string(ObservedIndicatorName(obs.Indicator)) + " of " +
                                                  ObservedGroupName(obs.Group) + " for " +
                                                  ObservedPeriodLabel(obs.Period) + " again (first on sheet \"" +
                                                  it->second.first + "\", row " + std::to_string(it->second.second) +
                                                  "): expected each period, group and indicator once");
        }
    }
    // The reason depends on whether any sheet was a table. A header whose rows are all empty gives
    // "no observation"; a file of blank sheets gives "no table".
    if (result.Observations.empty()) {
        const bool anyTable =
            std::any_of(result.Sheets.begin(), result.Sheets.end(), [](const TSheetLayout& s) { return !s.Skipped; });
        throw TObservationImportError(fileName, {}, 0, 0, {},
                                      anyTable ? "no observation: expected at least one row with a value"
                                               : "no table of observations: expected a header row with the columns "
                                                 "period, group, indicator and value, or group, indicator and one "
                                                 "column per period");
    }
    return result;
}

TObservationImport ReadObservationsCsv(std::string_view bytes, const std::string& fileName,
                                       const TColumnMapping& mapping)
{
    // A CSV file is one unnamed grid, so it is never skipped.
    return ParseObservationGrids({ReadCsvCells(bytes, fileName)}, fileName, mapping);
}

namespace {

// Quoted when the text holds a comma, quote, CR, LF or semicolon, with each quote doubled: a"b
// becomes "a""b". Semicolons are quoted too, since a reader may choose ';' as the delimiter.
std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n;") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

} // namespace

// Each name is in ColumnNames, so a written file's header is recognised when it is read back.
const std::array<const char*, ObservationColumnCount> ObservationColumns = {
    "period", "start", "end", "group", "indicator", "value", "low", "high", "source",
};

// One text per column of ObservationColumns, empty where the observation has nothing.
std::array<std::string, ObservationColumnCount> ObservationCells(const TObservation& obs)
{
    std::array<std::string, ObservationColumnCount> cells;
    const std::string label = ObservedPeriodLabel(obs.Period);
    // A label containing ".." is written as start and end months instead of one period.
    if (label.find("..") == std::string::npos) {
        cells[0] = label;
    } else {
        cells[1] = CalendarMonthLabel(obs.Period.First);
        cells[2] = CalendarMonthLabel(obs.Period.Last);
    }
    cells[3] = ObservedGroupName(obs.Group);
    cells[4] = ObservedIndicatorName(obs.Indicator);
    switch (obs.Kind) {
    case TObservedKind::Number:
        cells[5] = NumberText(obs.Value);
        break;
    case TObservedKind::UpperBound:
        // Written as "<N", which Value reads back as an upper bound.
        cells[5].append("<").append(NumberText(obs.Value));
        break;
    case TObservedKind::Missing:
        // A word IsMissingWord reads back as missing.
        cells[5] = "н/д";
        break;
    }
    if (obs.Low)
        cells[6] = NumberText(*obs.Low);
    if (obs.High)
        cells[7] = NumberText(*obs.High);
    cells[8] = obs.Source;
    return cells;
}

// The header comes first, then one line per observation, comma-separated and ended by '\n'. With
// no observations only the header is written. The header's commas make ReadCsvCells choose ',' on
// reading.
std::string WriteObservationsCsv(const std::vector<TObservation>& observations)
{
    std::string out;
    const auto line = [&out](const auto& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c)
            out.append(c != 0 ? "," : "").append(CsvCell(cells[c]));
        out.push_back('\n');
    };
    line(ObservationColumns);
    for (const TObservation& obs : observations)
        line(ObservationCells(obs));
    return out;
}
