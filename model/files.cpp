/*
 * Names scratch files after their target, this process's id and a counter, and finds and deletes
 * such files left behind by processes that have stopped. A file is stale only when its name parses
 * fully, it is a regular file, it was written before this process started, and its id is absent
 * from /proc.
 */
#include "model/files.h"

#include <atomic>
#include <charconv>
#include <system_error>

namespace {

// When this process started, near enough: before main, as the program loads.
const std::filesystem::file_time_type ProcessStart = std::filesystem::file_time_type::clock::now();

// A scratch name is '.', the target, this mark, the id, '-', the counter and the end mark;
// IsStaleScratchFile parses names back in this layout.
constexpr std::string_view ScratchMark = ".velmora-";
constexpr std::string_view ScratchEnd = ".part";

// The id of this process as the system gives it; std::filesystem has none,
// but /proc/self names it on the systems the program runs on.
long ThisProcessId()
{
    // Worked out once; an unreadable /proc/self or a name that is not a number gives an id of 0.
    static const long id = [] {
        std::error_code code;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self", code);
        long value = 0;
        const std::string text = self.filename().string();
        if (code || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
            return 0L;
        return value;
    }();
    return id;
}

bool ProcessRuns(long id)
{
    std::error_code code;
    // This process always counts as running; if exists fails, the id is taken as not running.
    return id == ThisProcessId() || std::filesystem::exists("/proc/" + std::to_string(id), code);
}

} // namespace

std::optional<std::string> NotRegularFileProblem(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    // A path that cannot be inspected or does not exist reports no problem, just as a regular file
    // does.
    if (!fs::exists(status) || fs::is_regular_file(status))
        return std::nullopt;
    if (fs::is_directory(status))
        return "is a folder";
    const char* kind = fs::is_fifo(status)             ? "a named pipe (FIFO)"
                       : fs::is_character_file(status) ? "a character device"
                       : fs::is_block_file(status)     ? "a block device"
                       : fs::is_socket(status)         ? "a socket"
                                                       : nullptr;
    return kind ? std::string("is ") + kind + ", not a regular file" : std::string("is not a regular file");
}

std::string ScratchFileName(const std::string& targetName)
{
    // The counter is shared by all threads, so names from one process stay distinct.
    static std::atomic<unsigned long> counter{0};
    return '.' + targetName + std::string(ScratchMark) + std::to_string(ThisProcessId()) + '-' +
           std::to_string(counter++) + std::string(ScratchEnd);
}

bool IsStaleScratchFile(const std::filesystem::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[0] != '.' || !name.ends_with(ScratchEnd))
        return false;
    // ".TARGET.velmora-PID-N.part": the last mark, as a target may hold one too.
    const std::size_t mark = name.rfind(ScratchMark);
    if (mark == std::string::npos || mark == 0)
        return false;
    const char* first = name.data() + mark + ScratchMark.size();
    const char* last = name.data() + name.size() - ScratchEnd.size();
    long id = 0;
    unsigned long number = 0;
    const auto [idEnd, idError] = std::from_chars(first, last, id);
    // For a name ending '-12-3.part' the id is 12 and the number 3.
    if (idError != std::errc() || idEnd == last || *idEnd != '-')
        return false;
    const auto [numberEnd, numberError] = std::from_chars(idEnd + 1, last, number);
    if (numberError != std::errc() || numberEnd != last)
        return false;
    std::error_code code;
    if (!entry.is_regular_file(code) || code)
        return false;
    const std::filesystem::file_time_type written = entry.last_write_time(code);
    // Files written since this process started are never taken as stale.
    return !code && written < ProcessStart && !ProcessRuns(id);
}

void RemoveStaleScratchFiles(const std::filesystem::path& folder)
{
    std::error_code code;
    // An empty folder means the current directory; any error quietly ends the scan or skips the
    // removal.
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, code);
    for (; !code && it != std::filesystem::directory_iterator(); it.increment(code))
        if (IsStaleScratchFile(*it)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
}
