/*
 * Turns comparison rows into an .xlsx workbook through libxlsxwriter and returns its bytes.
 * ComparisonWorkbook hands MakeWorkbook a fill callback that writes a Summary sheet, then CEA and
 * PSA sheets when their data is given, then one sheet per scenario. MakeWorkbook has the library
 * write into a TWorkbookScratch file and reads the finished file back. Every sheet writer goes
 * through one TWriter, which shares the bold header format and keeps the first library error, so a
 * failed cell does not stop the rest but still fails the whole workbook. The workbook runs in
 * constant-memory mode, so each writer fills its sheet row by row from the top.
 */
#include "scenario/workbook.h"
#include "model/parameters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "model/files.h"
#include "model/xmltext.h"

namespace {

// Where the library assembles the workbook. Preferably a file in memory that
// has no name in any folder (it goes with the process, even one killed);
// otherwise a scratch file in the temporary folder named as the atomic
// writer's, which a later run recognises and removes if a kill left it.
class TWorkbookScratch {
public:
    // Tries an anonymous memory file first and keeps it only if its /proc/self/fd entry exists,
    // because the library is handed a path, not a descriptor; otherwise it uses a named file in
    // folder, after clearing leftovers of earlier runs.
    explicit TWorkbookScratch(const std::filesystem::path& folder)
    {
        fd_ = ::memfd_create("velmora-workbook", MFD_CLOEXEC);
        std::error_code code;
        if (fd_ >= 0 && std::filesystem::exists("/proc/self/fd/" + std::to_string(fd_), code)) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            return;
        }
        // Reached when memfd_create failed or its /proc path cannot be seen; fd_ is reset so the
        // destructor closes nothing.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        RemoveStaleScratchFiles(folder);
        path_ = folder / ScratchFileName("workbook.xlsx");
        named_ = true;
    }
    // Closes the memory file, which frees its content, or deletes the named file; a failed removal
    // is ignored through the error_code, so destruction never throws.
    ~TWorkbookScratch()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (named_) {
            std::error_code code;
            std::filesystem::remove(path_, code);
        }
    }
    // Copying is forbidden because two owners would close the same descriptor or delete the same
    // file twice.
    TWorkbookScratch(const TWorkbookScratch&) = delete;
    TWorkbookScratch& operator=(const TWorkbookScratch&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The whole content once the library has closed it; false with error set.
    bool Read(std::string& bytes, std::string& error) const
    {
        // Reads through the path, not fd_, so it must run after workbook_close has written the
        // file. It succeeds when the stream is still good or stopped only at end of file and at
        // least one byte came back; an empty file counts as a failure.
        std::ifstream file(path_, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if ((static_cast<bool>(file) || file.eof()) && !bytes.empty())
            return true;
        error = "the workbook could not be read back from " + path_.string();
        return false;
    }

private:
    // Descriptor of the memory file, or -1 when none is open.
    int fd_ = -1;
    std::filesystem::path path_;
    // True only for the named fallback, the one case in which the destructor deletes path_.
    bool named_ = false;
};

// Number formats by unit: whole people, two decimals for percentages, three
// for amounts in trillions and millions.
const char* UnitFormat(const std::string& unit)
{
    // Units are matched by exact text, so a unit spelled differently falls through to three
    // decimals; for example 1234567 people shows as 1,234,567, and 2.5 in an unlisted unit shows
    // as 2.500.
    if (unit == "people")
        return "#,##0";
    if (unit == "% of GDP" || unit == "GDP index months" || unit == "percentage points of GDP" ||
        unit == "roubles per rouble")
        return "#,##0.00";
    // Money per DALY and discounted years are shown whole, like people.
    if (unit == "roubles per DALY" || unit == "discounted years")
        return "#,##0";
    return "#,##0.000";
}

// Bundles the workbook, the shared header format and the first error met, so sheet writers need
// not test the result of each call.
struct TWriter {
    lxw_workbook* Book = nullptr;
    lxw_format* Header = nullptr;
    lxw_error Error = LXW_NO_ERROR;

    // Keeps only the first error; a later error or success never overwrites it, and
    // ComparisonWorkbook returns it once all sheets are written.
    void Check(lxw_error e)
    {
        if (Error == LXW_NO_ERROR)
            Error = e;
    }
    void Text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* f = nullptr)
    {
        // Every text goes through XmlSafeText first, so characters XML cannot hold never reach the
        // library.
        Check(worksheet_write_string(sheet, row, col, XmlSafeText(text).c_str(), f));
    }
    void Number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value, lxw_format* f = nullptr)
    {
        Check(worksheet_write_number(sheet, row, col, value, f));
    }
};

