// The PDF report: its pages and sections with and without the analyses, the
// figures it prints for people (read back with pdfinfo and pdftotext from
// poppler-utils), an older file kept when a report fails, and the command line
// it prints, read from the page and run as a real velmora-cli process (ctest
// passes the binary in VELMORA_CLI).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <memory>

#include "model/ranges.h"
#include "charts/report.h"
#include "cli/reproduce.h"
#include "model/comparison.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/resultsio.h"
#include "run_program.h"
#include "support/tempdir.h"

namespace {

const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

int PdfPages(const QString& file)
{
    const TProcessRun run = RunProgram(QStringLiteral("pdfinfo"), {file});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run.Out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text of the document with runs of white space as one space (a table's
// cells and wrapped lines come out on lines of their own).
QString PdfText(const QString& file)
{
    const TProcessRun run = RunProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    return run.Out.simplified();
}

// April 2002 to March 2012: 120 months, the history files of the source tree.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws_ = std::make_unique<TModelWorkspace>();
        ws_->StartMonth = 4;
        ws_->StartYear = 2002;
        ws_->EndMonth = 3;
        ws_->EndYear = 2012;
        ws_->MonthCount = ComputeMonthCount(*ws_);
        ws_->Constants = ModelConstants();
        nonUsers_ = SourceData + QStringLiteral("/HIV_NonDrugUsers.txt");
        users_ = SourceData + QStringLiteral("/HIV_DrugUsers.txt");
        LoadDataFile(nonUsers_.toStdString(), ws_->NonDrugUsersData, '.');
        LoadDataFile(users_.toStdString(), ws_->DrugUsersData, '.');
        user_ = PresetParams(TPreset::Pessimistic); // two values changed below
        user_.TaxRate = 31.25;
        user_.ArvCoverage = 47.5;
    }

    // The content as a caller hands it over: the runs made, the line written.
    TReportContent Input() const { return Content(*ws_); }

    TReportContent Content(const TModelWorkspace& ws) const
    {
        TReportContent input;
        input.ScenarioName = QStringLiteral("Сценарий проверки");
        input.Date = QDate(2026, 3, 9);
        input.Version = QStringLiteral("9.8.7");
        input.Workspace = &ws;
        input.Preset = TPreset::Pessimistic;
        input.Runs = ReportRunRows(TPreset::Pessimistic, PresetParams(TPreset::Pessimistic), user_);
        try {
            RunComparison(ws, input.Runs);
        } catch (const std::exception& error) {
            input.Runs.front().Error = error.what();
        }
        input.DataFiles = {nonUsers_, users_};
        input.ReproduceLines = ReportReproduceLines(input);
        return input;
    }

    TReportUncertainty Uncertainty() const
    {
        TEnsembleSettings settings;
        settings.Sampling.Ranges = {UniformRange(FieldIndex("TaxRate"), 25, 35)};
        settings.Sampling.RunCount = 40;
        settings.Sampling.Seed = 7;
        settings.Parallel.Threads = 1;
        return {settings.Sampling, RunEnsemble(*ws_, user_, settings)};
    }

    TReportTornado Tornado() const
    {
        TSensitivitySettings settings;
        settings.Ranges = {UniformRange(FieldIndex("TaxRate"), 25, 35),
                           UniformRange(FieldIndex("ArvCoverage"), 20, 80)};
        settings.Parallel.Threads = 1;
        return {RunSensitivity(*ws_, user_, settings)};
    }

    static std::size_t FieldIndex(const char* name) { return ParameterIndex(*FindParameter(name)); }

    std::unique_ptr<TModelWorkspace> ws_;
    QString nonUsers_, users_;
    TScenarioParams user_;
    TTempDir dir_;
};

// The present value of a run of params over the fixture's period, made here
// apart from the report.
double PresentValue(const TModelWorkspace& ws, const TScenarioParams& params)
{
    auto results = std::make_unique<TRunResults>();
    RunModel(ws, params, *results);
    return results->GdpPresentValue;
}

QString PdfPageText(const QString& file, int page)
{
    const QString n = QString::number(page);
    const TProcessRun run = RunProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-f"), n, QStringLiteral("-l"), n, file, QStringLiteral("-")});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    return run.Out.simplified();
}

// Five significant digits in the locale's format, as Qt's own general form gives
// them: the independent figure of a value between 0.001 and 99 999.
QString Rounded(double value, const QLocale& locale = QLocale(QLocale::Russian))
{
    return QString::number(value, 'g', 5).replace(QLatin1Char('.'), locale.decimalPoint());
}

// A whole number of people, digits grouped by threes, as PdfText reads it (the
// narrow spaces between the groups as spaces).
QString People(double value)
{
    QString digits = QString::number(std::llround(value));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

TEST_F(ReportTest, TheSectionTableGivesContentsHeadingsAndPageTotals)
{
    struct TCase {
        bool Uncertainty, Tornado;
    };
    for (const TCase& c : {TCase{false, false}, TCase{true, false}, TCase{false, true}, TCase{true, true}}) {
        SCOPED_TRACE(testing::Message() << "uncertainty " << c.Uncertainty << ", tornado " << c.Tornado);
        TReportContent input = Input();
        if (c.Uncertainty)
            input.Uncertainty = Uncertainty();
        if (c.Tornado)
            input.Tornado = Tornado();
        const QString file = Q(dir_.Path() / "report.pdf");
        int pages = 0;
        ASSERT_EQ(WriteReportPdf(input, file, {}, &pages), QString());
        EXPECT_EQ(PdfPages(file), pages);
        const QString text = PdfText(file);

        // Each section numbered once, in the contents and again as its heading.
        const QStringList titles = ReportSectionTitles(input);
        EXPECT_EQ(titles.size(), 5 + c.Uncertainty + c.Tornado);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            EXPECT_TRUE(titles[i].startsWith(QStringLiteral("%1. ").arg(i + 1))) << titles[i].toStdString();
            EXPECT_EQ(text.count(titles[i]), 2) << titles[i].toStdString();
        }
        EXPECT_EQ(titles.filter(QStringLiteral("Анализ неопределённости")).size(), c.Uncertainty ? 1 : 0);
        EXPECT_EQ(titles.filter(QStringLiteral("Анализ чувствительности")).size(), c.Tornado ? 1 : 0);
        EXPECT_EQ(text.contains(QStringLiteral("Анализ неопределённости")), c.Uncertainty);
        EXPECT_EQ(text.contains(QStringLiteral("Анализ чувствительности")), c.Tornado);
        for (const char* always : {"Параметры сценария", "Результаты", "Диаграммы", "Годовые значения", "SHA-256",
                                   "Константы модели", "Сценарий проверки", "09.03.2026", "9.8.7"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(always))) << always;
        // Every page says which of how many it is.
        for (int page = 1; page <= pages; ++page)
            EXPECT_TRUE(text.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pages))) << page;
        EXPECT_FALSE(text.contains(QStringLiteral("стр. %1 из").arg(pages + 1)));
    }
}

