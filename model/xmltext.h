#pragma once
// Text that an XML 1.0 document can hold, for every name and label the
// program writes into one (a workbook's sheets, cells and properties, a PDF's
// metadata): control characters other than tab, line feed and carriage return
// and the non-characters U+FFFE and U+FFFF are removed; bytes that are not
// UTF-8 (an encoded surrogate among them) become U+FFFD.
#include <string>
#include <string_view>

std::string XmlSafeText(std::string_view utf8);
