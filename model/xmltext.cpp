/*
 * Walks the input one decoded sequence at a time: Sequence checks and decodes the sequence at the
 * front, and XmlSafeText keeps, drops or replaces it. The output is built in a single pass and is
 * never longer than three bytes per input byte.
 */
#include "model/xmltext.h"

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point; 0 when it is not one (overlong forms and surrogates included).
std::size_t Sequence(std::string_view text, char32_t& point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above could
    // only start points past U+10FFFF, so these fall to the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For C3 A9 the lead gives 0x03 and A9 adds 0x29, so
        // point = (0x03 << 6) | 0x29 = 0xE9.
        point = (point << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return overlong || surrogate || point > 0x10FFFF ? 0 : length;
}

} // namespace

std::string XmlSafeText(std::string_view utf8)
{
    std::string safe;
    safe.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t point = 0;
        const std::size_t length = Sequence(utf8, point);
        if (length == 0) {
            safe += Replacement;
            // Only one byte is skipped, so decoding starts again at the next byte and a
            // well-formed sequence after a stray byte is kept.
            utf8.remove_prefix(1);
            continue;
        }
        const bool control = point < 0x20 && point != '\t' && point != '\n' && point != '\r';
        if (!control && point != 0xFFFE && point != 0xFFFF)
            safe += utf8.substr(0, length);
        utf8.remove_prefix(length);
    }
    return safe;
}
