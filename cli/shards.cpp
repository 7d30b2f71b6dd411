/*
 * Builds, writes and reads the identity line that heads a shard's runs CSV, works out a shard
 * number from a Slurm array task's environment, and merges shard files into one file for the whole
 * ensemble. EnsembleIdentity gathers the fields, including SHA-256 hashes of the scenario text and
 * the data files. ShardIdentityLine writes them with the shard last, and ParseShardIdentity reads
 * that layout back. MergeShards uses ReadParts to parse each part's first line, match its fields
 * against the first part's, and check that the shards tile runs 0 to Runs - 1 in the order given.
 * It then writes a 1/1 identity and passes each part's rows through CopyRows into one
 * TAtomicFileWriter, committing only after every part has been copied.
 */
#include "cli/shards.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

#include "analysis/ensemble.h"
#include "analysis/ensembleio.h"
#include "charts/report.h"
#include "model/datafile.h"
#include "model/numtext.h"
#include "model/parameters.h"
#include "model/resultsio.h"
#include "platform/atomicfile.h"
#include "velmora/version.h"

namespace {

// ParseShardIdentity requires the first separated field to equal this text exactly, so changing it
// makes files written before the change unreadable as shards.
const char* const IdentityStart = "# velmora-cli ensemble";
// ShardIdentityLine writes it between fields and ParseShardIdentity splits on it, so both must use
// the same text.
const char* const FieldSeparator = "; ";

// Messages go to std::ostream, so they are converted to the local 8-bit encoding first.
std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

// The text the scenario's hash is taken of: every parameter, every path and
// every posterior draw, each number in its shortest round-trip form.
QByteArray ScenarioText(const TScenarioParams& params, const TPosteriorResult* drawn)
{
    // The order follows ScenarioParameters, then the path entries, then the draws, so any change
    // in that order or in the number format changes the hash, and shards of the same scenario
    // would no longer merge.
    std::string text;
    for (const TParameterInfo& field : ScenarioParameters)
        text += std::string(field.Name) + '=' + FormatRoundTrip(params.*field.Member) + '\n';
    // Each path becomes one line such as "path NAME 12:0.5@SHAPE 24:1@SHAPE", with knots in stored
    // order.
    for (const TParamPathEntry& entry : params.Paths.Entries()) {
        text += std::string("path ") + FindParameter(entry.Member)->Name;
        for (const TPathKnot& knot : entry.Path.Knots)
            text +=
                ' ' + std::to_string(knot.Month) + ':' + FormatRoundTrip(knot.Value) + '@' + PathShapeName(knot.Shape);
        text += '\n';
    }
    // Without a posterior there is no "draws" section at all. A posterior with no names and no
    // draws still adds "draws\n", so the two hash differently.
    if (drawn) {
        text += "draws";
        for (const std::string& name : drawn->Names)
            text += ' ' + name;
        text += '\n';
        for (const std::vector<double>& draw : drawn->Draws) {
            // Commas go only between values, and each draw takes one line, so draws of different
            // lengths stay distinct.
            for (std::size_t k = 0; k < draw.size(); ++k) {
                if (k > 0)
                    text += ',';
                text += FormatRoundTrip(draw[k]);
            }
            text += '\n';
        }
    }
    return QByteArray::fromStdString(text);
}

// end is exclusive and callers pass end > first: (5, 6) gives "run 5", and (0, 250) gives "runs 0
// to 249".
QString RunsText(std::uint64_t first, std::uint64_t end)
{
    return end - first == 1 ? QStringLiteral("run %1").arg(first)
                            : QStringLiteral("runs %1 to %2").arg(first).arg(end - 1);
}

// Shard K of M as "K/M", for example "2/4".
QString ShardText(const TShardIdentity& identity)
{
    return QStringLiteral("%1/%2").arg(identity.Index).arg(identity.Count);
}

// A whole number of digits only, within 64 bits.
std::optional<std::uint64_t> WholeNumber(const QString& text)
{
    // Twenty digits is the most a 64-bit number can have. The pattern rejects signs, spaces and
    // empty text, and toULongLong still leaves ok false for twenty-digit values above 2^64 - 1.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
    bool ok = false;
    // When the pattern fails, ok stays false and the result is nullopt.
    const qulonglong value = digits.match(text).hasMatch() ? text.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// A part of the merge: its file, its identity and its runs.
struct TPart {
    QString File; // as given
    TShardIdentity Identity;
    // ShardRuns gives these from the identity, not from the file's rows; CopyRows later checks
    // that the rows agree.
    std::pair<std::uint64_t, std::uint64_t> Runs; // first, end
};

// Native separators are used so that messages show the path as the user's platform writes it.
QString PartName(const TPart& part) { return QDir::toNativeSeparators(part.File); }

QString PartRuns(const TPart& part)
{
    return QStringLiteral("shard %1, %2").arg(ShardText(part.Identity), RunsText(part.Runs.first, part.Runs.second));
}

// The shards of M that exactly fill the runs first .. end - 1, as "shard 2/4"
// or "shards 2/4, 3/4"; empty when they do not.
QString ShardsFilling(std::uint64_t runs, std::uint64_t m, std::uint64_t first, std::uint64_t end)
{
    QStringList shards;
    std::uint64_t at = first;
    // Walks shards 1..m in order and takes each shard that starts where the covered span ends and
    // does not pass end. If ShardRuns gave [0,25), [25,50), [50,75) and [75,100) for m = 4, then
    // first 25 and end 75 would give "shards 2/4, 3/4".
    for (std::uint64_t k = 1; k <= m && at < end; ++k) {
        const auto [a, b] = ShardRuns(runs, k, m);
        if (a == at && b <= end) {
            shards << QStringLiteral("%1/%2").arg(k).arg(m);
            at = b;
        }
    }
    // When the gap does not begin and end on shard boundaries of m, the result is empty and the
    // caller names the runs alone.
    if (at != end || shards.isEmpty())
        return {};
    return (shards.size() == 1 ? QStringLiteral("shard ") : QStringLiteral("shards ")) +
           shards.join(QStringLiteral(", "));
}

// The runs first .. end - 1 that no part holds, said with the shards of m that
// hold them.
QString MissingText(std::uint64_t runs, std::uint64_t m, std::uint64_t first, std::uint64_t end)
{
    // The verb agrees with what is named first: "shards 2/4, 3/4 (runs 25 to 74) are", but "runs
    // 30 to 32 are" and "run 30 is".
    const QString shards = ShardsFilling(runs, m, first, end);
    const QString what = RunsText(first, end);
    if (shards.isEmpty())
        return what + (end - first == 1 ? QStringLiteral(" is") : QStringLiteral(" are"));
    return QStringLiteral("%1 (%2) %3").arg(shards, what, shards.startsWith(QLatin1String("shards ")) ? "are" : "is");
}

// Why the merge stops; nothing is written then.
struct TMergeFailure {
    // Thrown anywhere inside the merge and caught only in MergeShards, which turns the message
    // into the single error line.
    explicit TMergeFailure(QString message) : Message(std::move(message)) { }
    QString Message;
};

// The parts' identities and runs, checked to be shards of one ensemble that
// cover its runs once each, in the order given.
std::vector<TPart> ReadParts(const QStringList& files)
{
    // The first part serves as the reference for every comparison below, so at least one file must
    // be given.
    std::vector<TPart> parts;
    for (const QString& file : files) {
        TPart part;
        part.File = file;
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            throw TMergeFailure(QStringLiteral("cannot read %1: %2").arg(PartName(part), input.errorString()));
        // Only the first line is read, up to 64 KiB. A longer line comes back without its '\n',
        // and ParseShardIdentity rejects it.
        const std::optional<TShardIdentity> identity = ParseShardIdentity(input.readLine(64 * 1024));
        if (!identity)
            throw TMergeFailure(QStringLiteral("%1 is not a shard's --runs-csv file: its first line is not the "
                                               "identity \"%2; ...\" that --shard writes")
                                    .arg(PartName(part), QLatin1String(IdentityStart)));
        part.Identity = *identity;
        part.Runs = ShardRuns(identity->Runs, identity->Index, identity->Count);
        parts.push_back(std::move(part));
    }
    const TPart& first = parts.front();
    // Field order does not matter here; keys are looked up by name, and a repeated key matches on
    // its first occurrence.
    for (const TPart& part : parts) {
        const auto value = [](const TPart& p, const QString& key) {
            for (const auto& [k, v] : p.Identity.Fields)
                if (k == key)
                    return std::optional<QString>(v);
            return std::optional<QString>();
        };
        // Keys are taken from both the first part and this part, so a key that only one of them
        // has is reported as "not given" on the other side. The first part compared with itself
        // always agrees.
        for (const TPart* a : {&first, &part})
            for (const auto& field : a->Identity.Fields) {
                const QString& key = field.first;
                const std::optional<QString> mine = value(part, key), theirs = value(first, key);
                if (mine != theirs)
                    throw TMergeFailure(
                        QStringLiteral("%1 is a shard of another ensemble than %2: its %3 is %4, not "
                                       "%5")
                            .arg(PartName(part), PartName(first), key,
                                 mine ? QLatin1Char('"') + *mine + QLatin1Char('"') : QStringLiteral("not given"),
                                 theirs ? QLatin1Char('"') + *theirs + QLatin1Char('"') : QStringLiteral("not given")));
            }
    }
    // Fields exclude the shard, so parts with different M can be merged when their runs tile. Only
    // the same K/M given twice is refused here, comparing each pair once.
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (parts[i].Identity.Index == parts[j].Identity.Index &&
                parts[i].Identity.Count == parts[j].Identity.Count)
                throw TMergeFailure(QStringLiteral("%1 repeats shard %2, given already as %3")
                                        .arg(PartName(parts[i]), ShardText(parts[i].Identity), PartName(parts[j])));

    // In run order, the parts must follow each other without a gap or an overlap.
    std::vector<std::size_t> order(parts.size());
    // Indices are sorted by run range rather than the parts themselves, so the given order is kept
    // for the order check at the end. The stable sort keeps equal ranges in the order given.
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&parts](std::size_t a, std::size_t b) { return parts[a].Runs < parts[b].Runs; });
    const std::uint64_t runs = first.Identity.Runs;
    // next is the first run that no earlier part in run order covers.
    std::uint64_t next = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const TPart& part = parts[order[n]];
        // A gap before this part is described with this part's M, which names the missing shards
        // when the gap falls on that M's boundaries.
        if (part.Runs.first > next)
            throw TMergeFailure(QStringLiteral("%1 missing: the next part in run order is %2 (%3)")
                                    .arg(MissingText(runs, part.Identity.Count, next, part.Runs.first), PartName(part),
                                         PartRuns(part)));
        // This cannot happen at n = 0, because next is still 0, so order[n - 1] exists here.
        if (part.Runs.first < next) {
            const TPart& before = parts[order[n - 1]];
            throw TMergeFailure(QStringLiteral("%1 (%2) repeats runs of %3 (%4)")
                                    .arg(PartName(part), PartRuns(part), PartName(before), PartRuns(before)));
        }
        next = part.Runs.second;
    }
    // Runs after the last part are missing too; the message uses the last part's M.
    if (next < runs)
        throw TMergeFailure(QStringLiteral("%1 missing: the last part in run order is %2 (%3)")
                                .arg(MissingText(runs, parts[order.back()].Identity.Count, next, runs),
                                     PartName(parts[order.back()]), PartRuns(parts[order.back()])));
    // Coverage is proven by this point, so the only remaining requirement is that the given order
    // equals run order. Given files a (shard 2/2) and b (shard 1/2), order is [1, 0]. At n = 0 the
    // message says that b (shard 1/2) is given after a (shard 2/2).
    for (std::size_t n = 0; n < order.size(); ++n)
        if (order[n] != n) {
            QStringList inOrder;
            for (const std::size_t i : order)
                inOrder << PartName(parts[i]);
            // The first place whose part is not the one that goes there: that one comes later.
            const TPart &misplaced = parts[order[n]], &before = parts[n];
            throw TMergeFailure(QStringLiteral("%1 (%2) is given after %3 (%4); give the parts in shard order: %5")
                                    .arg(PartName(misplaced), PartRuns(misplaced), PartName(before), PartRuns(before),
                                         inOrder.join(QLatin1Char(' '))));
        }
    return parts;
}

