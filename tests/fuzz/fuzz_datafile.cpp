// The data-file loader on arbitrary bytes. Byte 0 picks the decimal separator
// ('.' or ','); the rest is the file. Properties: a file of more than 144 lines
// is refused naming the file, anything else loads one element per line, every
// element finite, each the number its line holds until the first line that is
// not a number, 0 from there on.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "model/datafile.h"
#include "model/errors.h"
#include "model/numtext.h"

namespace {

const std::string& FilePath()
{
    static const std::string path = ScratchFile("datafile.txt");
    return path;
}

// The lines a text editor shows: CR LF, a lone CR or a lone LF ends a line, a
// line end after the last line adds none; the text ends at the first NUL.
std::vector<std::string> EditorLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current.push_back(c);
            open = true;
        }
    }
    if (open)
        lines.push_back(current);
    return lines;
}

// A plain number a person types ("  -12,5 "): blanks, optional minus, 1 to 9
// digits, optionally the separator and 1 to 6 digits, blanks. Its value by strtod.
bool PlainNumber(const std::string& line, char separator, double& value)
{
    std::string normal;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i < line.size() && line[i] == '-')
        normal.push_back(line[i++]);
    std::size_t integer = 0, fraction = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && integer < 10)
        normal.push_back(line[i++]), ++integer;
    if (i < line.size() && line[i] == separator) {
        normal.push_back('.');
        ++i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && fraction < 7)
            normal.push_back(line[i++]), ++fraction;
        if (fraction == 0)
            return false;
    }
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i != line.size() || integer == 0 || integer > 9 || fraction > 6)
        return false;
    value = std::strtod(normal.c_str(), nullptr);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        std::FILE* file = std::fopen(FilePath().c_str(), "wb");
        FUZZ_CHECK(file != nullptr, "cannot write %s", FilePath().c_str());
        FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size(), "short write");
        std::fclose(file);
    }
    const std::vector<std::string> lines = EditorLines(text);

    TSeries series(7.0, 3); // an earlier content that must not survive
    try {
        LoadDataFile(FilePath(), series, separator);
    } catch (const TDataFileError& error) {
        FUZZ_CHECK(lines.size() > MaxDataFileLines, "a file of %zu lines refused: %s", lines.size(), error.what());
        FUZZ_CHECK(error.FileName() == FilePath() && std::string(error.what()).find(FilePath()) != std::string::npos,
                   "the message does not name the file: %s", error.what());
        return 0;
    }
    FUZZ_CHECK(lines.size() <= MaxDataFileLines, "a file of %zu lines was loaded", lines.size());
    FUZZ_CHECK(series.Length() == lines.size(), "length %u for %zu lines", series.Length(), lines.size());

    bool ended = false;
    for (std::uint32_t i = 0; i < series.Length(); ++i) {
        const double value = series[i];
        FUZZ_CHECK(std::isfinite(value), "element %u is %g", i, value);
        if (!ended) {
            const std::optional<double> parsed = ParseDecimal(lines[i], separator);
            ended = !parsed;
            if (parsed)
                FUZZ_CHECK(value == *parsed, "element %u is %.17g, its line reads %.17g", i, value, *parsed);
            double plain = 0;
            if (PlainNumber(lines[i], separator, plain))
                FUZZ_CHECK(parsed && value == plain, "line %u \"%s\" gave %.17g, not %.17g", i, lines[i].c_str(), value,
                           plain);
        }
        if (ended)
            FUZZ_CHECK(value == 0.0 && !std::signbit(value), "element %u after the end is %g", i, value);
    }
    return 0;
}