TEST_F(ReportTest, FiguresAreRoundedForPeopleInTheReportsLocale)
{
    const TReportContent russian = Input();
    TReportContent plain = Input();
    plain.Locale = QLocale::c();
    const double pessimistic = PresentValue(*ws_, PresetParams(TPreset::Pessimistic));
    const double user = PresentValue(*ws_, user_);
    TScenarioParams healthy = user_;
    healthy.Multiplier = 0;
    const double lost = PresentValue(*ws_, healthy) - user;
    for (const TReportContent* content : std::initializer_list<const TReportContent*>{&russian, &plain}) {
        const QLocale& locale = content->Locale;
        SCOPED_TRACE(locale.name().toStdString());
        const QString file = Q(dir_.Path() / "report.pdf");
        ASSERT_EQ(WriteReportPdf(*content, file), QString());
        const QString text = PdfText(file);

        EXPECT_TRUE(text.contains(QStringLiteral("апрель 2002 — март 2012, 120 мес.")));
        // The preset by its Russian name, never by the batch runner's English one.
        EXPECT_TRUE(text.contains(QStringLiteral("«Пессимистический»")));
        EXPECT_FALSE(text.contains(QStringLiteral("Pessimistic")));
        // The two user values that differ, beside the preset's.
        EXPECT_TRUE(text.contains(Rounded(31.25, locale)));
        EXPECT_TRUE(text.contains(Rounded(47.5, locale)));
        EXPECT_TRUE(text.contains(QStringLiteral("Выделены 2 ")));
        EXPECT_TRUE(text.contains(Rounded(PresetParams(TPreset::Pessimistic).TaxRate, locale)));
        // Present values to five significant digits, with their unit; not the exact ones.
        for (const double value : {pessimistic, user, lost})
            EXPECT_TRUE(text.contains(Rounded(value, locale))) << Rounded(value, locale).toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("«Пессимистический»: %1 (индекс ВВП × мес.)").arg(Rounded(pessimistic, locale))));
        EXPECT_FALSE(text.contains(QString::fromStdString(FormatRoundTrip(pessimistic))));
        // People whole, grouped by thin spaces; the population constant too.
        for (const TComparisonRow& row : content->Runs) {
            EXPECT_TRUE(text.contains(People(row.Summary.NewInfections)))
                << People(row.Summary.NewInfections).toStdString();
            EXPECT_TRUE(text.contains(People(row.Summary.HivDeaths)));
        }
        EXPECT_TRUE(text.contains(QStringLiteral("144 000 000")));
        // No exponent in any table (the pages of figures draw the charts' own axes).
        for (int page = 1; page <= PdfPages(file); ++page) {
            const QString one = PdfPageText(file, page);
            if (!one.contains(QStringLiteral("Рис. ")))
                EXPECT_FALSE(one.contains(QRegularExpression(QStringLiteral("\\d[eE][-+]\\d")))) << page;
        }
        // The other locale's figures nowhere.
        const QLocale other = locale.decimalPoint() == QStringLiteral(".") ? QLocale(QLocale::Russian) : QLocale::c();
        for (const double value : {pessimistic, user, lost})
            EXPECT_FALSE(text.contains(Rounded(value, other))) << Rounded(value, other).toStdString();
    }

    // The hashes of the files as sha256sum gives them.
    const QString file = Q(dir_.Path() / "report.pdf");
    ASSERT_EQ(WriteReportPdf(russian, file), QString());
    const QString text = PdfText(file);
    for (const QString& data : {nonUsers_, users_}) {
        const TProcessRun sum = RunProgram(QStringLiteral("sha256sum"), {data});
        ASSERT_EQ(sum.Status, 0);
        EXPECT_TRUE(text.contains(sum.Out.section(QLatin1Char(' '), 0, 0))) << data.toStdString();
    }
}

