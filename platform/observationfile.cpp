/*
 * Turns an observation file, either comma-separated text or an xlsx workbook, into cell grids or
 * parsed observations. ReadRegularFile reads the file's bytes once, and IsZipArchive's check of
 * the first four bytes then picks the path. For a workbook, TZipReader unpacks parts from the
 * in-memory bytes through minizip callbacks over TMemoryFile. ReadWorkbookCells maps sheet names
 * to their parts, and ReadSheetCells fills one TCellGrid per sheet from the shared strings. Every
 * rejected input throws TObservationImportError through Refuse.
 */
#include "platform/observationfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unzip.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Excel's own limits: a reference beyond them is not a cell of a sheet.
constexpr int MaxSheetRows = 1'048'576;
constexpr int MaxSheetColumns = 16'384;

[[noreturn]] void Refuse(const std::string& fileName, const std::string& sheet, const std::string& what)
{
    throw TObservationImportError(fileName, sheet, 0, 0, {}, what);
}

std::string Text(const QString& text) { return text.toStdString(); }

// The archive's bytes as minizip's file: reads and seeks within them.
struct TMemoryFile {
    // Data must stay valid while the archive is open. MemoryRead and MemorySeek keep Pos from ever
    // exceeding Size.
    const char* Data = nullptr;
    ZPOS64_T Size = 0;
    ZPOS64_T Pos = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode)
{
    auto* file = static_cast<TMemoryFile*>(opaque);
    // Only reading is served; an open in any other mode gets nullptr, and minizip's open fails.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    file->Pos = 0;
    return file;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* file = static_cast<TMemoryFile*>(stream);
    // Reads stop at the end of the data. With Size 100 and Pos 90, a request for 64 bytes copies
    // 10, and the next request copies 0.
    const ZPOS64_T count = std::min<ZPOS64_T>(size, file->Size - file->Pos);
    std::memcpy(buffer, file->Data + file->Pos, static_cast<std::size_t>(count));
    file->Pos += count;
    return static_cast<uLong>(count);
}

// The archive is only read, so a write accepts no bytes.
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<TMemoryFile*>(stream)->Pos; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<TMemoryFile*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->Pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->Size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // Written as a subtraction so base plus offset cannot overflow. Because base never exceeds
    // Size, a seek to exactly the end is allowed and anything beyond it fails.
    if (offset > file->Size - base)
        return -1;
    file->Pos = base + offset;
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// An archive open for reading, closed with it.
class TZipReader {
public:
    TZipReader(const QByteArray& bytes, const std::string& fileName) : fileName_(fileName)
    {
        // The reader keeps a pointer into bytes, not a copy, so bytes must outlive it.
        memory_.Data = bytes.constData();
        memory_.Size = static_cast<ZPOS64_T>(bytes.size());
        zlib_filefunc64_def functions{MemoryOpen, MemoryRead,  MemoryWrite, MemoryTell,
                                      MemorySeek, MemoryClose, MemoryError, &memory_};
        // The name is unused: MemoryOpen ignores it and serves the bytes through the callbacks.
        zip_ = unzOpen2_64("", &functions);
        if (zip_ == nullptr)
            Refuse(fileName, {}, "cannot be opened as a zip archive: expected an Excel workbook (.xlsx)");
    }
    ~TZipReader() { unzClose(zip_); }
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // A part of the archive, unpacked; empty with found false when there is no such part.
    QByteArray Part(const QString& name, bool& found)
    {
        const QByteArray wanted = name.toUtf8();
        found = unzLocateFile(zip_, wanted.constData(), 2 /* any case */) == UNZ_OK;
        if (!found)
            return {};
        // Refuse never returns, so any call to damaged ends Part.
        const auto damaged = [&](const std::string& how) {
            Refuse(fileName_, {},
                   "the part " + Text(name) + " of the workbook " + how +
                       ": expected an Excel workbook (.xlsx) as Excel or LibreOffice saves it");
        };
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged("is damaged");
        // The size the entry declares is checked before unpacking, and the running total is
        // checked again in the loop. A part that unpacks to more than it declares is therefore
        // stopped as well.
        if (info.uncompressed_size > static_cast<ZPOS64_T>(MaxWorkbookPartBytes))
            Refuse(fileName_, {},
                   "the part " + Text(name) + " unpacks to more than " + std::to_string(MaxWorkbookPartBytes >> 20) +
                       " MiB: expected a workbook of observations");
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            damaged("cannot be unpacked");
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const int got = unzReadCurrentFile(zip_, buffer, sizeof buffer);
            if (got < 0) {
                // The current entry is closed before throwing. The archive itself is closed when
                // the TZipReader is destroyed during unwinding.
                unzCloseCurrentFile(zip_);
                damaged("is damaged");
            }
            if (got == 0)
                break;
            if (bytes.size() + got > MaxWorkbookPartBytes) {
                unzCloseCurrentFile(zip_);
                Refuse(fileName_, {},
                       "the part " + Text(name) + " unpacks to more than " +
                           std::to_string(MaxWorkbookPartBytes >> 20) + " MiB: expected a workbook of observations");
            }
            bytes.append(buffer, got);
        }
        // Closing after a full read is where minizip reports a checksum mismatch.
        if (unzCloseCurrentFile(zip_) != UNZ_OK)
            damaged("is damaged (its checksum is wrong)");
        return bytes;
    }

