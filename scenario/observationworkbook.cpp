/*
 * Turns observations into .xlsx bytes with libxlsxwriter through MakeWorkbook, along one path:
 * Write adds a bold header format, puts the observations on one sheet or on numbered sheets of
 * rowsPerSheet rows each, and can append the instructions sheet. The result of every cell write
 * goes through TSheetWriter::Check, which keeps the first failure, and that code is what the
 * callback returns. ObservationsWorkbook and ObservationTemplateWorkbook are thin calls of Write.
 */
#include "scenario/observationworkbook.h"

#include <algorithm>
#include <span>
#include <xlsxwriter.h>

#include "model/xmltext.h"
#include "scenario/observationimport.h"
#include "scenario/workbook.h"

namespace {

// The instructions sheet, one line per row.
const char* const Instructions[] = {
    "Как заполнить лист «Наблюдения»",
    "",
    "Одна строка — одно наблюдение. Первая строка листа — названия столбцов; их можно писать по-русски "
    "(период, группа, показатель, значение, нижняя граница, верхняя граница, источник).",
    "period: год (2019), квартал (2019-Q3) или месяц (2019-07). Для другого срока оставьте period пустым и "
    "заполните start и end — месяцы начала и конца периода (2019-07 и 2020-06).",
    "group: idu — потребители инъекционных наркотиков, non-idu — остальные, total — всё население "
    "(можно писать ПИН, прочие, всего).",
    "indicator: registered — впервые зарегистрированные случаи за период; deaths — умершие от ВИЧ за период; "
    "plhiv — число живущих с ВИЧ на конец периода; on_art — число получающих АРВ-терапию на конец периода.",
    "value: число людей. «<100» — известно только, что меньше 100; «н/д» — данных нет.",
    "low и high: нижняя и верхняя граница оценки (обе или ни одной); при подгонке они задают разброс.",
    "source: откуда взята цифра (необязательно).",
    "",
    "Можно и иначе: столбцы group и indicator, а за ними по столбцу на каждый год (2003, 2004, ...).",
};

// State shared by the sheets of one workbook: the book, the bold format of header and title cells,
// and the first error a checked write returned.
struct TSheetWriter {
    lxw_workbook* Book;
    lxw_format* Header = nullptr;
    lxw_error Error = LXW_NO_ERROR;

    void Check(lxw_error e)
    {
        // Only the first failure is kept, so a later success cannot hide an earlier failure.
        if (Error == LXW_NO_ERROR)
            Error = e;
    }
};

void WriteObservationSheet(TSheetWriter& w, const std::string& name, std::span<const TObservation> observations)
{
    // Row 0 is the bold header, frozen in place; observation r goes on row r + 1.
    lxw_worksheet* sheet = workbook_add_worksheet(w.Book, name.c_str());
    for (std::size_t c = 0; c < ObservationColumnCount; ++c)
        w.Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), ObservationColumns[c], w.Header));
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 4, 12, nullptr);
    worksheet_set_column(sheet, 5, 7, 14, nullptr);
    worksheet_set_column(sheet, 8, 8, 30, nullptr);
    for (std::size_t r = 0; r < observations.size(); ++r) {
        const TObservation& obs = observations[r];
        const std::array<std::string, ObservationColumnCount> cells = ObservationCells(obs);
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < ObservationColumnCount; ++c) {
            // An empty cell is left unwritten, so a missing start, end, low, high or source stays
            // blank in the sheet.
            if (cells[c].empty())
                continue;
            // Indexes follow ObservationColumns: 5 is value, 6 low, 7 high. A value that is not a
            // plain number, such as an upper bound or a missing figure, falls through to its text.
            const auto column = static_cast<lxw_col_t>(c);
            // Value, low and high as numbers where they are numbers.
            if (c == 5 && obs.Kind == TObservedKind::Number)
                w.Check(worksheet_write_number(sheet, row, column, obs.Value, nullptr));
            else if (c == 6 || c == 7)
                w.Check(worksheet_write_number(sheet, row, column, c == 6 ? *obs.Low : *obs.High, nullptr));
            else
                w.Check(worksheet_write_string(sheet, row, column, XmlSafeText(cells[c]).c_str(),
                                               nullptr)); // a source's text may hold anything
        }
    }
}

bool Write(const std::vector<TObservation>& observations, bool instructions, std::size_t rowsPerSheet,
           std::string& bytes, std::string& error)
{
    return MakeWorkbook(
        [&](lxw_workbook* book) {
            TSheetWriter w{book};
            w.Header = workbook_add_format(book);
            format_set_bold(w.Header);
            // Example: 250 observations at 100 a sheet give sheets numbered 1 to 3 with 100, 100
            // and 50 rows, the last subspan cut by the min.
            if (rowsPerSheet == 0) {
                WriteObservationSheet(w, ObservationSheetName, observations);
            } else {
                const std::span<const TObservation> all(observations);
                for (std::size_t first = 0, n = 1; first < all.size(); first += rowsPerSheet, ++n)
                    WriteObservationSheet(w, std::string(ObservationSheetName) + " " + std::to_string(n),
                                          all.subspan(first, std::min(rowsPerSheet, all.size() - first)));
            }
            if (instructions) {
                lxw_worksheet* sheet = workbook_add_worksheet(book, InstructionSheetName);
                worksheet_set_column(sheet, 0, 0, 120, nullptr);
                lxw_row_t row = 0;
                for (const char* line : Instructions) {
                    // An empty line writes no cell but still advances row, so it leaves a blank
                    // row. The first line, the title, is bold.
                    if (*line != '\0')
                        w.Check(worksheet_write_string(sheet, row, 0, line, row == 0 ? w.Header : nullptr));
                    ++row;
                }
            }
            return static_cast<int>(w.Error);
        },
        bytes, error);
}

} // namespace

bool ObservationsWorkbook(const std::vector<TObservation>& observations, std::string& bytes, std::string& error,
                          std::size_t rowsPerSheet)
{
    return Write(observations, false, rowsPerSheet, bytes, error);
}

std::vector<TObservation> TemplateObservations()
{
    const auto row = [](TObservedPeriod period, TObservedGroup group, TObservedIndicator indicator, double value) {
        TObservation obs;
        obs.Period = period;
        obs.Group = group;
        obs.Indicator = indicator;
        obs.Value = value;
        obs.Source = "пример";
        return obs;
    };
    // The whole of 2019, January to December. The deaths row uses July to September instead, to
    // show a quarter.
    const TObservedPeriod year{CalendarMonth(2019, 1), CalendarMonth(2019, 12)};
    std::vector<TObservation> rows = {
        row(year, TObservedGroup::Idu, TObservedIndicator::Registered, 1200),
        row({CalendarMonth(2019, 7), CalendarMonth(2019, 9)}, TObservedGroup::Total, TObservedIndicator::Deaths, 450),
        row(year, TObservedGroup::Total, TObservedIndicator::Plhiv, 1000000),
        row(year, TObservedGroup::Total, TObservedIndicator::OnArt, 500000),
    };
    // Only the plhiv row, index 2, gets bounds: 900000 to 1100000 around its value of 1000000.
    rows[2].Low = 900000;
    rows[2].High = 1100000;
    return rows;
}

bool ObservationTemplateWorkbook(std::string& bytes, std::string& error)
{
    return Write(TemplateObservations(), true, 0, bytes, error);
}