// The rows of part after its identity line, checked line by line, into writer.
void CopyRows(const TPart& part, TAtomicFileWriter& writer)
{
    // The part is opened again, and its identity line is skipped with the same 64 KiB cap
    // ReadParts used, so both read the same first line.
    QFile input(part.File);
    if (!input.open(QIODevice::ReadOnly))
        throw TMergeFailure(QStringLiteral("cannot read %1: %2").arg(PartName(part), input.errorString()));
    input.readLine(64 * 1024);
    QString error;
    const auto write = [&](const QByteArray& line) {
        if (!writer.Write(line.constData(), line.size(), error))
            throw TMergeFailure(
                QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(writer.FileName()), error));
    };
    std::uint64_t run = part.Runs.first, lineNumber = 1;
    const auto at = [&] { return QStringLiteral("%1, line %2").arg(PartName(part)).arg(lineNumber); };
    QByteArray line;
    while (!(line = input.readLine()).isEmpty()) {
        ++lineNumber;
        // A last line without '\n' means the file was cut off, for example by a shard that is
        // still writing.
        if (!line.endsWith('\n'))
            throw TMergeFailure(QStringLiteral("%1 ends within a line: the file is not whole").arg(at()));
        // Only the part whose runs start at 0 carries the "Run,..." header, on its second line.
        // Any other part must begin directly with its first row, so the merged file gets exactly
        // one header, and it comes first.
        if (lineNumber == 2 && part.Runs.first == 0) {
            if (!line.startsWith("Run,"))
                throw TMergeFailure(QStringLiteral("%1: the header \"Run,...\" of the rows expected").arg(at()));
            write(line);
            continue;
        }
        // The comma stops one number matching the start of another: when run 12 is expected, a row
        // "123,..." does not start with "12," and is refused.
        const QByteArray number = QByteArray::number(static_cast<qulonglong>(run)) + ',';
        // A row after the shard's last run is refused as well, so a part that holds extra runs
        // cannot pass.
        if (run >= part.Runs.second || !line.startsWith(number))
            throw TMergeFailure(QStringLiteral("%1: %2 expected, not \"%3\"")
                                    .arg(at(),
                                         run < part.Runs.second ? QStringLiteral("the row of run %1").arg(run)
                                                                : QStringLiteral("the end of its shard"),
                                         QString::fromUtf8(line.left(40).trimmed())));
        write(line);
        ++run;
    }
    // readLine returns empty both at end of file and on a read error; this tells the two apart.
    if (input.error() != QFileDevice::NoError)
        throw TMergeFailure(QStringLiteral("cannot read %1: %2").arg(PartName(part), input.errorString()));
    // Too few rows: a part that stops early names the last run it held, or says it held no row.
    if (run != part.Runs.second)
        throw TMergeFailure(
            QStringLiteral("%1 ends after %2 of its %3: the file is not whole")
                .arg(PartName(part),
                     run == part.Runs.first ? QStringLiteral("no row") : QStringLiteral("run %1").arg(run - 1),
                     PartRuns(part)));
}

} // namespace