private:
    std::string fileName_;
    TMemoryFile memory_;
    unzFile zip_ = nullptr;
};

[[noreturn]] void XmlFault(const QXmlStreamReader& xml, const std::string& fileName, const std::string& sheet,
                           const std::string& part)
{
    Refuse(fileName, sheet,
           "the " + part + " XML is broken at line " + std::to_string(xml.lineNumber()) + ": " +
               Text(xml.errorString()) + "; expected a workbook as Excel or LibreOffice saves it");
}

// "B3" -> column 2, row 3; false when it is not a cell reference within the sheet's limits.
bool CellReference(QStringView ref, int& column, int& row)
{
    // Letters are read in base 26 with A as 1, so AA10 gives column 1*26+1 = 27 and row 10. The
    // limit is checked after each character, so neither value overflows an int.
    column = 0;
    row = 0;
    qsizetype i = 0;
    // Only ASCII counts: the tests for values below 128 exclude letters and digits of other
    // scripts that isLetter and isDigit would accept.
    for (; i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128; ++i) {
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (column > MaxSheetColumns)
            return false;
    }
    for (; i < ref.size() && ref[i].isDigit() && ref[i].unicode() < 128; ++i) {
        row = row * 10 + (ref[i].unicode() - '0');
        if (row > MaxSheetRows)
            return false;
    }
    // Every character must be used and both parts must be present, so 10, B and B3x are all
    // rejected.
    return i == ref.size() && column >= 1 && row >= 1;
}

// The text of an element holding <t> runs (a shared string, an inline string):
// every <t> inside, except those of phonetic hints (<rPh>).
QString RunsText(QXmlStreamReader& xml)
{
    QString text;
    // depth starts at 1 for the element the caller has just read, and the loop ends at that
    // element's end tag.
    int depth = 1, phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t")) {
                // readElementText consumes the </t> end tag, so depth is lowered here for the
                // start counted above. For example, <si><r><t>ab</t></r><r><t>c</t></r></si> gives
                // abc.
                const QString run = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                // Runs inside an <rPh> are still read, to keep depth right, but are left out of
                // the text.
                if (phonetic == 0)
                    text += run;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return text;
}

} // namespace

// The first four bytes of a zip local file header. Any other content is taken as text.
bool IsZipArchive(const QByteArray& bytes) { return bytes.startsWith(QByteArrayLiteral("PK\x03\x04")); }

std::vector<std::string> ReadSharedStrings(const QByteArray& xml, const std::string& fileName)
{
    std::vector<std::string> strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // One entry is pushed per <si>, empty ones included, so a vector index equals the index
        // the workbook's cells use.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("si"))
            strings.push_back(Text(RunsText(reader)));
    }
    if (reader.hasError())
        XmlFault(reader, fileName, {}, "shared strings");
    return strings;
}

