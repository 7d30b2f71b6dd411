// Shards of an ensemble through the real batch runner process: --shard auto
// reads a Slurm array task's variables, each shard's rows start with the
// ensemble's identity, and --merge-shards joins the shards into the file one
// process makes, refusing (status 2, the part named, the old file kept) a part
// of another ensemble and a shard missing, repeated, out of order or not whole.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "run_process.h"
#include "support/tempdir.h"

namespace {

// The data folder of the source tree, taken from a compile-time definition.
const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");
// 24 months and 50 runs keep each process short.
const QStringList Ensemble = {"--start", "2003-01", "--end", "2004-12", "--vary-all", "15", "--runs", "50", "--quiet"};

// Converts a filesystem path into the QString form that process arguments take.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The test's own environment without any Slurm variable (the tests may run in a Slurm job), with these added.
QProcessEnvironment SlurmEnvironment(const std::map<QString, QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Collects the names first and then removes them, so a variable from a real job the tests run
    // in cannot change what --shard auto sees.
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("SLURM_")))
            environment.remove(name);
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    return environment;
}

// The ensemble's shard as a Slurm array task with these variables would make it, into dir/auto.csv.
TProcessRun RunShardAuto(const TTempDir& dir, const std::map<QString, QString>& variables)
{
    // The ensemble's options, with the CSV written to auto.csv in dir and the shard taken from the
    // environment.
    return RunCliProcess(QStringList{"--data", SourceData} + Ensemble +
                             QStringList{"--runs-csv", Q(dir.Path() / "auto.csv"), "--shard", "auto"},
                         SlurmEnvironment(variables));
}

// Splits a file's text after its first line.
std::pair<std::string, std::string> FirstLineAndRest(const std::string& text)
{
    // The newline stays with the first line; text with no newline is returned whole as the first
    // line with an empty rest. For example, "a\nb\n" gives {"a\n", "b\n"}.
    const std::size_t end = text.find('\n');
    if (end == std::string::npos)
        return {text, {}};
    return {text.substr(0, end + 1), text.substr(end + 1)};
}

