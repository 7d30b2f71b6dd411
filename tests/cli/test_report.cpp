// The PDF report: its pages and sections with and without the analyses, the
// numbers it prints (read back with pdfinfo and pdftotext from poppler-utils),
// an older file kept when a report fails, and the command line it gives, run as
// a real velmora-cli process (ctest passes the binary in VELMORA_CLI).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <memory>

#include "analysis/ranges.h"
#include "charts/report.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/numtext.h"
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

QString Number(double value) { return QString::fromStdString(FormatGeneral(value, '.')); }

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

    TReportInput Input() const
    {
        TReportInput input;
        input.Caption = QStringLiteral("Сценарий проверки");
        input.Date = QDate(2026, 3, 9);
        input.Version = QStringLiteral("9.8.7");
        input.Workspace = ws_.get();
        input.Preset = TPreset::Pessimistic;
        input.PresetParams = PresetParams(TPreset::Pessimistic);
        input.UserParams = user_;
        input.DataFiles = {nonUsers_, users_};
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

    static std::size_t FieldIndex(const char* name) { return *FindParamField(name); }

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

TEST_F(ReportTest, PagesAndSectionsFollowTheAnalysesMade)
{
    // Title, parameters with results, two pages of six and four charts, the
    // closing page; each analysis adds its page.
    struct TCase {
        bool Uncertainty, Tornado;
        int Pages;
    };
    for (const TCase& c :
         {TCase{false, false, 5}, TCase{true, false, 6}, TCase{false, true, 6}, TCase{true, true, 7}}) {
        SCOPED_TRACE(testing::Message() << "uncertainty " << c.Uncertainty << ", tornado " << c.Tornado);
        TReportInput input = Input();
        if (c.Uncertainty)
            input.Uncertainty = Uncertainty();
        if (c.Tornado)
            input.Tornado = Tornado();
        const QString file = Q(dir_.Path() / "report.pdf");
        int pages = 0;
        ASSERT_EQ(WriteReportPdf(input, file, {}, &pages), QString());
        EXPECT_EQ(pages, c.Pages);
        EXPECT_EQ(PdfPages(file), c.Pages);
        const QString text = PdfText(file);
        EXPECT_EQ(text.contains(QStringLiteral("Анализ неопределённости")), c.Uncertainty);
        EXPECT_EQ(text.contains(QStringLiteral("Анализ чувствительности")), c.Tornado);
        for (const char* always : {"Параметры сценария", "Результаты", "Диаграммы", "SHA-256", "Константы модели",
                                   "Страница 1", "Сценарий проверки", "09.03.2026", "9.8.7"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(always))) << always;
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1").arg(c.Pages)));
        EXPECT_FALSE(text.contains(QStringLiteral("Страница %1").arg(c.Pages + 1)));
    }
}

TEST_F(ReportTest, TextHoldsParametersPeriodPresentValuesAndDataFileHashes)
{
    const QString file = Q(dir_.Path() / "report.pdf");
    ASSERT_EQ(WriteReportPdf(Input(), file), QString());
    const QString text = PdfText(file);

    EXPECT_TRUE(text.contains(QStringLiteral("апрель 2002 — март 2012, 120 мес."))) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Пессимистический")));
    // The two user values that differ, beside the preset's.
    EXPECT_TRUE(text.contains(QStringLiteral("31.25")));
    EXPECT_TRUE(text.contains(QStringLiteral("47.5")));
    EXPECT_TRUE(text.contains(QStringLiteral("Выделены 2 ")));
    EXPECT_TRUE(text.contains(Number(PresetParams(TPreset::Pessimistic).TaxRate)));

    const double pessimistic = PresentValue(*ws_, PresetParams(TPreset::Pessimistic));
    const double user = PresentValue(*ws_, user_);
    TScenarioParams healthy = user_;
    healthy.Multiplier = 0;
    const double lost = PresentValue(*ws_, healthy) - user;
    for (const double value : {pessimistic, user, lost})
        EXPECT_TRUE(text.contains(Number(value))) << Number(value).toStdString();

    // The hashes of the files as sha256sum gives them.
    for (const QString& data : {nonUsers_, users_}) {
        const TProcessRun sum = RunProgram(QStringLiteral("sha256sum"), {data});
        ASSERT_EQ(sum.Status, 0);
        EXPECT_TRUE(text.contains(sum.Out.section(QLatin1Char(' '), 0, 0))) << data.toStdString();
    }
}

TEST_F(ReportTest, AFailedOrCancelledReportKeepsTheOlderFile)
{
    const std::string older = "%PDF older report";
    const QString file = QString::fromStdString(dir_.Write("report.pdf", older));

    TModelWorkspace broken = *ws_;
    broken.MonthCount = 1; // a period no run accepts
    TReportInput input = Input();
    input.Workspace = &broken;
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

// Splits the line as a POSIX shell would split what ReproduceCommandLine quotes.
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

TEST_F(ReportTest, TheReproduceLineRunAsAProcessGivesThePresentValuesOfTheReport)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const TReportInput input = Input();
    const QString file = Q(dir_.Path() / "report.pdf");
    ASSERT_EQ(WriteReportPdf(input, file), QString());
    const QString text = PdfText(file);

    const QStringList words = ShellWords(ReproduceCommandLine(input));
    ASSERT_GT(words.size(), 1);
    EXPECT_EQ(words.front(), QStringLiteral("velmora-cli"));
    const TProcessRun run = RunProgram(program, words.mid(1));
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QRegularExpression pv(QStringLiteral("GDP present value: (\\S+)"));
    QStringList values;
    for (auto it = pv.globalMatch(run.Out); it.hasNext();)
        values << it.next().captured(1);
    ASSERT_EQ(values.size(), 2) << run.Out.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("«Пессимистический»: ") + values[0])) << values[0].toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("«Определяемый пользователем»: ") + values[1])) << values[1].toStdString();
}