TCellGrid ReadSheetCells(const QByteArray& xml, const std::vector<std::string>& sharedStrings,
                         const std::string& sheetName, const std::string& fileName)
{
    TCellGrid grid;
    grid.Sheet = sheetName;
    std::size_t cells = 0;
    // cells counts every slot the grid grows by: one per new row and one per new cell. The limit
    // is checked before the text is stored. For example, put(2, 3) on an empty grid adds 2 rows
    // and 3 cells, so cells is 5.
    const auto put = [&](int row, int column, std::string text) {
        if (static_cast<std::size_t>(row) > grid.Rows.size()) {
            cells += static_cast<std::size_t>(row) - grid.Rows.size();
            grid.Rows.resize(static_cast<std::size_t>(row));
        }
        std::vector<std::string>& cellsOfRow = grid.Rows[static_cast<std::size_t>(row) - 1];
        if (static_cast<std::size_t>(column) > cellsOfRow.size()) {
            cells += static_cast<std::size_t>(column) - cellsOfRow.size();
            cellsOfRow.resize(static_cast<std::size_t>(column));
        }
        if (cells > MaxWorkbookCells)
            Refuse(fileName, sheetName,
                   "more than " + std::to_string(MaxWorkbookCells) + " cells: expected a table of observations");
        cellsOfRow[static_cast<std::size_t>(column) - 1] = std::move(text);
    };

    QXmlStreamReader reader(xml);
    int row = 0, column = 0;
    bool inData = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // inData keeps <row> and <c> elements outside <sheetData> from being read as cells.
        if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("sheetData"))
            inData = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("sheetData")) {
            inData = true;
        } else if (inData && name == QLatin1String("row")) {
            const QStringView r = reader.attributes().value(QLatin1String("r"));
            bool ok = true;
            // A row without r follows the previous one, so after row 4 it is 5.
            const int number = r.isEmpty() ? row + 1 : r.toInt(&ok);
            if (!ok || number < 1 || number > MaxSheetRows)
                Refuse(fileName, sheetName,
                       "a row numbered \"" + Text(r.toString()) + "\": expected 1 to " + std::to_string(MaxSheetRows));
            row = number;
            column = 0;
        } else if (inData && name == QLatin1String("c")) {
            // A cell before any <row> goes into row 1.
            if (row == 0)
                row = 1;
            const QXmlStreamAttributes attributes = reader.attributes();
            const QStringView ref = attributes.value(QLatin1String("r"));
            // Without r, the cell is the next column of the current row. With r, its own row and
            // column win.
            int refColumn = column + 1, refRow = row;
            if (!ref.isEmpty() && !CellReference(ref, refColumn, refRow))
                Refuse(fileName, sheetName,
                       "a cell named \"" + Text(ref.toString()) + "\": expected a reference such as B3 within " +
                           std::to_string(MaxSheetColumns) + " columns and " + std::to_string(MaxSheetRows) + " rows");
            column = refColumn;
            const QString type = attributes.value(QLatin1String("t")).toString();
            QString value, inlineText;
            bool hasValue = false, hasInline = false;
            // The loop ends at this cell's end tag. <v> and <is> are read, and every other child
            // is skipped whole so its contents are not taken for the cell's.
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType inner = reader.readNext();
                if (inner == QXmlStreamReader::EndElement && reader.name() == QLatin1String("c"))
                    break;
                if (inner != QXmlStreamReader::StartElement)
                    continue;
                if (reader.name() == QLatin1String("v")) {
                    value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    hasValue = true;
                } else if (reader.name() == QLatin1String("is")) {
                    inlineText = RunsText(reader);
                    hasInline = true;
                } else {
                    reader.skipCurrentElement(); // <f>: the cached value in <v> stands
                }
            }
            // A broken cell ends the scan; XmlFault reports the error after the loop.
            if (reader.hasError())
                break;
            std::string text;
            if (type == QLatin1String("s")) {
                // A shared-string cell without <v> stores nothing.
                if (!hasValue)
                    continue;
                bool ok = false;
                // <v>3</v> takes the fourth entry of sharedStrings. An index that does not parse,
                // or that is past the end, is refused.
                const qulonglong index = value.trimmed().toULongLong(&ok);
                if (!ok || index >= sharedStrings.size())
                    Refuse(fileName, sheetName,
                           "cell " + ColumnLetters(column) + std::to_string(refRow) + " refers to shared string \"" +
                               Text(value) + "\": expected one of the workbook's " +
                               std::to_string(sharedStrings.size()) + " shared strings");
                text = sharedStrings[index];
            } else if (type == QLatin1String("inlineStr")) {
                // An inline cell uses its <is> runs, or its <v> text when it has none.
                text = Text(hasInline ? inlineText : value);
            } else if (type == QLatin1String("b")) {
                // Any value other than 1 is FALSE, an empty or missing one included.
                text = value.trimmed() == QLatin1String("1") ? "TRUE" : "FALSE";
            } else if (!hasValue) {
                continue; // a styled empty cell
            } else {
                text = Text(value); // a number, a formula's string (str), an error (e), a date (d)
            }
            put(refRow, column, std::move(text));
            // A following cell without r therefore stays in the row this cell referenced.
            row = refRow;
        }
    }
    if (reader.hasError())
        XmlFault(reader, fileName, sheetName, "sheet");
    return grid;
}