// The shards of one ensemble and the whole of it, made once for every test.
class CliShards : public testing::Test {
protected:
    // Each file is made once for the whole suite, since each one is a separate process. With 50
    // runs in 4 shards the runs split as 13, 13, 12, 12 (runs 0 to 12, 13 to 25, 26 to 37, 38 to
    // 49), the two extra runs going to the first shards.
    static void SetUpTestSuite()
    {
        dir_ = new TTempDir;
        make({"--runs-csv", Q(Dir() / "whole.csv")});
        make({"--runs-csv", Q(Dir() / "one.csv"), "--shard", "1/1"});
        for (int k = 1; k <= 4; ++k)
            make({"--runs-csv", Q(Dir() / ("p" + std::to_string(k) + ".csv")), "--shard",
                  QStringLiteral("%1/4").arg(k)});
        // With 2 shards each holds 25 runs, so shard 1 is runs 0 to 24; with 50 shards each holds
        // one run, so shard 26 is run 25. Together with p3 and p4 they cover the ensemble from
        // another split.
        make({"--runs-csv", Q(Dir() / "half1.csv"), "--shard", "1/2"});   // runs 0 to 24
        make({"--runs-csv", Q(Dir() / "run25.csv"), "--shard", "26/50"}); // run 25
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // All three helpers read dir_, so they work only between SetUpTestSuite and TearDownTestSuite.
    static const std::filesystem::path& Dir() { return dir_->Path(); }
    static std::string Read(const std::string& name) { return dir_->Read(name); }
    static QString Part(const std::string& name) { return Q(Dir() / name); }

    // A run of the ensemble with these options added; it must succeed.
    static void make(const QStringList& extra, const QProcessEnvironment& environment = SlurmEnvironment({}))
    {
        const TProcessRun run = RunCliProcess(QStringList{"--data", SourceData} + Ensemble + extra, environment);
        // A failed ASSERT ends only this helper, and the message carries the process's error
        // output.
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, where it is
    // set back to null.
    static TTempDir* dir_;
};

TTempDir* CliShards::dir_ = nullptr;

TEST_F(CliShards, EachShardStartsWithTheEnsemblesIdentity)
{
    // The whole file's first line is its CSV header, and the rest are its rows.
    const auto [whole, wholeRows] = FirstLineAndRest(Read("whole.csv"));
    EXPECT_EQ(whole.rfind("Run,", 0), 0u) << "a file made without --shard has no identity line";
    std::string joined;
    for (int k = 1; k <= 4; ++k) {
        const auto [identity, rows] = FirstLineAndRest(Read("p" + std::to_string(k) + ".csv"));
        // Each field is looked up by its "; name=" text, so the test does not depend on the order
        // of the fields after the version.
        EXPECT_EQ(identity.rfind("# velmora-cli ensemble; version=", 0), 0u) << identity;
        for (const char* field :
             {"; runs=50; ", "; seed=", "; sampling=lhs; ", "; vary=", " TaxRate=", "; period=2003-01..2004-12; ",
              "; scenario-sha256=", "; HIV_NonDrugUsers.txt-sha256=", "; HIV_DrugUsers.txt-sha256="})
            EXPECT_NE(identity.find(field), std::string::npos) << field << " in " << identity;
        // The shard field closes the line, followed by its newline.
        EXPECT_TRUE(identity.ends_with("; shard=" + std::to_string(k) + "/4\n")) << identity;
        // Only the text after each identity line is joined; p1's rest starts with the header.
        joined += rows;
    }
    // After their identity lines the shards are the whole file's slices: the first with the header.
    EXPECT_EQ(joined, whole + wholeRows);
}

TEST_F(CliShards, MergedShardsAreTheWholeEnsembleOfOneProcess)
{
    struct TCase {
        std::vector<std::string> Parts;
    };
    // The second case mixes splits whose runs follow one another without a gap or an overlap: runs
    // 0 to 24, 25, 26 to 37 and 38 to 49.
    const TCase cases[] = {
        {{"p1.csv", "p2.csv", "p3.csv", "p4.csv"}},
        {{"half1.csv", "run25.csv", "p3.csv", "p4.csv"}}, // slices of different splits that follow each other
        {{"one.csv"}},
    };
    for (const TCase& c : cases) {
        QStringList parts;
        for (const std::string& part : c.Parts)
            parts << Part(part);
        // The output file comes first, then the parts in run order.
        const TProcessRun run = RunCliProcess(QStringList{"--merge-shards", Part("merged.csv")} + parts);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        // The noun is singular for one part, and the path is shown with the platform's native
        // separators.
        EXPECT_EQ(run.Out.toStdString(), "Merged " + std::to_string(c.Parts.size()) +
                                             (c.Parts.size() == 1 ? " shard" : " shards") + " of 50 runs into " +
                                             QDir::toNativeSeparators(Part("merged.csv")).toStdString() + "\n");
        const std::string merged = Read("merged.csv");
        // Byte for byte the file of --shard 1/1, and the file made without --shard after the identity.
        EXPECT_EQ(merged, Read("one.csv")) << c.Parts.front();
        EXPECT_EQ(FirstLineAndRest(merged).second, Read("whole.csv"));
        // Whatever the parts' own shards were, the merged identity names the whole ensemble as
        // shard 1/1.
        EXPECT_TRUE(FirstLineAndRest(merged).first.ends_with("; shard=1/1\n"));
    }
}

TEST_F(CliShards, ShardAutoTakesTheSlurmArrayTask)
{
    struct TCase {
        std::map<QString, QString> Variables;
        const char* Shard; // as --shard K/M
    };
    // Each expected shard is (ID - MIN) / step + 1 of COUNT, with a step of 1 when none is set. In
    // the third case, (7 - 1) / 2 + 1 = 4.
    const TCase cases[] = {
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, "3/4"},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, "1/4"},
        // sbatch --array=1-7:2 with each variable Slurm sets.
        {{{"SLURM_ARRAY_TASK_ID", "7"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_MAX", "7"},
          {"SLURM_ARRAY_TASK_STEP", "2"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "4/4"},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const TProcessRun run = RunShardAuto(dir, c.Variables);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        // The standard error names the chosen shard and each variable with its value, so a job's
        // log shows where the shard came from.
        EXPECT_TRUE(run.Err.contains(
            QStringLiteral("--shard auto: shard %1 from the Slurm array job (").arg(QLatin1String(c.Shard))))
            << run.Err.toStdString();
        for (const auto& [name, value] : c.Variables)
            EXPECT_TRUE(run.Err.contains(name + QLatin1Char('=') + value)) << run.Err.toStdString();
        // The same shard made with an explicit --shard must give a byte-identical file.
        make({"--runs-csv", Q(dir.Path() / "given.csv"), "--shard", QLatin1String(c.Shard)});
        EXPECT_EQ(dir.Read("auto.csv"), dir.Read("given.csv")) << c.Shard;
    }
}

TEST_F(CliShards, ShardAutoOutsideAnArrayJobNamesTheVariables)
{
    const QString looked = QStringLiteral("--shard auto takes the shard from a Slurm array job's SLURM_ARRAY_TASK_ID, "
                                          "SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT");
    struct TCase {
        std::map<QString, QString> Variables;
        const char* Part; // after the variables looked for
    };
    // The cases are a missing or unparsable variable, an ID below MIN or beyond MIN + COUNT - 1, a
    // MAX that does not fit MIN, STEP and COUNT, and a COUNT of 0.
    const TCase cases[] = {
        {{}, "SLURM_ARRAY_TASK_ID is not set"},
        {{{"SLURM_JOB_ID", "17"}}, "SLURM_ARRAY_TASK_ID is not set"}, // a job, not an array
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, "SLURM_ARRAY_TASK_MIN is not set"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, "SLURM_ARRAY_TASK_COUNT is not set"},
        {{{"SLURM_ARRAY_TASK_ID", "two"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "SLURM_ARRAY_TASK_ID is \"two\", not a whole number"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "-4"}},
         "SLURM_ARRAY_TASK_COUNT is \"-4\", not a whole number"},
        {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "the array's task ids must be evenly spaced"},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "the array's task ids must be evenly spaced"},
        // sbatch --array=1,2,9: a list of ids that are no range.
        {{{"SLURM_ARRAY_TASK_ID", "2"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_MAX", "9"},
          {"SLURM_ARRAY_TASK_STEP", "1"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}},
         "the array's task ids must be evenly spaced"},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "0"}},
         "the array's task ids must be evenly spaced"},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const TProcessRun run = RunShardAuto(dir, c.Variables);
        EXPECT_EQ(run.Status, 2) << c.Part;
        EXPECT_TRUE(run.Err.contains(looked)) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Part))) << run.Err.toStdString();
        // No output, partial or temporary, is left when the shard cannot be worked out.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << c.Part;
    }
    TTempDir dir;
    const TProcessRun tooMany =
        RunShardAuto(dir,
                     {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "51"}});
    EXPECT_EQ(tooMany.Status, 2);
    EXPECT_TRUE(tooMany.Err.contains(QLatin1String("--shard auto: the array's 51 tasks are more than --runs (50)")))
        << tooMany.Err.toStdString();
}