void WriteSummarySheet(TWriter& w, const std::vector<TComparisonRow>& rows, std::optional<std::size_t> index,
                       const TComparisonRow* reference, const TComparisonSource* source)
{
    lxw_worksheet* sheet = workbook_add_worksheet(w.Book, "Summary");
    // Reference columns are added only when a completed reference row exists; SummaryColumns must
    // hold at least SummaryColumnCount + ReferenceColumnCount entries for the loops below to stay
    // in range.
    const std::size_t columns = SummaryColumnCount + (reference ? ReferenceColumnCount : 0);
    std::vector<lxw_format*> formats;
    w.Text(sheet, 0, 0, "Scenario", w.Header);
    for (std::size_t c = 0; c < columns; ++c) {
        const TSummaryColumnInfo& info = SummaryColumns[c];
        w.Text(sheet, 0, static_cast<lxw_col_t>(c + 1), std::string(info.Title) + " (" + info.Unit + ')', w.Header);
        // One format per column, added once and reused for every row, with the number pattern its
        // unit picks.
        lxw_format* format = workbook_add_format(w.Book);
        format_set_num_format(format, UnitFormat(info.Unit));
        formats.push_back(format);
    }
    // The error column comes right after the last value column: with 10 value columns in columns 1
    // to 10, it is column 11, column 0 holding the scenario name.
    const auto errorColumn = static_cast<lxw_col_t>(columns + 1);
    w.Text(sheet, 0, errorColumn, "Error", w.Header);
    // Freezing below row 0 keeps the header row in view when scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 0, 28, nullptr);
    worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns), 20, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TComparisonRow& row = rows[r];
        const auto line = static_cast<lxw_row_t>(r + 1);
        w.Text(sheet, line, 0, row.Name);
        // A failed row gets its name and its error message, no values.
        if (!row.Ok()) {
            w.Text(sheet, line, errorColumn, row.Error);
            continue;
        }
        // SummaryValue may return nothing, which leaves the cell empty; the reference summary is
        // passed so the reference columns can be derived from it.
        for (std::size_t c = 0; c < columns; ++c)
            if (const auto value =
                    SummaryValue(SummaryColumns[c].Column, row.Summary, reference ? &reference->Summary : nullptr))
                w.Number(sheet, line, static_cast<lxw_col_t>(c + 1), *value, formats[c]);
    }
    if (!source)
        return;
    // What the table was made against, one fact a line after an empty one.
    auto line = static_cast<lxw_row_t>(rows.size() + 2);
    // The reference index is passed on only when its row completed, matching whether the reference
    // columns are shown above.
    for (const auto& [title, text] : ComparisonSourceFacts(rows, reference ? index : std::nullopt, *source)) {
        w.Text(sheet, line, 0, title, w.Header);
        w.Text(sheet, line++, 1, text);
    }
}

// Adds a new format to the workbook on every call, so callers make one per column, not one per
// cell.
lxw_format* NumberFormat(TWriter& w, const char* unit)
{
    lxw_format* format = workbook_add_format(w.Book);
    format_set_num_format(format, UnitFormat(unit));
    return format;
}

std::string TitleWithUnit(const TCeaColumnInfo& info)
{
    // An empty unit gives the bare title rather than the title with empty brackets.
    return info.Unit[0] == 0 ? std::string(info.Title) : std::string(info.Title) + " (" + info.Unit + ')';
}

void WriteCeaSheet(TWriter& w, const std::vector<TComparisonRow>& rows, const TCeaTable& table)
{
    lxw_worksheet* sheet = workbook_add_worksheet(w.Book, "CEA");
    // CeaColumnsShown decides how many leading entries of CeaColumns this table uses.
    const std::size_t columns = CeaColumnsShown(table);
    std::vector<lxw_format*> formats;
    w.Text(sheet, 0, 0, "Scenario", w.Header);
    for (std::size_t c = 0; c < columns; ++c) {
        w.Text(sheet, 0, static_cast<lxw_col_t>(c + 1), TitleWithUnit(CeaColumns[c]), w.Header);
        formats.push_back(NumberFormat(w, CeaColumns[c].Unit));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 0, 28, nullptr);
    worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns), 20, nullptr);
    // Stops at the shorter of rows and table outcomes, pairing them by position; a failed row
    // keeps only its name.
    for (std::size_t r = 0; r < rows.size() && r < table.Outcomes.size(); ++r) {
        const auto line = static_cast<lxw_row_t>(r + 1);
        w.Text(sheet, line, 0, rows[r].Name);
        if (!rows[r].Ok())
            continue;
        for (std::size_t c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c + 1);
            // Some columns hold text from CeaText, the rest numbers from CeaValue, which may be
            // empty and then leaves the cell blank.
            if (CeaTextColumn(CeaColumns[c].Column))
                w.Text(sheet, line, col, CeaText(CeaColumns[c].Column, table, r, false));
            else if (const auto value = CeaValue(CeaColumns[c].Column, table, r))
                w.Number(sheet, line, col, *value, formats[c]);
        }
    }
}

