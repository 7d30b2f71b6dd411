// The scenario-file reader and writer.
// Byte 0 even: the rest is a file of arbitrary bytes. It is either read (ten
// lists, each made of lines of the file, which the program writes back to a
// file that reads as the same lists) or refused with a message and empty lists.
// Byte 0 odd: the rest describes ten lists of numeric-looking entries (digits,
// separators, signs, exponents, blanks, Cyrillic); the program writes them,
// through a real file when byte 0 has bit 1 set, and they must read back the same.
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "app/scenariofile.h"
#include "fuzz_check.h"

namespace {

const QString& FilePath()
{
    static const QString path = QString::fromStdString(ScratchFile("scenario.hiv"));
    return path;
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

bool AllEmpty(const TScenarioLists& lists)
{
    for (const QStringList& list : lists)
        if (!list.isEmpty())
            return false;
    return true;
}

void CheckSame(const TScenarioLists& expected, const TScenarioLists& actual, const char* what)
{
    for (int k = 0; k < ScenarioBoxCount; ++k)
        FUZZ_CHECK(expected[k] == actual[k], "%s: list of ComboBox%d was [%s], read back [%s]", what,
                   k + FirstScenarioBox, Utf8(expected[k].join(QStringLiteral("|"))).c_str(),
                   Utf8(actual[k].join(QStringLiteral("|"))).c_str());
}

// Ten lists from the bytes: each byte is one character of the entry alphabet,
// or ends the entry, or moves on to the next list.
TScenarioLists ListsFrom(const std::uint8_t* data, std::size_t size)
{
    static const QString alphabet = QStringLiteral("0123456789.,-+eE \t") + QString::fromUtf8("абвЖЯё№");
    TScenarioLists lists;
    int k = 0;
    QString entry;
    bool open = false;
    for (std::size_t i = 0; i < size && k < ScenarioBoxCount; ++i) {
        const unsigned b = data[i];
        if (b < 200) {
            entry += alphabet[static_cast<qsizetype>(b % alphabet.size())];
            open = true;
        } else if (b < 240) {
            lists[k] << entry;
            entry.clear();
            open = false;
        } else {
            if (open)
                lists[k] << entry;
            entry.clear();
            open = false;
            ++k;
        }
    }
    if (open && k < ScenarioBoxCount)
        lists[k] << entry;
    return lists;
}

void RoundTrip(const TScenarioLists& lists, bool throughFile)
{
    QByteArray bytes;
    if (throughFile) {
        QString error;
        FUZZ_CHECK(WriteScenarioFile(FilePath(), lists, &error), "writing failed: %s", Utf8(error).c_str());
        QFile file(FilePath());
        FUZZ_CHECK(file.open(QIODevice::ReadOnly), "cannot read back %s", Utf8(FilePath()).c_str());
        bytes = file.readAll();
        FUZZ_CHECK(bytes == EncodeScenarioFile(lists), "the file differs from the encoded lists");
    } else {
        bytes = EncodeScenarioFile(lists);
    }
    FUZZ_CHECK(bytes.endsWith("\r\n"), "the file does not end with CR LF");
    const TScenarioReading back = ReadScenarioFile(bytes);
    FUZZ_CHECK(back.Ok(), "a file the program wrote is refused: %s", Utf8(back.Problem).c_str());
    CheckSame(lists, back.Lists, "round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        RoundTrip(ListsFrom(data, size), (mode & 2) != 0);
        return 0;
    }

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TScenarioReading reading = ReadScenarioFile(bytes);
    if (!reading.Ok()) {
        FUZZ_CHECK(AllEmpty(reading.Lists), "a refused file left lists filled");
        return 0;
    }
    // Every entry is a line of the file that is not a key line.
    const QStringList lines = SplitScenarioText(bytes);
    qsizetype entries = 0;
    for (const QStringList& list : reading.Lists) {
        entries += list.size();
        for (const QString& entry : list) {
            FUZZ_CHECK(!entry.contains(QLatin1Char('\r')) && !entry.contains(QLatin1Char('\n')),
                       "an entry holds a line end");
            FUZZ_CHECK(lines.contains(entry), "entry \"%s\" is no line of the file", Utf8(entry).c_str());
            for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n)
                FUZZ_CHECK(entry.compare(ScenarioKey(n), Qt::CaseInsensitive) != 0, "a key line became an entry");
        }
    }
    FUZZ_CHECK(entries + ScenarioBoxCount <= lines.size(), "%lld entries from %lld lines",
               static_cast<long long>(entries), static_cast<long long>(lines.size()));
    // What was read, saved by the program, reads back the same.
    const TScenarioReading again = ReadScenarioFile(EncodeScenarioFile(reading.Lists));
    FUZZ_CHECK(again.Ok(), "the lists read, written again, are refused: %s", Utf8(again.Problem).c_str());
    CheckSame(reading.Lists, again.Lists, "read, write, read");
    return 0;
}
