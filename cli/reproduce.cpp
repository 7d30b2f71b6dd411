/*
 * Builds the reproduce line, a shell command that gives the same figures again, as one string per
 * line joined by backslash continuations, and reads such lines back into arguments. ReproduceLines
 * walks the option table in order and asks each option's Write for its values, so the table's
 * order is the command's order. ReportReproduceLines first rebuilds a TCliOptions from a report's
 * content, setting the ensemble, tornado or second run it shows. ReproduceArguments undoes the
 * joining and the quoting ShellWord produces.
 */
#include "cli/reproduce.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A word as a shell reads it back: single-quoted unless it holds only
// characters a shell leaves alone.
QString ShellWord(const QString& word)
{
    // The empty word does not match, because + needs one character, and so comes out as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing is special inside single quotes, so an embedded quote closes the quoting, is escaped
    // and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

std::vector<std::string> ReproduceLines(const TCliOptions& options)
{
    QStringList lines{QStringLiteral("velmora-cli")};
    const unsigned command = CliCommandOf(options);
    const TCliOption* figures = nullptr;
    for (const TCliOption& option : CliOptionTable()) {
        const QString flag = QStringLiteral("--") + QLatin1String(option.Name);
        if (option.Write)
            for (const QString& value : option.Write(options))
                lines << (value.isEmpty() && !*option.ValueName ? flag : flag + QLatin1Char(' ') + ShellWord(value));
        // The first option in table order that prints figures of this command is added with "-" at
        // the end, so the command prints its figures on standard output.
        if (!figures && (option.PrintsFiguresOf & command))
            figures = &option;
    }
    if (figures)
        lines << QStringLiteral("--%1 -").arg(QLatin1String(figures->Name));
    std::vector<std::string> result;
    for (qsizetype i = 0; i < lines.size(); ++i)
        result.push_back((i + 1 < lines.size() ? lines[i] + QStringLiteral(" \\") : lines[i]).toStdString());
    return result;
}

std::vector<std::string> ReportReproduceLines(const TReportContent& content)
{
    TCliOptions options;
    options.Scenario.Preset = content.Preset;
    // A report without runs falls back to the preset's own parameters.
    options.Scenario.Params = content.Runs.empty() ? PresetParams(content.Preset) : content.Runs.front().Params;
    if (const TModelWorkspace* ws = content.Workspace) {
        options.StartMonth = ws->StartMonth;
        options.StartYear = ws->StartYear;
        options.EndMonth = ws->EndMonth;
        options.EndYear = ws->EndYear;
    }
    if (!content.DataFiles.isEmpty())
        options.DataDir = QFileInfo(content.DataFiles.front()).absolutePath();
    if (content.Tornado) {
        const TSensitivityResult& result = content.Tornado->Result;
        options.Scenario.Preset = TPreset::UserDefined;
        options.Scenario.Params = result.Base.Params;
        TCliTornado& tornado = options.Tornado.emplace();
        tornado.Outcome = result.Outcome;
        for (const TSensitivityRow& row : result.Rows) {
            TParamRange range = row.Moved();
            // Each tornado row becomes a uniform range from the value it was moved down to up to
            // the value it was moved up to, with the mode at the low end.
            range.Kind = TDistributionKind::Uniform;
            range.Low = range.Mode = row.Low.Value;
            range.High = row.High.Value;
            tornado.Ranges.push_back(range);
        }
        tornado.Ranges = InRecordOrder(std::move(tornado.Ranges));
    } else if (content.Uncertainty) {
        // The bands are drawn around the user-defined run when there is one: it is the ensemble's base.
        if (content.Runs.size() > 1) {
            options.Scenario.Preset = TPreset::UserDefined;
            options.Scenario.Params = content.Runs[1].Params;
        }
        const TSamplingPlan& plan = content.Uncertainty->Plan;
        TCliEnsemble& ensemble = options.Ensemble.emplace();
        ensemble.Runs = plan.RunCount;
        ensemble.Seed = plan.Seed;
        ensemble.Sampling = plan.Method;
        ensemble.Ranges = plan.Ranges;
    } else if (content.Runs.size() > 1) {
        TCliRun versus;
        versus.Preset = TPreset::UserDefined;
        versus.Params = content.Runs[1].Params;
        options.Versus = versus;
    }
    return ReproduceLines(options);
}

QStringList ReproduceArguments(const std::vector<std::string>& lines)
{
    QString text;
    for (const std::string& line : lines)
        text += QString::fromStdString(line) + QLatin1Char('\n');
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A backslash before a line feed is dropped with the line feed, as a shell does; the space
        // before it already ended the word.
        if (ch == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i; // a line continued
        } else if (ch == QLatin1Char('\'')) {
            // A quote with no closing partner takes the rest of the text. inWord is set even for
            // '', so an empty quoted word still becomes an empty argument.
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            word += text.mid(i + 1, (end < 0 ? text.size() : end) - i - 1);
            i = end < 0 ? text.size() : end;
            inWord = true;
        } else if (ch == QLatin1Char('\\') && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (ch.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    // The first word is the program name, which arguments to the parser do not include here.
    if (!words.isEmpty())
        words.removeFirst();
    return words;
}