// Any field that differs between two shards makes MergeShards refuse to merge them. Fields holds
// only what decides the runs; Index and Count are kept apart so that shards of one ensemble share
// identical Fields.
TShardIdentity EnsembleIdentity(const TCliEnsemble& ensemble, const TModelWorkspace& ws, const TScenarioParams& base,
                                const TPosteriorResult* drawn, const QDir& dataDir)
{
    TShardIdentity identity;
    identity.Runs = ensemble.Runs;
    identity.Index = ensemble.ShardIndex;
    identity.Count = ensemble.ShardCount;
    QStringList ranges;
    for (const TParamRange& range : ensemble.Ranges)
        ranges << (range.Target == TRangeTarget::KnotMonth ? QStringLiteral("month:") : QString()) +
                      RangeOptionText(range);
    // The period is written as the labels of its first and last months, joined by "..".
    const TResultsPeriod period{ws.StartMonth, ws.StartYear, ws.MonthCount};
    identity.Fields = {
        {QStringLiteral("version"), QLatin1String(VELMORA_RELEASE)},
        {QStringLiteral("runs"), QString::number(ensemble.Runs)},
        {QStringLiteral("seed"), QString::number(ensemble.Seed)},
        {QStringLiteral("sampling"), QLatin1String(SamplingKey(ensemble.Sampling))},
        {QStringLiteral("vary"), ranges.join(QLatin1Char(' '))},
        {QStringLiteral("period"),
         QString::fromStdString(PeriodMonthLabel(period, 0) + ".." + PeriodMonthLabel(period, period.MonthCount - 1))},
        {QStringLiteral("scenario-sha256"),
         QString::fromLatin1(QCryptographicHash::hash(ScenarioText(base, drawn), QCryptographicHash::Sha256).toHex())},
    };
    // Each of the two data files adds a "NAME-sha256" field hashing its content in dataDir, so
    // shards run on different data do not merge.
    for (const char* name : {NonDrugUsersFileName, DrugUsersFileName})
        identity.Fields.emplace_back(QLatin1String(name) + QStringLiteral("-sha256"),
                                     FileSha256(dataDir.absoluteFilePath(QLatin1String(name))));
    return identity;
}