void WritePsaSheet(TWriter& w, const std::vector<TComparisonRow>& rows, const TPsaDraws& psa)
{
    lxw_worksheet* sheet = workbook_add_worksheet(w.Book, "PSA");
    // Columns are fixed: draw, scenario, then four outcome values in columns 2 to 5; the varied
    // parameters follow from column 6 in the order of psa.Parameters.
    const char* const heads[] = {"Draw",
                                 "Scenario",
                                 "Programme cost (discounted billion roubles)",
                                 "DALYs (discounted years)",
                                 "Deaths (people)",
                                 "GDP present value (billion roubles)"};
    lxw_col_t col = 0;
    for (const char* head : heads)
        w.Text(sheet, 0, col++, head, w.Header);
    for (const std::string& parameter : psa.Parameters)
        w.Text(sheet, 0, col++, parameter, w.Header);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 1, 1, 28, nullptr);
    worksheet_set_column(sheet, 2, col, 16, nullptr);
    lxw_row_t line = 1;
    const std::size_t ranges = psa.Parameters.size();
    // One sheet row per draw and scenario, draws outermost; with 3 scenarios, draw 2 and scenario
    // 1 read Outcomes[7], and the parameter values of draw 2 start at Values[2 × ranges].
    for (std::size_t k = 0; k < psa.Draws.size(); ++k) {
        for (std::size_t s = 0; s < psa.Scenarios; ++s, ++line) {
            const THealthOutcomes& o = psa.Outcomes[k * psa.Scenarios + s];
            w.Number(sheet, line, 0, static_cast<double>(psa.Draws[k]));
            // When there are more PSA scenarios than comparison rows, the extra ones are named by
            // their 1-based number.
            w.Text(sheet, line, 1, s < rows.size() ? rows[s].Name : std::to_string(s + 1));
            const double values[] = {o.ProgrammeCost, o.Dalys, o.Deaths, o.GdpPresentValue};
            for (std::size_t v = 0; v < std::size(values); ++v)
                w.Number(sheet, line, static_cast<lxw_col_t>(2 + v), values[v]);
            for (std::size_t r = 0; r < ranges; ++r)
                w.Number(sheet, line, static_cast<lxw_col_t>(6 + r), psa.Values[k * ranges + r]);
        }
    }
}