TEST(ReportFigure, RoundsToFiveSignificantDigitsWithoutExponents)
{
    const QLocale russian(QLocale::Russian);
    const QString nb(QChar(0x202F));
    struct TCase {
        double Value;
        bool Whole;
        QString Russian, Plain;
    };
    const TCase cases[] = {
        {0, false, "0", "0"},
        {0.3, false, "0,3", "0.3"},
        {31.25, false, "31,25", "31.25"},
        {128.299930879415, false, "128,3", "128.3"},
        {0.196958854867802, false, "0,19696", "0.19696"},
        {1234.5678, false, "1234,6", "1234.6"},
        {12345.678, false, "12" + nb + "346", "12" + nb + "346"},
        {123456789.0, false, "123" + nb + "460" + nb + "000", "123" + nb + "460" + nb + "000"},
        {-0.7, false, "-0,7", "-0.7"},
        {6233964.16249422, true, "6" + nb + "233" + nb + "964", "6" + nb + "233" + nb + "964"},
        {0.4, true, "0", "0"},
        {0.0025, false, "0,0025", "0.0025"},
        {2.7e-6, false, "< 0,001", "< 0.001"},
        {-4e-9, false, "> -0,001", "> -0.001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ReportFigure(c.Value, russian, c.Whole), c.Russian);
        EXPECT_EQ(ReportFigure(c.Value, QLocale::c(), c.Whole), c.Plain);
    }
}

TEST_F(ReportTest, AFailedOrCancelledReportKeepsTheOlderFile)
{
    const std::string older = "%PDF older report";
    const QString file = QString::fromStdString(dir_.Write("report.pdf", older));

    TModelWorkspace broken = *ws_;
    broken.MonthCount = 1; // a period no run accepts
    const TReportContent input = Content(broken);
    EXPECT_NE(WriteReportPdf(input, file), QString());
    EXPECT_EQ(dir_.Read("report.pdf"), older);

    // Cancelled among the chart pages: no half document.
    int calls = 0;
    EXPECT_EQ(WriteReportPdf(Input(), file, [&calls](int, int) { return ++calls < 4; }), QString());
    EXPECT_GE(calls, 4);
    EXPECT_EQ(dir_.Read("report.pdf"), older);

    // A folder that does not exist: the reason, and nothing written.
    EXPECT_NE(WriteReportPdf(Input(), Q(dir_.Path() / "missing" / "report.pdf")), QString());
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "missing"));
}