std::vector<TCellGrid> ReadWorkbookCells(const QByteArray& bytes, const std::string& fileName)
{
    TZipReader zip(bytes, fileName);

    bool found = false;
    const QByteArray workbook = zip.Part(QStringLiteral("xl/workbook.xml"), found);
    if (!found)
        Refuse(fileName, {}, "a zip archive without xl/workbook.xml: expected an Excel workbook (.xlsx)");
    const QByteArray relations = zip.Part(QStringLiteral("xl/_rels/workbook.xml.rels"), found);
    if (!found)
        Refuse(fileName, {}, "a workbook without xl/_rels/workbook.xml.rels: expected an Excel workbook (.xlsx)");
    const QByteArray sharedXml = zip.Part(QStringLiteral("xl/sharedStrings.xml"), found);
    // The shared strings part is optional. Without it the list is empty, and any shared-string
    // cell is refused.
    const std::vector<std::string> shared = found ? ReadSharedStrings(sharedXml, fileName) : std::vector<std::string>();

    // Relationship id -> the part it names.
    std::map<QString, QString> targets;
    {
        QXmlStreamReader reader(relations);
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes a = reader.attributes();
                QString target = a.value(QLatin1String("Target")).toString();
                // Targets are relative to the xl folder unless they start with a slash.
                // worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml,
                // /xl/worksheets/sheet2.xml becomes xl/worksheets/sheet2.xml, and cleanPath folds
                // any ../ steps.
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                // A repeated Id keeps the last target.
                targets[a.value(QLatin1String("Id")).toString()] = QDir::cleanPath(target);
            }
        if (reader.hasError())
            XmlFault(reader, fileName, {}, "workbook relationships");
    }
    std::vector<std::pair<QString, QString>> sheets; // name, part
    {
        QXmlStreamReader reader(workbook);
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = reader.attributes();
                QString id;
                // attribute.name() is the local name, so the relationship id is found whatever
                // prefix the workbook binds to its namespace.
                for (const QXmlStreamAttribute& attribute : a)
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                const QString name = a.value(QLatin1String("name")).toString();
                const auto it = targets.find(id);
                if (it == targets.end())
                    Refuse(fileName, Text(name),
                           "the sheet's part is not listed in xl/_rels/workbook.xml.rels: expected an Excel "
                           "workbook (.xlsx) as Excel or LibreOffice saves it");
                sheets.emplace_back(name, it->second);
            }
        if (reader.hasError())
            XmlFault(reader, fileName, {}, "workbook");
    }
    if (sheets.empty())
        Refuse(fileName, {}, "a workbook without sheets: expected at least one sheet of observations");

    std::vector<TCellGrid> grids;
    // Sheets are read in the order the workbook lists them, so the grids follow that order.
    for (const auto& [name, part] : sheets) {
        const QByteArray xml = zip.Part(part, found);
        if (!found)
            Refuse(fileName, Text(name),
                   "the sheet's part " + Text(part) + " is missing: expected an Excel workbook (.xlsx)");
        grids.push_back(ReadSheetCells(xml, shared, Text(name), fileName));
    }
    return grids;
}

TObservationImport ParseObservationBytes(const QByteArray& bytes, const std::string& fileName,
                                         const TColumnMapping& mapping)
{
    // Zip bytes are taken as a workbook; all other bytes are handed to ReadObservationsCsv as
    // text.
    if (IsZipArchive(bytes))
        return ParseObservationGrids(ReadWorkbookCells(bytes, fileName), fileName, mapping);
    return ReadObservationsCsv(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), fileName,
                               mapping);
}

