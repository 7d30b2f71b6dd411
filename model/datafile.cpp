/*
 * Loads a file of one value per line into a series, and the two history files into the workspace.
 * LoadDataFile rejects directories and other non-regular paths, opens the file in binary mode and
 * feeds it in 64 KiB blocks through TLineSplitter, which keeps at most MaxDataFileLines lines but
 * counts all of them. After reading, a count above the limit throws; otherwise the kept lines are
 * parsed into the resized series until the first one that is not a number.
 */
#include "model/datafile.h"
#include "model/files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "model/errors.h"
#include "model/numtext.h"

namespace {

// Throws with the system's message for the errno value error.
[[noreturn]] void FailOpen(const std::string& fileName, int error)
{
    throw TDataFileError(fileName,
                         "Cannot open data file \"" + fileName + "\": " + std::generic_category().message(error));
}

// Deleter for unique_ptr, so the file is closed on every throw and on return.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Splits text into lines the way the data files are written: CR LF, a lone
// CR or a lone LF ends a line, a line end after the last line adds no empty
// line, and a NUL byte ends the text. Lines beyond the first keepLimit are
// counted but not kept, so an oversized file costs no memory.
class TLineSplitter {
public:
    explicit TLineSplitter(std::size_t keepLimit) : keepLimit_(keepLimit) { }

    // Returns false once a NUL byte has ended the text.
    bool Feed(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const char c = bytes[i];
            // A NUL stops the text even in the middle of a line; Finish still closes that partial
            // line.
            if (c == '\0') {
                ended_ = true;
                break;
            }
            // afterCr_ lasts from one call to the next, so a CR LF split between two blocks still
            // ends just one line.
            if (afterCr_ && c == '\n') {
                afterCr_ = false;
                continue;
            }
            afterCr_ = false;
            if (c == '\r' || c == '\n') {
                EndLine();
                afterCr_ = c == '\r';
            } else {
                open_ = true;
                // Characters of lines past the limit are dropped, yet open_ is still set so that
                // Finish counts the last line.
                if (lineCount_ < keepLimit_)
                    current_.push_back(c);
            }
        }
        return !ended_;
    }

    void Finish()
    {
        // Only a line that has characters is closed here, so a final line end adds no empty line.
        if (open_)
            EndLine();
    }

    std::size_t LineCount() const { return lineCount_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void EndLine()
    {
        if (lineCount_ < keepLimit_)
            lines_.push_back(std::move(current_));
        current_.clear();
        open_ = false;
        ++lineCount_;
    }

    std::size_t keepLimit_;
    std::vector<std::string> lines_;
    std::string current_;
    std::size_t lineCount_ = 0;
    bool open_ = false;
    bool afterCr_ = false;
    bool ended_ = false;
};

} // namespace

void LoadDataFile(const std::string& fileName, TSeries& target, char decimalSeparator)
{
    std::error_code ec;
    // The error_code overload does not throw; a failed status is not a directory and falls through
    // to the next check.
    const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
    if (std::filesystem::is_directory(status))
        FailOpen(fileName, EISDIR);
    if (const std::optional<std::string> problem = NotRegularFileProblem(fileName))
        throw TDataFileError(fileName, "Cannot open data file \"" + fileName + "\": " + *problem);

    // errno is cleared so a value left by earlier calls is not reported, and ENOENT is used when
    // fopen sets none.
    errno = 0;
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        FailOpen(fileName, errno != 0 ? errno : ENOENT);

    TLineSplitter splitter(MaxDataFileLines);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // A NUL ends the reading before the rest of the file is read, so lines after it are
        // neither kept nor counted.
        if (got > 0 && !splitter.Feed(buffer.data(), got))
            break;
        // A short read means end of file or an error, and ferror tells the two apart.
        if (got < buffer.size()) {
            if (std::ferror(file.get()))
                throw TDataFileError(fileName, "Cannot read data file \"" + fileName +
                                                   "\": " + std::generic_category().message(errno != 0 ? errno : EIO));
            break;
        }
    }
    splitter.Finish();

    // The full count is checked, so a file one line over the limit fails even though only its
    // first MaxDataFileLines lines were kept.
    if (splitter.LineCount() > MaxDataFileLines)
        throw TDataFileError(fileName, "Data file \"" + fileName + "\" has " + std::to_string(splitter.LineCount()) +
                                           " lines; at most " + std::to_string(MaxDataFileLines) +
                                           " monthly values are accepted");

    const std::vector<std::string>& lines = splitter.Lines();
    // Resizing with 0.0 gives every kept line an element before parsing; an empty file gives an
    // empty series.
    target.Resize(static_cast<std::uint32_t>(lines.size()), 0.0);
    for (std::uint32_t i = 0; i < lines.size(); ++i) {
        const std::optional<double> value = ParseDecimal(lines[i], decimalSeparator);
        if (!value)
            break; // this element and every later one stay 0.0
        target[i] = *value;
    }
}

void LoadHistoryFiles(const std::string& folder, TModelWorkspace& workspace, char decimalSeparator)
{
    // Joins folder and name with exactly one '/', adding none when folder already ends with one.
    const auto pathOf = [&folder](const char* name) {
        if (folder.empty())
            return std::string(name);
        return folder.back() == '/' ? folder + name : folder + '/' + name;
    };
    LoadDataFile(pathOf(NonDrugUsersFileName), workspace.NonDrugUsersData, decimalSeparator);
    LoadDataFile(pathOf(DrugUsersFileName), workspace.DrugUsersData, decimalSeparator);
}