// Splits the line as a POSIX shell would split what the reproduce lines quote.
QStringList ShellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (const QChar ch : line) {
        if (quoted) {
            if (ch == QLatin1Char('\''))
                quoted = false;
            else
                word += ch;
        } else if (ch == QLatin1Char('\'')) {
            quoted = inWord = true;
        } else if (ch == QLatin1Char(' ')) {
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
    return words;
}

// The command as the page prints it: from the line that starts with the
// program's name, each line ending in a backslash continued by the next.
QString PrintedCommand(const QString& file)
{
    const TProcessRun run = RunProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QString command;
    bool in = false;
    for (const QString& raw : run.Out.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!in && !line.startsWith(QStringLiteral("velmora-cli")))
            continue;
        in = true;
        if (!line.endsWith(QLatin1Char('\\')))
            return command + line;
        command += line.chopped(1);
    }
    return command;
}

TEST_F(ReportTest, TheReproduceLineReadFromThePageGivesThePresentValuesOfTheReport)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const TReportContent input = Input();
    const QString file = Q(dir_.Path() / "report.pdf");
    ASSERT_EQ(WriteReportPdf(input, file), QString());
    const QString text = PdfText(file);

    // One option a line: every line but the first starts with an option.
    const QString command = PrintedCommand(file);
    const QStringList words = ShellWords(command);
    ASSERT_GT(words.size(), 1) << command.toStdString();
    EXPECT_EQ(words.front(), QStringLiteral("velmora-cli"));
    for (const std::string& line : input.ReproduceLines)
        EXPECT_TRUE(line.rfind("velmora-cli", 0) == 0 || line.rfind("--", 0) == 0) << line;
    const TProcessRun run = RunProgram(program, words.mid(1));
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QRegularExpression pv(QStringLiteral("GDP present value: (\\S+)"));
    QStringList values;
    // The command's output takes standard output; the summary for people is on standard error then.
    for (auto it = pv.globalMatch(run.Err); it.hasNext();)
        values << it.next().captured(1);
    ASSERT_EQ(values.size(), 2) << run.Err.toStdString();
    const QString preset = Rounded(values[0].toDouble());
    const QString user = Rounded(values[1].toDouble());
    EXPECT_TRUE(text.contains(QStringLiteral("«Пессимистический»: ") + preset)) << preset.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("«Определяемый пользователем»: ") + user)) << user.toStdString();
}

