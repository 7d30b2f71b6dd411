#pragma once
// Scenario-file bytes for the tests: the ten key lines with entries, and text
// edits of them.
#include <array>
#include <string>

// The ten key lines, each followed by its entries, with the given line end.
inline std::string KeyFile(const std::array<std::string, 10>& entries, const std::string& end = "\r\n")
{
    std::string bytes;
    for (int k = 3; k <= 12; ++k) {
        bytes += "ComboBox_" + std::to_string(k) + end;
        if (!entries[k - 3].empty())
            bytes += entries[k - 3] + end;
    }
    return bytes;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}