// The shard goes last because ParseShardIdentity takes the last field as the shard, as in "#
// velmora-cli ensemble; version=...; runs=1000; ...; shard=2/4\n".
std::string ShardIdentityLine(const TShardIdentity& identity)
{
    QString line = QLatin1String(IdentityStart);
    for (const auto& [key, value] : identity.Fields)
        line += QLatin1String(FieldSeparator) + key + QLatin1Char('=') + value;
    line += QLatin1String(FieldSeparator) + QStringLiteral("shard=") + ShardText(identity) + QLatin1Char('\n');
    // toStdString encodes UTF-8, which matches the fromUtf8 that ParseShardIdentity uses.
    return line.toStdString();
}

std::optional<TShardIdentity> ParseShardIdentity(const QByteArray& line)
{
    // A line with no '\n', either cut at the 64 KiB cap or at end of file, is not taken as an
    // identity.
    if (!line.endsWith('\n'))
        return std::nullopt;
    // Only the '\n' is removed. With "\r\n" line ends the '\r' stays on the shard field, and the
    // pattern below then fails.
    QStringList fields = QString::fromUtf8(line.chopped(1)).split(QLatin1String(FieldSeparator));
    // At least three fields are needed: the prefix, one ensemble field and the shard.
    if (fields.size() < 3 || fields.takeFirst() != QLatin1String(IdentityStart))
        return std::nullopt;
    TShardIdentity identity;
    static const QRegularExpression shard(QStringLiteral("^shard=(\\d{1,20})/(\\d{1,20})$"));
    // The shard must be the last field, in the form "shard=K/M".
    const QRegularExpressionMatch match = shard.match(fields.takeLast());
    // 0: not given, or not a whole number.
    const std::uint64_t k = match.hasMatch() ? WholeNumber(match.captured(1)).value_or(0) : 0;
    const std::uint64_t m = match.hasMatch() ? WholeNumber(match.captured(2)).value_or(0) : 0;
    std::uint64_t runs = 0;
    for (const QString& field : fields) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // A key must not be empty, but a value may be, as with "vary=" when no ranges are varied.
        if (equals <= 0)
            return std::nullopt;
        identity.Fields.emplace_back(field.left(equals), field.mid(equals + 1));
        // When "runs" is missing or is not a whole number, runs stays 0, so m > runs fails for any
        // m of at least 1.
        if (identity.Fields.back().first == QLatin1String("runs"))
            runs = WholeNumber(identity.Fields.back().second).value_or(0);
    }
    // The shard must satisfy 1 ≤ K ≤ M ≤ runs, so "shard=3/4" with "runs=2" is refused.
    if (k < 1 || k > m || m > runs)
        return std::nullopt;
    identity.Runs = runs;
    identity.Index = k;
    identity.Count = m;
    return identity;
}

