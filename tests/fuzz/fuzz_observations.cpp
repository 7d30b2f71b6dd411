// The observation readers on arbitrary bytes. Byte 0 picks the reader: even,
// the CSV reader on the rest; odd, the workbook sheet reader, the rest being a
// shared-strings part and a sheet part separated by the first NUL byte.
// Properties: a refusal names the file first; an accepted file gives
// observations that, written out as CSV and read again, are the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/observationfile.h"
#include "scenario/observationimport.h"

namespace {

std::vector<TCellGrid> SheetGrids(std::string_view input)
{
    const std::size_t split = input.find('\0');
    const std::string_view shared = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    const std::string_view sheet = split == std::string_view::npos ? input : input.substr(split + 1);
    const std::vector<std::string> strings =
        ReadSharedStrings(QByteArray(shared.data(), static_cast<qsizetype>(shared.size())), "fuzz.xlsx");
    return {
        ReadSheetCells(QByteArray(sheet.data(), static_cast<qsizetype>(sheet.size())), strings, "Sheet1", "fuzz.xlsx")};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool sheet = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file = sheet ? "fuzz.xlsx" : "fuzz.csv";
    TObservationImport first;
    try {
        first = sheet ? ParseObservationGrids(SheetGrids(input), file) : ReadObservationsCsv(input, file);
    } catch (const TObservationImportError& error) {
        FUZZ_CHECK(std::string_view(error.what()).substr(0, file.size()) == file && error.File() == file,
                   "the refusal does not name the file first: %s", error.what());
        return 0;
    }
    FUZZ_CHECK(!first.Observations.empty(), "an accepted file without observations");
    const std::string written = WriteObservationsCsv(first.Observations);
    TObservationImport again;
    try {
        again = ReadObservationsCsv(written, "again.csv");
    } catch (const TObservationImportError& error) {
        FUZZ_CHECK(false, "the written file is refused: %s\n%s", error.what(), written.c_str());
    }
    FUZZ_CHECK(again.Observations.size() == first.Observations.size(), "%zu observations read back as %zu",
               first.Observations.size(), again.Observations.size());
    for (std::size_t i = 0; i < first.Observations.size(); ++i)
        FUZZ_CHECK(again.Observations[i].SameAs(first.Observations[i]), "observation %zu differs after writing:\n%s", i,
                   written.c_str());
    return 0;
}
