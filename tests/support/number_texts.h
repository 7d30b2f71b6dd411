#pragma once
// Numbers as users and files write them, and what each one is: the value, or
// nothing where the text is no number. One table for every place that reads
// a number from text (the number parser, data-file lines, typed boxes); the
// decimal separator is the one in force where the text is read.
#include <cfloat>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct TNumberText {
    std::string Text; // UTF-8
    char Separator;
    std::optional<double> Value; // nothing: not a number

    // Whether a one-line box can hold the text as typed (no line break, no tab).
    bool FitsOneLine() const { return Text.find_first_of("\t\r\n") == std::string::npos; }
    bool Ascii() const
    {
        for (const char ch : Text)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        return true;
    }
};

inline void PrintTo(const TNumberText& c, std::ostream* os)
{
    *os << '"' << c.Text << "\" sep '" << c.Separator << "'";
}

inline const std::vector<TNumberText>& NumberTexts()
{
    constexpr std::nullopt_t No = std::nullopt;
    static const std::vector<TNumberText> cases = {
        // accepted forms
        {"0", '.', 0.0},
        {"7.5", '.', 7.5},
        {"  7.5  ", '.', 7.5},
        {"+3", '.', 3.0},
        {"+5", '.', 5.0},
        {"  +7.25 ", '.', 7.25},
        {"-0.2", '.', -0.2},
        {"1e3", '.', 1000.0},
        {"1E+3", '.', 1000.0},
        {"2.5e-3", '.', 0.0025},
        {".5", '.', 0.5},
        {"5.", '.', 5.0},
        {"  -12.25E+2  ", '.', -1225.0},
        {"000144", '.', 144.0},
        {"1.7976931348623157e308", '.', DBL_MAX},
        // too small to tell from 0
        {"1e-400", '.', 0.0},
        {"0.0000000000000000000000001e-400", '.', 0.0},
        {"0e999999999999", '.', 0.0},
        // the separator is the reader's
        {"7,5", ',', 7.5},
        {"144", ',', 144.0},
        {"-1,12", ',', -1.12},
        {"-2,5e1", ',', -25.0},
        {"+2,5", ',', 2.5},
        {"7.5", ',', No},
        {"2.5", ',', No},
        {"7,5", '.', No},
        {"2,5", '.', No},
        {"1,000", '.', No},
        {"1.000,5", ',', No}, // German thousands grouping
        {"2,,5", ',', No},
        // not numbers
        {"", '.', No},
        {"   ", '.', No},
        {"\t1", '.', No},
        {"1\t", '.', No},
        {"abc", '.', No},
        {"1.2.3", '.', No},
        {"1e", '.', No},
        {"1e+", '.', No},
        {"e5", '.', No},
        {".", '.', No},
        {"+", '.', No},
        {"- 1", '.', No},
        {"--1", '.', No},
        {"+-5", '.', No},
        {"5+", '.', No},
        {"1 2", '.', No},
        {"1 000", '.', No}, // a thousands blank
        {"12a", '.', No},
        {"0x10", '.', No},
        {"0x1A", '.', No},
        // beyond the double range
        {"1e309", '.', No},
        {"-1e309", '.', No},
        {"1e400", '.', No},
        {"-1e400", '.', No},
        {"1e99999999999999999999", '.', No},
        // words for what is no number
        {"nan", '.', No},
        {"NAN", '.', No},
        {"inf", '.', No},
        {"-infinity", '.', No},
        {"-Infinity", '.', No},
        {"1\n", '.', No},
        // digits, separators and signs of other scripts
        {"1\u00a0000", '.', No}, // a no-break space
        {"\u0663", '.', No},     // an Arabic-Indic digit
        {"1\u066b5", '.', No},   // an Arabic decimal separator
        {"\uff15", '.', No},     // a full-width digit
        {"\u22125", '.', No},    // a minus sign that is not a hyphen
    };
    return cases;
}