// Returns a message on failure and nullopt on success. k, m and source are written only on
// success.
std::optional<QString> ShardOfSlurmArray(const QProcessEnvironment& environment, std::uint64_t runs, std::uint64_t& k,
                                         std::uint64_t& m, QString& source)
{
    const QString looked = QStringLiteral("--shard auto takes the shard from a Slurm array job's SLURM_ARRAY_TASK_ID, "
                                          "SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT");
    QStringList given;
    std::optional<std::uint64_t> values[3];
    const char* names[3] = {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_COUNT"};
    // All three variables are required, and the first one that is unset or not a whole number ends
    // the search with its name.
    for (int i = 0; i < 3; ++i) {
        const QString name = QLatin1String(names[i]);
        if (!environment.contains(name))
            return QStringLiteral("%1, but %2 is not set: run it as a task of sbatch --array=1-M").arg(looked, name);
        const QString text = environment.value(name);
        values[i] = WholeNumber(text);
        if (!values[i])
            return QStringLiteral("%1, but %2 is \"%3\", not a whole number").arg(looked, name, text);
        given << name + QLatin1Char('=') + text;
    }
    const std::uint64_t id = *values[0], min = *values[1], count = *values[2];
    // An array of evenly spaced task ids (1-M, or MIN-MAX:STEP) gives shard
    // (ID - MIN) / STEP + 1 of COUNT; a list of ids that are not has no order of shards.
    std::uint64_t step = 1;
    // A step that is set but is zero or not a whole number becomes 0, which fails evenlySpaced
    // below.
    if (environment.contains(QStringLiteral("SLURM_ARRAY_TASK_STEP"))) {
        const std::optional<std::uint64_t> s = WholeNumber(environment.value(QStringLiteral("SLURM_ARRAY_TASK_STEP")));
        step = s && *s > 0 ? *s : 0;
        given << QStringLiteral("SLURM_ARRAY_TASK_STEP=") + environment.value(QStringLiteral("SLURM_ARRAY_TASK_STEP"));
    }
    std::optional<std::uint64_t> max;
    if (environment.contains(QStringLiteral("SLURM_ARRAY_TASK_MAX"))) {
        max = WholeNumber(environment.value(QStringLiteral("SLURM_ARRAY_TASK_MAX")));
        given << QStringLiteral("SLURM_ARRAY_TASK_MAX=") + environment.value(QStringLiteral("SLURM_ARRAY_TASK_MAX"));
    }
    // With --array=3-11:4, MIN is 3, MAX is 11, STEP is 4 and COUNT is 3. Task 7 gives (7 - 3) % 4
    // = 0 and (7 - 3) / 4 = 1 < 3, and MAX checks as (11 - 3) / 4 + 1 = 3 = COUNT, so the task is
    // shard 2 of 3. A MAX that is set but unreadable fails the check.
    const bool evenlySpaced = step > 0 && count > 0 && id >= min && (id - min) % step == 0 &&
                              (id - min) / step < count &&
                              (!environment.contains(QStringLiteral("SLURM_ARRAY_TASK_MAX")) ||
                               (max && *max >= min && (*max - min) % step == 0 && (*max - min) / step + 1 == count));
    if (!evenlySpaced)
        return QStringLiteral("%1, and %2 give no shard: the array's task ids must be evenly spaced "
                              "(sbatch --array=1-M, or MIN-MAX:STEP)")
            .arg(looked, given.join(QStringLiteral(", ")));
    // ParseShardIdentity refuses M > runs, so such a split is stopped here, before any run is
    // made.
    if (count > runs)
        return QStringLiteral("--shard auto: the array's %1 tasks are more than --runs (%2)").arg(count).arg(runs);
    k = (id - min) / step + 1;
    m = count;
    source = QStringLiteral("--shard auto: shard %1/%2 from the Slurm array job (%3)")
                 .arg(k)
                 .arg(m)
                 .arg(given.join(QStringLiteral(", ")));
    return std::nullopt;
}

int MergeShards(const QString& out, const QStringList& parts, std::ostream& summary, std::ostream& err)
{
    const QString outName = QDir::toNativeSeparators(out);
    try {
        // This check comes before anything is read, so out can never be a file that is also one of
        // the inputs.
        for (const QString& part : parts)
            if (SameFile(out, part))
                throw TMergeFailure(QStringLiteral("the merged file %1 is the part %2; it never replaces a part")
                                        .arg(outName, QDir::toNativeSeparators(part)));
        const std::vector<TPart> checked = ReadParts(parts);
        // The merged file keeps the first part's fields and Runs with shard 1/1, so its identity
        // reads back as a whole ensemble.
        TShardIdentity whole = checked.front().Identity;
        whole.Index = whole.Count = 1;
        TAtomicFileWriter writer(out);
        QString error;
        const std::string identity = ShardIdentityLine(whole);
        // The identity is written before any rows, so the merged file has the same layout as a
        // shard's file.
        if (!writer.Open(error) || !writer.Write(identity.data(), static_cast<qint64>(identity.size()), error))
            throw TMergeFailure(QStringLiteral("cannot write %1: %2").arg(outName, error));
        for (const TPart& part : checked)
            CopyRows(part, writer);
        // Commit is reached only after every part has been copied without a TMergeFailure.
        if (!writer.Commit(error))
            throw TMergeFailure(QStringLiteral("cannot write %1: %2").arg(outName, error));
        // The summary is written only after a successful commit.
        summary << "Merged " << checked.size() << (checked.size() == 1 ? " shard" : " shards") << " of " << whole.Runs
                << " runs into " << Local(outName) << '\n';
    } catch (const TMergeFailure& failure) {
        err << "velmora-cli: --merge-shards: " << Local(failure.Message) << '\n';
        // Every refusal, including a failed write, returns the same bad-arguments status.
        return CliBadArguments;
    }
    return CliSuccess;
}