// Parameters in columns A and B, the monthly series from column D, row by row
// (the constant-memory mode writes rows in order). A parameter on a path
// says so in column B; its knots follow the parameters (name and month, value,
// shape), and its monthly values stand in a column after the series.
void WriteScenarioSheet(TWriter& w, std::size_t number, const TComparisonRow& row, const TResultsPeriod& period,
                        const TComparisonSource* source)
{
    // The sheet name comes from WorkbookSheetName, built from the 1-based number and the scenario
    // name.
    lxw_worksheet* sheet = workbook_add_worksheet(w.Book, WorkbookSheetName(number, row.Name).c_str());
    constexpr lxw_col_t SeriesColumn = 3;
    const std::vector<TParamPathEntry>& paths = row.Params.Paths.Entries();
    // Path columns follow directly after the series fields, which start one column to the right of
    // the Month column.
    const auto pathColumn = static_cast<lxw_col_t>(SeriesColumn + 1 + RunSeriesFields.size());
    w.Text(sheet, 0, 0, "Parameter", w.Header);
    w.Text(sheet, 0, 1, "Value", w.Header);
    w.Text(sheet, 0, SeriesColumn, "Month", w.Header);
    for (std::size_t f = 0; f < RunSeriesFields.size(); ++f)
        w.Text(sheet, 0, static_cast<lxw_col_t>(SeriesColumn + 1 + f),
               std::string(RunSeriesFields[f].Name) + " (" + RunSeriesFields[f].Unit + ')', w.Header);
    for (std::size_t p = 0; p < paths.size(); ++p)
        w.Text(sheet, 0, static_cast<lxw_col_t>(pathColumn + p),
               std::string(FindParameter(paths[p].Member)->Name) + " (path)", w.Header);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 0, 24, nullptr);
    worksheet_set_column(sheet, SeriesColumn + 1,
                         static_cast<lxw_col_t>(SeriesColumn + RunSeriesFields.size() + paths.size()), 14, nullptr);
    // A failed row writes no months, only its block of parameters.
    const std::int32_t months = row.Ok() ? period.MonthCount : 0;
    // The period, when it is stated, one line after the parameters; the knots
    // of the paths one line after that, under a heading.
    const std::size_t periodLine = ScenarioParameters.size() + 1;
    const std::size_t knotsHeading = (source ? periodLine + 1 : ScenarioParameters.size()) + 1;
    std::vector<std::pair<std::size_t, std::size_t>> knots; // (path, knot) by line after the heading
    for (std::size_t p = 0; p < paths.size(); ++p)
        for (std::size_t k = 0; k < paths[p].Path.Knots.size(); ++k)
            knots.emplace_back(p, k);
    // Continuing the example, two knots make the left block 23 lines long; the loop runs to the
    // larger of that and the month count, so both blocks get all their rows.
    const std::size_t parameterLines =
        knots.empty() ? (source ? periodLine + 1 : ScenarioParameters.size()) : knotsHeading + 1 + knots.size();
    const std::size_t lines = std::max<std::size_t>(parameterLines, static_cast<std::size_t>(months));
    // Each path's months, worked out once.
    const std::int32_t first = CalendarMonth(period.StartYear, period.StartMonth);
    std::vector<std::vector<double>> pathValues(paths.size());
    for (std::size_t p = 0; p < paths.size(); ++p) {
        // Each path gets a vector of months entries, empty when months is 0, and it is filled only
        // when there are months to expand.
        pathValues[p].resize(static_cast<std::size_t>(std::max(months, 0)));
        if (months > 0)
            ExpandPath(paths[p].Path, first, months, pathValues[p].data());
    }
    // Each pass writes every cell of one sheet row, left block and series together, because
    // constant-memory mode takes rows only in order.
    for (std::size_t i = 0; i < lines; ++i) {
        const auto line = static_cast<lxw_row_t>(i + 1);
        if (i < ScenarioParameters.size()) {
            w.Text(sheet, line, 0, ScenarioParameters[i].Name);
            // A parameter that follows a path shows the word path instead of a constant value.
            if (row.Params.Paths.Find(ScenarioParameters[i].Member))
                w.Text(sheet, line, 1, "path");
            else
                w.Number(sheet, line, 1, row.Params.*ScenarioParameters[i].Member);
        } else if (source && i == periodLine) {
            w.Text(sheet, line, 0, "Period", w.Header);
            w.Text(sheet, line, 1, source->Period);
        } else if (!knots.empty() && i == knotsHeading) {
            w.Text(sheet, line, 0, "Path knot", w.Header);
            w.Text(sheet, line, 1, "Value", w.Header);
            w.Text(sheet, line, 2, "Shape", w.Header);
        } else if (i > knotsHeading && i - knotsHeading - 1 < knots.size()) {
            const auto [p, k] = knots[i - knotsHeading - 1];
            const TPathKnot& knot = paths[p].Path.Knots[k];
            char month[16];
            // The knot's month is written as year and month, for example 2003-01.
            std::snprintf(month, sizeof month, "%04d-%02d", static_cast<int>(CalendarYearOf(knot.Month)),
                          static_cast<int>(CalendarMonthOf(knot.Month)));
            w.Text(sheet, line, 0, std::string(FindParameter(paths[p].Member)->Name) + " " + month);
            w.Number(sheet, line, 1, knot.Value);
            w.Text(sheet, line, 2, PathShapeName(knot.Shape));
        }
        // Lines past the last month carry only the left block.
        if (i >= static_cast<std::size_t>(months))
            continue;
        const auto t = static_cast<std::int32_t>(i);
        w.Text(sheet, line, SeriesColumn, PeriodMonthLabel(period, t));
        for (std::size_t f = 0; f < RunSeriesFields.size(); ++f) {
            const TSeries& series = row.Results.*RunSeriesFields[f].Member;
            // Fields with history keep HistoryMonths earlier months in front, so forecast month t
            // sits at index t + HistoryMonths; an index past the end of the series leaves the cell
            // empty.
            const std::uint32_t index =
                static_cast<std::uint32_t>(t) + (RunSeriesFields[f].WithHistory ? HistoryMonths : 0);
            if (index < series.Length())
                w.Number(sheet, line, static_cast<lxw_col_t>(SeriesColumn + 1 + f), series[index]);
        }
        for (std::size_t p = 0; p < paths.size(); ++p)
            w.Number(sheet, line, static_cast<lxw_col_t>(pathColumn + p), pathValues[p][i]);
    }
}

} // namespace