TEST_F(CliShards, MergeRefusesPartsThatAreNotTheWholeEnsembleOnce)
{
    // Shards of other ensembles: each field of the identity on its own.
    TTempDir data;
    // A copy of the data in which only the drug-user file differs, so its hash field is the only
    // one of the identity that changes.
    for (const char* name : {"HIV_NonDrugUsers.txt", "HIV_DrugUsers.txt"}) {
        std::ifstream in(SourceData.toStdString() + "/" + name, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (std::string(name) == "HIV_DrugUsers.txt")
            text[0] = '1'; // one more registered case in the first month
        data.Write(name, text);
    }
    const struct {
        const char* Name;
        QStringList Options;
    } others[] = {
        {"seed.csv", {"--seed", "8"}},
        {"sampling.csv", {"--sampling", "random"}},
        {"vary.csv", {"--vary-all", "10"}},
        {"period.csv", {"--end", "2004-11"}},
        // Another value with the range --vary-all gives the first value (ArvMonthlyCost 9 +- 15 %).
        {"scenario.csv", {"--set", "ArvMonthlyCost=9.5", "--vary", "ArvMonthlyCost=7.65:10.35"}},
        {"data.csv", {"--data", Q(data.Path())}},
        {"runs.csv", {"--runs", "52"}},
    };
    // Each is made as shard 2/4 like p2, so it fits the run order and only its identity differs
    // from p2.
    for (const auto& other : others)
        make(QStringList{"--runs-csv", Part(other.Name), "--shard", "2/4"} + other.Options);
    // Parts that are not whole: cut within a row, without the last row, two rows swapped.
    const std::string truncated = Read("p2.csv");
    TTempDir own;
    own.Write("truncated.csv", truncated.substr(0, truncated.size() - 30));
    // Searching back from size - 2 skips the final newline and finds the end of the second-to-last
    // row, so the copy drops only the last row, run 25.
    own.Write("short.csv", truncated.substr(0, truncated.rfind('\n', truncated.size() - 2) + 1));
    std::string swapped = Read("p2.csv");
    const std::size_t second = swapped.find('\n') + 1;
    const std::size_t third = swapped.find('\n', second) + 1;
    const std::size_t fourth = swapped.find('\n', third) + 1;
    swapped = swapped.substr(0, second) + swapped.substr(third, fourth - third) +
              swapped.substr(second, third - second) + swapped.substr(fourth);
    own.Write("swapped.csv", swapped);
    const QString truncatedPart = Q(own.Path() / "truncated.csv"), shortPart = Q(own.Path() / "short.csv"),
                  swappedPart = Q(own.Path() / "swapped.csv");

    struct TCase {
        QStringList Parts;
        QString Part; // the part the message names
        QString Reason;
    };
    // Path of shard k of the four-way split.
    const auto p = [](int k) { return Part("p" + std::to_string(k) + ".csv"); };
    // The cases are other ensembles, a file without an identity, a missing first, middle or last
    // shard, a repeated shard, overlapping splits, parts out of order, damaged parts and a missing
    // file. Each names the part at fault and the reason.
    const TCase cases[] = {
        {{p(1), Part("seed.csv"), p(3), p(4)},
         Part("seed.csv"),
         "a shard of another ensemble than " + p(1) + ": its seed is \"8\", not \"20240601\""},
        {{p(1), Part("sampling.csv"), p(3), p(4)}, Part("sampling.csv"), "its sampling is \"random\", not \"lhs\""},
        {{p(1), Part("vary.csv"), p(3), p(4)}, Part("vary.csv"), "its vary is"},
        {{p(1), Part("period.csv"), p(3), p(4)},
         Part("period.csv"),
         "its period is \"2003-01..2004-11\", not \"2003-01..2004-12\""},
        {{p(1), Part("scenario.csv"), p(3), p(4)}, Part("scenario.csv"), "its scenario-sha256 is"},
        {{p(1), Part("data.csv"), p(3), p(4)}, Part("data.csv"), "its HIV_DrugUsers.txt-sha256 is"},
        {{p(1), Part("runs.csv"), p(3), p(4)}, Part("runs.csv"), "its runs is \"52\", not \"50\""},
        {{p(1), Part("whole.csv")}, Part("whole.csv"), "is not a shard's --runs-csv file"},
        {{p(1), p(2), p(4)}, p(4), "shard 3/4 (runs 26 to 37) is missing: the next part in run order is " + p(4)},
        {{p(2), p(3), p(4)}, p(2), "shard 1/4 (runs 0 to 12) is missing"},
        {{p(1), p(2), p(3)}, p(3), "shard 4/4 (runs 38 to 49) is missing: the last part in run order is " + p(3)},
        {{p(1), p(2), p(2), p(3), p(4)}, p(2), "repeats shard 2/4, given already as " + p(2)},
        {{p(1), Part("half1.csv"), p(3), p(4)}, Part("half1.csv"), "(shard 1/2, runs 0 to 24) repeats runs of "},
        {{p(1), p(3), p(2), p(4)},
         p(2),
         "(shard 2/4, runs 13 to 25) is given after " + p(3) +
             " (shard 3/4, runs 26 to 37); give the parts in "
             "shard order: " +
             QStringList{p(1), p(2), p(3), p(4)}.join(' ')},
        {{p(1), truncatedPart, p(3), p(4)}, truncatedPart, "ends within a line: the file is not whole"},
        {{p(1), shortPart, p(3), p(4)}, shortPart, "ends after run 24 of its shard 2/4, runs 13 to 25"},
        {{p(1), swappedPart, p(3), p(4)}, swappedPart, "line 2: the row of run 13 expected, not \"14,"},
        {{p(1), Part("no-such.csv")}, Part("no-such.csv"), "cannot read"},
    };
    for (const TCase& c : cases) {
        TTempDir out;
        // Its old bytes must survive every refusal.
        out.Write("merged.csv", "old rows\n");
        const TProcessRun run = RunCliProcess(QStringList{"--merge-shards", Q(out.Path() / "merged.csv")} + c.Parts);
        EXPECT_EQ(run.Status, 2) << c.Reason.toStdString();
        EXPECT_TRUE(run.Err.startsWith(QStringLiteral("velmora-cli: --merge-shards: ")));
        EXPECT_TRUE(run.Err.contains(QDir::toNativeSeparators(c.Part))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Reason)) << run.Err.toStdString() << "\nexpected: " << c.Reason.toStdString();
        EXPECT_EQ(out.Read("merged.csv"), "old rows\n") << c.Reason.toStdString();
        // Exactly one entry, the old merged.csv, must remain.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.Path()), {}), 1) << "a scratch file was left";
    }
}

