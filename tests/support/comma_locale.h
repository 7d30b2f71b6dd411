#pragma once
// Switches the C library's numeric locale to one with a decimal comma for one
// test, as a user's environment may, and restores the previous one.
#include <clocale>
#include <string>

class TCommaCLocale {
public:
    TCommaCLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                active_ = true;
                break;
            }
    }
    ~TCommaCLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    TCommaCLocale(const TCommaCLocale&) = delete;
    TCommaCLocale& operator=(const TCommaCLocale&) = delete;

    // Whether a comma locale is installed (scripts/setup generates de_DE and ru_RU).
    bool Active() const { return active_; }
    static constexpr const char* Missing = "no comma-decimal locale installed (scripts/setup generates de_DE.UTF-8)";

private:
    std::string saved_;
    bool active_ = false;
};