namespace {

// The bytes of a regular file; throws TObservationImportError naming it.
QByteArray ReadRegularFile(const QString& path, const std::string& shown)
{
    // Opened without blocking, then checked on the descriptor itself: a named
    // pipe or a device put in the file's place is refused, never waited on.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Refuse(shown, {}, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info { };
    // fstat on the open descriptor checks the very file that will be read, whatever the path names
    // afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Refuse(shown, {}, "not a regular file: expected a CSV file or an Excel workbook (.xlsx)");
    }
    // The size from fstat refuses a large file before any byte is read.
    if (info.st_size > MaxObservationFileBytes) {
        ::close(fd);
        Refuse(shown, {},
               "larger than " + std::to_string(MaxObservationFileBytes >> 20) +
                   " MiB: expected a file of observations");
    }
    QFile file;
    // With AutoCloseHandle the QFile owns fd from here on and closes it even when a later Refuse
    // throws. Only a failed open needs the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Refuse(shown, {}, "cannot be read: " + Text(file.errorString()));
    }
    // One byte past the limit is requested, so a file that grew after fstat shows up as too large
    // instead of being cut short.
    const QByteArray bytes = file.read(MaxObservationFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        Refuse(shown, {}, "cannot be read: " + Text(file.errorString()));
    if (bytes.size() > MaxObservationFileBytes)
        Refuse(shown, {},
               "larger than " + std::to_string(MaxObservationFileBytes >> 20) +
                   " MiB: expected a file of observations");

    return bytes;
}

} // namespace

std::vector<TCellGrid> ReadObservationCells(const QString& path)
{
    // shown is the path with the platform's separators and appears in every message.
    const std::string shown = Text(QDir::toNativeSeparators(path));
    const QByteArray bytes = ReadRegularFile(path, shown);
    if (IsZipArchive(bytes))
        return ReadWorkbookCells(bytes, shown);
    return {ReadCsvCells(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), shown)};
}

TObservationImport ReadObservationFile(const QString& path, TObservationSet& set, const TColumnMapping& mapping)
{
    const std::string fileName = Text(QFileInfo(path).fileName());
    const std::string shown = Text(QDir::toNativeSeparators(path));
    const QByteArray bytes = ReadRegularFile(path, shown);
    // Parsing comes before any field of set is assigned, so a thrown import error leaves set
    // unchanged.
    TObservationImport import = ParseObservationBytes(bytes, shown, mapping);
    for (TObservation& o : import.Observations)
        o.File = fileName;
    set.FileName = fileName;
    set.Path = Text(QFileInfo(path).absoluteFilePath());
    // The hash covers the exact bytes parsed, which lets CheckObservationSource tell whether the
    // file changed since.
    set.Sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    set.Observations = import.Observations;
    return import;
}

TObservationSourceCheck CheckObservationSource(const TObservationSet& set, const QString& scenarioFile)
{
    TObservationSourceCheck check;
    if (set.Path.empty()) {
        check.State = TObservationSourceCheck::TState::NoFile;
        return check;
    }
    // The recorded absolute path is tried first, then a file of the recorded name in the scenario
    // file's folder. The source is therefore still found after both files have moved to another
    // folder together.
    const QStringList places = {QString::fromStdString(set.Path),
                                QFileInfo(scenarioFile).dir().filePath(QString::fromStdString(set.FileName))};
    check.State = TObservationSourceCheck::TState::Missing;
    check.Path = QDir::toNativeSeparators(places.front());
    // These values stand when neither place exists: state Missing, with the first place as Path.
    check.Problem = QStringLiteral("no such file");
    for (const QString& place : places) {
        if (!QFileInfo::exists(place))
            continue;
        check.Path = QDir::toNativeSeparators(place);
        try {
            const QByteArray bytes = ReadRegularFile(place, Text(check.Path));
            check.Sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        } catch (const TObservationImportError& error) {
            check.Problem = QString::fromStdString(error.what());
            return check;
        }
        // Both hashes are lowercase hex from toHex, so comparing the text tells the same bytes
        // from changed ones.
        check.State = check.Sha256.toStdString() == set.Sha256 ? TObservationSourceCheck::TState::Same
                                                               : TObservationSourceCheck::TState::Changed;
        check.Problem.clear();
        return check;
    }
    return check;
}
