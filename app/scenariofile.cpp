/*
 * Reads and writes the recent-entries files as key lines, each followed by its list. Writing joins
 * ScenarioFileLines with CR LF, encodes the whole text at once and passes it to
 * SaveFileAtomically. Reading cuts the bytes at the first zero byte, decodes them and splits them
 * into lines. LocateKeys then finds one line per key, and the lines between consecutive keys
 * become the ten lists. Encode and Decode use the same code page, so text written here reads back
 * unchanged.
 */
#include "app/scenariofile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>

#include "platform/atomicfile.h"

namespace {

// Both directions use this code page; a Qt build without the converter goes through Latin-1
// instead.
const char* const FileCodePage = "windows-1251";

QByteArray Encode(const QString& text)
{
    QStringEncoder encoder(FileCodePage);
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
}

QString Decode(const QByteArray& bytes)
{
    QStringDecoder decoder(FileCodePage);
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Which key line, if any, the line is: 3 ... 12, or 0.
int KeyNumber(const QString& line)
{
    // The comparison ignores letter case, so "combobox_7" gives 7; a line with spaces or other
    // text around a key matches no key.
    for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n)
        if (line.compare(ScenarioKey(n), Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

// Finds the line of every key, or says what keeps the file from being read.
QString LocateKeys(const QStringList& lines, std::array<qsizetype, ScenarioBoxCount>& keyLine)
{
    // -1 marks a key not seen yet; key n has its slot at n - 3.
    keyLine.fill(-1);
    int previous = 0;
    qsizetype previousLine = -1;
    QString disorder;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int n = KeyNumber(lines[i]);
        if (n == 0)
            continue;
        qsizetype& slot = keyLine[n - FirstScenarioBox];
        // A duplicate ends the search at once, and the message gives both 1-based line numbers.
        if (slot >= 0)
            return QStringLiteral("the key line %1 occurs twice (lines %2 and %3)")
                .arg(Quoted(ScenarioKey(n)))
                .arg(slot + 1)
                .arg(i + 1);
        slot = i;
        // Only the first disorder is kept, and it is returned only when no key is duplicated or
        // missing, so those problems are reported first.
        if (n < previous && disorder.isEmpty())
            disorder = QStringLiteral("the key lines are out of order: %1 (line %2) comes before %3 (line %4)")
                           .arg(Quoted(ScenarioKey(previous)))
                           .arg(previousLine + 1)
                           .arg(Quoted(ScenarioKey(n)))
                           .arg(i + 1);
        previous = n;
        previousLine = i;
    }
    QStringList missing;
    for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n)
        if (keyLine[n - FirstScenarioBox] < 0)
            missing << Quoted(ScenarioKey(n));
    if (missing.size() == 1)
        return QStringLiteral("the key line %1 is missing").arg(missing.front());
    if (!missing.isEmpty())
        return QStringLiteral("the key lines %1 are missing").arg(missing.join(QStringLiteral(", ")));
    return disorder;
}

} // namespace

QString CaptionFolder(const QString& caption)
{
    qsizetype last = caption.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    last = std::max({last, caption.lastIndexOf(QLatin1Char('\\')), caption.lastIndexOf(QLatin1Char(':'))});
#endif
    // Examples on Windows: "C:\data\a.hiv" gives "C:\data\" and "C:a.hiv" gives "C:"; with no
    // delimiter last is -1, and left(0) is empty.
    return caption.left(last + 1);
}

bool IsUntitledCaption(const QString& caption) { return caption.startsWith(QStringLiteral("Untitled")); }

QString ScenarioKey(int n) { return QStringLiteral("ComboBox_%1").arg(n); }

QStringList ScenarioFileLines(const TScenarioLists& lists)
{
    QStringList lines;
    for (int n = FirstScenarioBox; n <= LastScenarioBox; ++n) {
        lines << ScenarioKey(n);
        lines << lists[n - FirstScenarioBox];
    }
    return lines;
}

QByteArray EncodeScenarioFile(const TScenarioLists& lists)
{
    // One conversion for the whole text: opening the code-page converter costs
    // more than converting a line.
    QString text;
    for (const QString& line : ScenarioFileLines(lists))
        text += line + QStringLiteral("\r\n");
    return Encode(text);
}

QStringList SplitScenarioText(const QByteArray& bytes)
{
    // Everything from the first zero byte on is dropped before decoding.
    const qsizetype zero = bytes.indexOf('\0');
    const QString text = Decode(zero < 0 ? bytes : bytes.left(zero));
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // A CR directly followed by LF is one line end, so "a\r\nb\n" gives "a" and "b" and no
        // empty third line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

TScenarioReading ReadScenarioFile(const QByteArray& bytes)
{
    TScenarioReading reading;
    if (bytes.isEmpty()) {
        reading.Problem = QStringLiteral("the file is empty");
        return reading;
    }
    const QStringList lines = SplitScenarioText(bytes);
    std::array<qsizetype, ScenarioBoxCount> keyLine{};
    QString problem = LocateKeys(lines, keyLine);
    if (!problem.isEmpty()) {
        // When the keys do not fit, a zero byte or text of blanks only gets its own wording in the
        // problem text.
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            problem = QStringLiteral("it holds binary data (a zero byte at offset %1), and %2").arg(zero).arg(problem);
        else if (lines.isEmpty() || lines.join(QString()).trimmed().isEmpty())
            problem = QStringLiteral("the file holds no text");
        reading.Problem = problem;
        return reading;
    }
    // Each list is the run of lines between its key line and the next key line
    // (or the end of the file), in file order.
    for (int k = 0; k < ScenarioBoxCount; ++k) {
        const qsizetype first = keyLine[k] + 1;
        const qsizetype end = k + 1 < ScenarioBoxCount ? keyLine[k + 1] : lines.size();
        reading.Lists[k] = lines.mid(first, end - first);
    }
    return reading;
}

bool WriteScenarioFile(const QString& fileName, const TScenarioLists& lists, QString* errorText)
{
    QString error;
    // errorText is written only when saving fails and errorText is not null.
    const bool written = SaveFileAtomically(fileName, EncodeScenarioFile(lists), error);
    if (!written && errorText)
        *errorText = error;
    return written;
}