// The "number " prefix counts toward the 31-character limit; number 3 and name a/b give "3 a_b".
// Because it starts with digits, the name never begins with an apostrophe.
std::string WorkbookSheetName(std::size_t number, const std::string& given)
{
    std::string sheet = std::to_string(number) + ' ';
    std::size_t characters = sheet.size();
    const std::string name = XmlSafeText(given);
    // Stops adding once 31 characters are reached; a sequence cut short by the end of the string
    // is taken as it stands.
    for (std::size_t i = 0; i < name.size() && characters < 31;) {
        // Whole UTF-8 sequences, counted as one character each.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string piece = name.substr(i, length);
        // Only single-byte pieces can be a forbidden character, so bytes of multi-byte characters
        // pass untouched.
        if (piece.size() == 1 && std::string("[]:*?/\\").find(piece[0]) != std::string::npos)
            piece = "_";
        if (piece.size() == 1 && static_cast<unsigned char>(piece[0]) < 0x20) { // a tab or a line break
            // A dropped control character does not count toward the limit.
            i += length;
            continue;
        }
        sheet += piece;
        ++characters;
        i += length;
    }
    // A name cut at 31 characters can end in an apostrophe or a space, so these are stripped from
    // the end.
    while (!sheet.empty() && (sheet.back() == '\'' || sheet.back() == ' '))
        sheet.pop_back();
    return sheet;
}

bool MakeWorkbook(const std::function<int(lxw_workbook*)>& fill, std::string& bytes, std::string& error)
{
    std::error_code code;
    // The temporary folder serves both for the fallback scratch file and as the library's own
    // tmpdir.
    const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
    if (code) {
        error = "no folder for scratch files: " + code.message();
        return false;
    }
    // Constructed before the book and destroyed after the bytes are read, so the file outlives the
    // library's use of it.
    const TWorkbookScratch scratch(folder);
    std::string folderText = folder.string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // tmpdir points into folderText, which stays alive until the function returns, after
    // workbook_close.
    options.tmpdir = folderText.data();

    lxw_workbook* book = workbook_new_opt(scratch.Path().string().c_str(), &options);
    if (!book) {
        error = "the workbook cannot be started in " + folderText;
        return false;
    }
    // workbook_close runs even when fill reported an error, so the library always releases the
    // book; the fill error is the one reported, since it came first.
    const auto filled = static_cast<lxw_error>(fill(book));
    const lxw_error closed = workbook_close(book);
    if (filled != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        error = lxw_strerror(filled != LXW_NO_ERROR ? filled : closed);
        return false;
    }
    // The file is complete only after workbook_close, so it is read back last.
    return scratch.Read(bytes, error);
}

bool ComparisonWorkbook(const std::vector<TComparisonRow>& rows, std::optional<std::size_t> reference,
                        const TResultsPeriod& period, std::string& bytes, std::string& error,
                        const TComparisonSource* source, const TWorkbookCea& cea)
{
    return MakeWorkbook(
        [&](lxw_workbook* book) {
            TWriter w;
            w.Book = book;
            // One bold, wrapped header format shared by every sheet.
            w.Header = workbook_add_format(w.Book);
            format_set_bold(w.Header);
            format_set_text_wrap(w.Header);
            // The reference row is used only when the index is in range and that run completed;
            // otherwise the Summary has no reference columns.
            const TComparisonRow* referenceRow =
                reference && *reference < rows.size() && rows[*reference].Ok() ? &rows[*reference] : nullptr;
            WriteSummarySheet(w, rows, reference, referenceRow, source);
            if (cea.Table)
                WriteCeaSheet(w, rows, *cea.Table);
            if (cea.Psa)
                WritePsaSheet(w, rows, *cea.Psa);
            // Scenario sheets are numbered from 1 in row order, which keeps their names distinct
            // even when scenario names are equal.
            for (std::size_t i = 0; i < rows.size(); ++i)
                WriteScenarioSheet(w, i + 1, rows[i], period, source);
            // The first library error from any sheet, or LXW_NO_ERROR, becomes the result of fill.
            return static_cast<int>(w.Error);
        },
        bytes, error);
}