TEST_F(CliShards, MergeArgumentErrors)
{
    struct TCase {
        QStringList Arguments;
        QString Message;
    };
    // The cases are no parts, standard output as the target, the output being one of the parts,
    // ensemble options given with --merge, and a bare file with no option.
    const TCase cases[] = {
        {{"--merge-shards", Part("unmade.csv")},
         "--merge-shards needs the shards' files after the options: --merge-shards OUT PART..."},
        {{"--merge-shards", "-", Part("p1.csv")}, "--merge-shards writes a file, not standard output"},
        {{"--merge-shards", Part("p1.csv"), Part("p1.csv")},
         "--merge-shards: the merged file " + Part("p1.csv") + " is the part " + Part("p1.csv")},
        {{"--merge-shards", Part("unmade.csv"), Part("p1.csv"), "--runs", "4"},
         "--runs does not go with --merge-shards"},
        {{"--merge-shards", Part("unmade.csv"), Part("p1.csv"), "--data", SourceData},
         "--data does not go with --merge-shards"},
        {{Part("p1.csv")}, "unexpected argument"},
    };
    // p1.csv is also named as the output in one case, so its bytes are saved to check afterwards.
    const std::string before = Read("p1.csv");
    for (const TCase& c : cases) {
        const TProcessRun run = RunCliProcess(c.Arguments);
        EXPECT_EQ(run.Status, 2) << c.Message.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
    }
    // Even when named as the merged file, the part is not touched.
    EXPECT_EQ(Read("p1.csv"), before);
    // The refused commands create no output file.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "unmade.csv"));
}

} // namespace
