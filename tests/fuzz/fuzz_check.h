#pragma once
// What the fuzz targets share: the property check and the input reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// A property every input must keep. On violation the input is reported as a
// crash (abort), so libFuzzer saves it as an artifact.
#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition);                  \
            std::fprintf(stderr, __VA_ARGS__);                                                                         \
            std::fprintf(stderr, "\n");                                                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Reads an input front to back: Take(n) is the next n bytes as a big-endian
// number, zeros once the input is used up.
class TBytes {
public:
    TBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }
    std::uint64_t Take(std::size_t count)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = (value << 8) | (pos_ < size_ ? data_[pos_++] : 0);
        return value;
    }
    bool Empty() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A scratch file of this process, in memory where there is a RAM disk: the
// targets write one file per input, and a disk's sync would dominate.
inline std::string ScratchFile(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    struct TRemovedAtExit {
        std::vector<std::string> Paths;
        ~TRemovedAtExit()
        {
            for (const std::string& path : Paths)
                std::remove(path.c_str());
        }
    };
    static TRemovedAtExit files;
    files.Paths.push_back((folder / ("velmora-fuzz-" + std::to_string(getpid()) + "-" + name)).string());
    return files.Paths.back();
}