TEST_F(ReportTest, BatchRunnerWritesTheReportWithItsEnsemble)
{
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    const QString plain = Q(dir_.Path() / "plain.pdf");
    TProcessRun run =
        RunProgram(program, {"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-04", "--end",
                             "2012-03", "--vs", "user", "--vs-set", "TaxRate=31.25", "--report", plain});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(PdfPages(plain), 5);
    const QString pv = QRegularExpression(QStringLiteral("GDP present value: (\\S+)")).match(run.Out).captured(1);
    ASSERT_FALSE(pv.isEmpty());
    EXPECT_TRUE(PdfText(plain).contains(pv));

    const QString ensemble = Q(dir_.Path() / "ensemble.pdf");
    run = RunProgram(program, {"--data", SourceData, "--start", "2002-04", "--end", "2012-03", "--runs", "30", "--vary",
                               "TaxRate=25:35", "--quiet", "--report", ensemble});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(PdfPages(ensemble), 6);
    const QString text = PdfText(ensemble);
    EXPECT_TRUE(text.contains(QStringLiteral("Анализ неопределённости")));
    EXPECT_TRUE(text.contains(QStringLiteral("--runs 30")));
    EXPECT_TRUE(text.contains(QStringLiteral("Число расчётов: 30")));

    const QString tornado = Q(dir_.Path() / "tornado.pdf");
    run = RunProgram(program, {"--data", SourceData, "--start", "2002-04", "--end", "2012-03", "--tornado",
                               "GdpPresentValue", "--vary", "TaxRate=25:35", "--report", tornado});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(PdfPages(tornado), 6);
    EXPECT_TRUE(PdfText(tornado).contains(QStringLiteral("Анализ чувствительности")));
    EXPECT_FALSE(PdfText(tornado).contains(QStringLiteral("Анализ неопределённости")));
}

} // namespace