TEST_F(ReportTest, BatchRunnerWritesTheReportWithItsEnsemble)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const QString plain = Q(dir_.Path() / "plain.pdf");
    TProcessRun run = RunProgram(program,
                                 {"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-04", "--end",
                                  "2012-03", "--vs", "user", "--vs-set", "TaxRate=31.25", "--report", plain},
                                 true);
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // Nothing on standard error, not even Qt's word about a missing runtime folder.
    EXPECT_EQ(run.Err, QString());
    const int plainPages = PdfPages(plain);
    EXPECT_TRUE(PdfText(plain).contains(QStringLiteral("стр. %1 из %1").arg(plainPages)));
    const QString pv = QRegularExpression(QStringLiteral("GDP present value: (\\S+)")).match(run.Out).captured(1);
    ASSERT_FALSE(pv.isEmpty());
    EXPECT_TRUE(PdfText(plain).contains(Rounded(pv.toDouble())));
    // The title names the presets in Russian.
    EXPECT_TRUE(
        PdfText(plain).contains(QStringLiteral("Пессимистический — Определяемый пользователем (TaxRate=31.25)")));

    const QString ensemble = Q(dir_.Path() / "ensemble.pdf");
    run = RunProgram(program, {"--data", SourceData, "--start", "2002-04", "--end", "2012-03", "--runs", "30", "--vary",
                               "TaxRate=25:35", "--quiet", "--report", ensemble});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_GT(PdfPages(ensemble), plainPages - 1);
    const QString text = PdfText(ensemble);
    EXPECT_TRUE(text.contains(QStringLiteral("Анализ неопределённости")));
    EXPECT_TRUE(text.contains(QStringLiteral("--runs 30")));
    EXPECT_TRUE(text.contains(QStringLiteral("Число расчётов: 30")));

    const QString tornado = Q(dir_.Path() / "tornado.pdf");
    run = RunProgram(program, {"--data", SourceData, "--start", "2002-04", "--end", "2012-03", "--tornado",
                               "GdpPresentValue", "--vary", "TaxRate=25:35", "--report", tornado});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_GT(PdfPages(tornado), plainPages - 1);
    EXPECT_TRUE(PdfText(tornado).contains(QStringLiteral("Анализ чувствительности")));
    EXPECT_FALSE(PdfText(tornado).contains(QStringLiteral("Анализ неопределённости")));
}

// A calibration with a posterior gets its own section (one row of the
// section table) in the batch runner's report: the method, the data with the
// observation file's SHA-256, each parameter's median and interval, the pairs
// plot and a fit chart with its band per indicator and group.
TEST_F(ReportTest, BatchRunnerReportsAPosteriorWithItsData)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const QString report = Q(dir_.Path() / "posterior.pdf");
    const QString json = Q(dir_.Path() / "posterior.json");
    const QString example = QStringLiteral(VELMORA_SOURCE_DIR "/data/observations-example.csv");
    const TProcessRun run = RunProgram(program, {"--data",         SourceData,
                                                 "--scenario",     "optimistic",
                                                 "--start",        "2002-01",
                                                 "--end",          "2004-12",
                                                 "--calibrate",    "TransmissionIdu,TransmissionNonIdu",
                                                 "--observations", example,
                                                 "--hindcast",     "36",
                                                 "--starts",       "2",
                                                 "--posterior",    "laplace",
                                                 "--json",         json,
                                                 "--report",       report});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QString text = PdfText(report);
    const QString title = QStringLiteral("Калибровка и апостериорное распределение");
    EXPECT_EQ(text.count(title), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("методом Лапласа")));
    EXPECT_TRUE(text.contains(QStringLiteral("импортированные наблюдения, 24 (из них сравнено с моделью 6)")));
    QFile exampleFile(example);
    ASSERT_TRUE(exampleFile.open(QIODevice::ReadOnly));
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(exampleFile.readAll(), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(text.contains(QStringLiteral("observations-example.csv (SHA-256 %1)").arg(sha)));
    QFile fit(json);
    ASSERT_TRUE(fit.open(QIODevice::ReadOnly));
    const QJsonArray params =
        QJsonDocument::fromJson(fit.readAll()).object()["Posterior"].toObject()["Params"].toArray();
    ASSERT_EQ(params.size(), 2);
    for (const QJsonValue& value : params) {
        const QJsonObject p = value.toObject();
        for (const char* key : {"Median", "Low", "High"})
            EXPECT_TRUE(text.contains(Rounded(p[key].toDouble()))) << key << ' ' << p[key].toDouble();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Выборки апостериорного распределения попарно")));
    EXPECT_TRUE(text.contains(QStringLiteral("наблюдения и модель с 95 %-й полосой")));
    EXPECT_TRUE(text.contains(QStringLiteral("Диагностика: эффективный размер выборки")));

    // Without a posterior the section is left out.
    const QString plain = Q(dir_.Path() / "fit.pdf");
    ASSERT_EQ(RunProgram(program, {"--data", SourceData, "--scenario", "optimistic", "--start", "2002-01", "--end",
                                   "2004-12", "--calibrate", "TransmissionIdu", "--observations", example, "--hindcast",
                                   "36", "--starts", "2", "--report", plain})
                  .Status,
              0);
    EXPECT_FALSE(PdfText(plain).contains(title));
}

// What a ± % filler clipped to the domains or left fixed is said in the
// report, under the ranges of the analysis it filled.
TEST_F(ReportTest, TheReportSaysWhatThePercentFillerClippedOrLeftFixed)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const QStringList base = {"--data",  SourceData, "--scenario", "pessimistic", "--start",
                              "2002-04", "--end",    "2002-09",    "--quiet"};
    const struct {
        QStringList Arguments;
        const char* Section;
    } cases[] = {
        {{"--runs", "20", "--vary-all", "10"}, "Анализ неопределённости"},
        {{"--tornado", "GdpPresentValue"}, "Анализ чувствительности"},
    };
    for (const auto& c : cases) {
        const QString pdf = Q(dir_.Path() / "filled.pdf");
        const TProcessRun run = RunProgram(program, base + c.Arguments + QStringList{"--report", pdf}, true);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Section)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(
            "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range")))
            << text.toStdString();
        EXPECT_TRUE(
            text.contains(QString::fromUtf8("Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)")))
            << c.Section;
    }
}

} // namespace

// A parameter on a path: its cell of the parameter table gives the path in
// words, a figure of its path follows the table, and the reproduce line
// carries --path and --vs-path, reading back to the same present values.
TEST_F(ReportTest, APathIsGivenInWordsWithItsChartAndOnTheReproduceLine)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const QString file = Q(dir_.Path() / "paths.pdf");
    const TProcessRun run =
        RunProgram(program, {"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-04", "--end",
                             "2012-03", "--path", "ArvCoverage=2002-11:0,2006-12:50", "--vs", "user", "--vs-path",
                             "TaxRate=2003-01:40@step,2005-06:30", "--report", file});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("0 → 50, ноябрь 2002 … декабрь 2006, линейно"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("40 → 30, январь 2003 … июнь 2005, ступенькой")));
    EXPECT_TRUE(text.contains(QStringLiteral("«Пессимистический»: 0 → 50, ноябрь 2002")));
    EXPECT_TRUE(text.contains(QStringLiteral("«Определяемый пользователем»: 40 → 30, январь 2003")));
    EXPECT_TRUE(text.contains(QStringLiteral("--path ArvCoverage=2002-11:0@linear,2006-12:50@linear")));
    EXPECT_TRUE(text.contains(QStringLiteral("--vs-path TaxRate=2003-01:40@step,2005-06:30@linear")));
    // The path figures write their lowest and highest values as the report's
    // figures do: the coverage path from 0 gives "0", not an exponent.
    const TProcessRun pages = RunProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    ASSERT_EQ(pages.Status, 0) << pages.Err.toStdString();
    bool found = false;
    for (const QString& page : pages.Out.split(QLatin1Char('\f'))) {
        if (!page.simplified().contains(QStringLiteral("«Пессимистический»: 0 → 50")))
            continue;
        found = true;
        EXPECT_FALSE(page.contains(QStringLiteral("E+"))) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("E-"))) << page.toStdString();
    }
    EXPECT_TRUE(found) << "no page holds the coverage path's figure";
}
