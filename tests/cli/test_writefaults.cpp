// Where the batch runner's outputs go, run as a real process (ctest passes the
// binary in VELMORA_CLI) in a scratch folder with copies of the data files:
// devices and pipes written into, folders refused, a full disk from the start
// and part-way, an output over an input or over another output, one failing
// output among several, a read-only file, standard output that fails or goes
// away; each with its exit status, its message and what is on disk after.
// Device nodes and small file systems need root (mknod, mount -t tmpfs); where
// the process may not make them, those cases say why they are skipped.
#include <gtest/gtest.h>

#include <QProcess>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "run_process.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceData = VELMORA_SOURCE_DIR "/data";
const QStringList ShortPeriod = {"--start", "2003-01", "--end", "2004-12"};
// 50 years: a results file of about 150 KB.
const QStringList LongPeriod = {"--start", "2025-01", "--end", "2074-12"};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

struct TRunResult {
    int Status;
    QByteArray Out;
    std::string Err;
};

// The batch runner on arguments; its standard output to stdoutFile when given.
TRunResult RunCli(const QStringList& arguments, const QString& stdoutFile = {})
{
    const TProcessRun run = RunCliProcess(arguments, QProcessEnvironment::systemEnvironment(), stdoutFile);
    return {run.Status, run.Out, run.Err.toStdString()};
}

std::string Read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file system of a few KiB mounted on a folder while this lives, where the
// process may mount one.
class TSmallDisk {
public:
    TSmallDisk(const fs::path& folder, const char* size) : folder_(folder)
    {
        fs::create_directories(folder);
        const std::string command =
            "mount -t tmpfs -o size=" + std::string(size) + " velmora-test '" + folder.string() + "' 2>/dev/null";
        mounted_ = ::geteuid() == 0 && std::system(command.c_str()) == 0;
    }
    ~TSmallDisk()
    {
        if (mounted_)
            std::system(("umount '" + folder_.string() + "'").c_str());
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Fills what is left of the disk.
    void Fill() const
    {
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    // The disk's size now what its files take and extra bytes more.
    void Shrink(unsigned long extra) const
    {
        struct statvfs disk { };
        ::statvfs(folder_.c_str(), &disk);
        const unsigned long used = (disk.f_blocks - disk.f_bfree) * disk.f_frsize;
        std::system(("mount -o remount,size=" + std::to_string(used + extra) + " '" + folder_.string() + "'").c_str());
    }
    void MakeReadOnly() const { std::system(("mount -o remount,ro '" + folder_.string() + "'").c_str()); }

private:
    fs::path folder_;
    bool mounted_ = false;
};

constexpr const char* NoMount = "mounting a small tmpfs needs root and a system that allows mount";

class WriteFaults : public ::testing::Test {
public: // the cases' tables reach the scratch folder through it
    void SetUp() override
    {
        fs::create_directory(Data());
        for (const char* name : {"HIV_NonDrugUsers.txt", "HIV_DrugUsers.txt"})
            fs::copy_file(SourceData / name, Data() / name);
        dataBytes = Read(Data() / "HIV_DrugUsers.txt");
    }
    fs::path Data() const { return dir.Path() / "d"; }
    fs::path At(const std::string& name) const { return dir.Path() / name; }
    QStringList Base(const QStringList& period = ShortPeriod) const
    {
        return QStringList{"--data", Q(Data())} + period;
    }
    // A scenario file the batch runner wrote: the pessimistic preset, from 2003-01 to 2004-12.
    void MakeScenarioFile(const fs::path& path) const
    {
        const TRunResult run = RunCli(Base() + QStringList{"--scenario", "pessimistic", "--save-scenario", Q(path)});
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    // message with %D for the data folder and %T for the scratch folder.
    std::string Expand(std::string message) const
    {
        for (const auto& [mark, path] : {std::pair{"%D", Data()}, std::pair{"%T", dir.Path()}})
            for (std::size_t at; (at = message.find(mark)) != std::string::npos;)
                message.replace(at, 2, path.string());
        return message;
    }
    // The data folder as it was: an output never replaces an input.
    void ExpectDataIntact() const
    {
        EXPECT_EQ(Read(Data() / "HIV_DrugUsers.txt"), dataBytes);
        EXPECT_EQ(Names(Data()), (std::vector<std::string>{"HIV_DrugUsers.txt", "HIV_NonDrugUsers.txt"}));
    }

    TTempDir dir;
    std::string dataBytes;
};

struct TFault {
    const char* Case;
    std::function<QStringList(const WriteFaults&)> Arguments;
    int Status;
    const char* Message; // a piece of standard error, %D and %T as Expand takes them
    std::function<void(const WriteFaults&)> OnDisk;
};

// Runs each fault's command: its status and message as its row says, then
// what is on disk after as onDisk checks it.
void RunFaults(const WriteFaults& test, std::span<const TFault> faults,
               const std::function<void(const TFault&, const TRunResult&)>& onDisk)
{
    for (const TFault& f : faults) {
        const TRunResult run = RunCli(f.Arguments(test));
        EXPECT_EQ(run.Status, f.Status) << f.Case << "\n" << run.Err;
        EXPECT_NE(run.Err.find(test.Expand(f.Message)), std::string::npos) << f.Case << "\n" << run.Err;
        onDisk(f, run);
    }
}

TEST_F(WriteFaults, OutputsOverInputsOrOverEachOtherAreRefusedBeforeAnythingRuns)
{
    MakeScenarioFile(At("s.vsc"));
    const std::string scenario = Read(At("s.vsc"));
    fs::create_symlink(Data() / "HIV_DrugUsers.txt", At("link.txt"));
    fs::create_hard_link(Data() / "HIV_NonDrugUsers.txt", At("hard.txt"));
    fs::create_directory(At("out"));
    Write(At("out/o.csv"), "old o\n");
    const auto nothingNew = [scenario](const WriteFaults& t) {
        t.ExpectDataIntact();
        EXPECT_EQ(Read(t.At("s.vsc")), scenario);
        EXPECT_EQ(Names(t.At("out")), std::vector<std::string>{"o.csv"});
        EXPECT_EQ(Read(t.At("out/o.csv")), "old o\n");
    };
    const TFault faults[] = {
        {"--csv over a data file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv", Q(t.Data() / "HIV_DrugUsers.txt")};
         },
         2, "--csv %D/HIV_DrugUsers.txt is the data file %D/HIV_DrugUsers.txt, which the command reads", nothingNew},
        {"--json through a link to a data file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--json", Q(t.At("link.txt"))};
         },
         2, "is the data file", nothingNew},
        {"--summary over a hard link of a data file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--summary", Q(t.At("hard.txt"))};
         },
         2, "is the data file", nothingNew},
        {"--csv over the scenario file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--scenario-file", Q(t.At("s.vsc")), "--csv", Q(t.At("s.vsc"))};
         },
         2, "--csv %T/s.vsc is the scenario file %T/s.vsc", nothingNew},
        {"--save-scenario over the scenario file by another path",
         [](const WriteFaults& t) {
             return t.Base() +
                    QStringList{"--scenario-file", Q(t.At("s.vsc")), "--save-scenario", Q(t.At("out/../s.vsc"))};
         },
         2, "is the scenario file", nothingNew},
        {"--csv and --json on one file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv", Q(t.At("out/o.csv")), "--json", Q(t.At("out/o.csv"))};
         },
         2, "--csv %T/out/o.csv and --json %T/out/o.csv are the same file", nothingNew},
        {"--json over an observation file",
         [](const WriteFaults& t) {
             fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "observations-example.csv", t.At("obs.csv"),
                           fs::copy_options::overwrite_existing);
             return t.Base() + QStringList{"--scenario",     "pessimistic",      "--calibrate", "TransmissionIdu",
                                           "--observations", Q(t.At("obs.csv")), "--json",      Q(t.At("obs.csv"))};
         },
         2, "--json %T/obs.csv is the observation file %T/obs.csv",
         [nothingNew](const WriteFaults& t) {
             nothingNew(t);
             EXPECT_EQ(Read(t.At("obs.csv")), Read(fs::path(VELMORA_SOURCE_DIR) / "data" / "observations-example.csv"));
         }},
        {"--draws-csv and --csv on one file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--scenario",  "pessimistic",       "--calibrate", "TransmissionIdu",
                                           "--posterior", "laplace",           "--draws-csv", Q(t.At("out/o.csv")),
                                           "--csv",       Q(t.At("out/o.csv"))};
         },
         2, "--csv %T/out/o.csv and --draws-csv %T/out/o.csv are the same file", nothingNew},
        {"--csv and a chart image on one file",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv", Q(t.At("out/03-HivInfected.png")), "--charts", Q(t.At("out"))};
         },
         2, "are the same file", nothingNew},
    };
    RunFaults(*this, faults, [this](const TFault& f, const TRunResult& run) {
        EXPECT_TRUE(run.Out.isEmpty()) << f.Case; // refused before anything ran
        f.OnDisk(*this);
    });
}

TEST_F(WriteFaults, OneFailingOutputLeavesEveryOtherOldFile)
{
    fs::create_directory(At("charts"));
    Write(At("o.csv"), "old csv\n");
    Write(At("o.json"), "old json\n");
    fs::create_directory(At("folder.pdf"));
    const TFault faults[] = {
        {"--report into a folder that does not exist",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv",           Q(t.At("o.csv")), "--json",
                                           Q(t.At("o.json")), "--report",       Q(t.At("nope/r.pdf"))};
         },
         2, "cannot write %T/nope/r.pdf: No such file or directory", nullptr},
        {"--report onto a folder",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv", Q(t.At("o.csv")), "--report", Q(t.At("folder.pdf"))};
         },
         2, "cannot write %T/folder.pdf: it is a folder", nullptr},
        {"--charts where a file is",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--csv", Q(t.At("o.csv")), "--charts", Q(t.At("o.json"))};
         },
         2, "cannot create the folder %T/o.json: it is not a folder", nullptr},
        {"--charts in a new folder beside a failing --xlsx",
         [](const WriteFaults& t) {
             return t.Base() + QStringList{"--charts", Q(t.At("new/charts")), "--xlsx", Q(t.At("folder.pdf"))};
         },
         2, "cannot write %T/folder.pdf: it is a folder", nullptr},
    };
    RunFaults(*this, faults, [this](const TFault& f, const TRunResult&) {
        EXPECT_EQ(Read(At("o.csv")), "old csv\n") << f.Case;
        EXPECT_EQ(Read(At("o.json")), "old json\n") << f.Case;
        // No scratch file, no folder made for nothing.
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"charts", "d", "folder.pdf", "o.csv", "o.json"}))
            << f.Case;
        EXPECT_TRUE(fs::is_empty(At("folder.pdf"))) << f.Case;
        ExpectDataIntact();
    });
}

TEST_F(WriteFaults, DevicesAndPipesAreWrittenIntoNeverReplaced)
{
    // A reader on the pipe, as the other end of a shell's pipe would be.
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    const int reader = ::open(At("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TRunResult run = RunCli(Base() + QStringList{"--csv", Q(At("pipe"))});
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::string got(8192, '\0');
    got.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reader, got.data(), got.size()))));
    ::close(reader);
    EXPECT_TRUE(got.starts_with("Month,")) << got.substr(0, 40);
    EXPECT_EQ(fs::status(At("pipe")).type(), fs::file_type::fifo);

    // The kernel's null (1, 3) and full (1, 7) devices, made here.
    if (::mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(At("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "making device nodes needs root (mknod)";
    run = RunCli(Base() + QStringList{"--csv", Q(At("null"))});
    EXPECT_EQ(run.Status, 0) << run.Err;
    run = RunCli(Base() + QStringList{"--xlsx", Q(At("full")), "--json", Q(At("o.json"))});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("cannot write " + At("full").string() + ": No space left on device"), std::string::npos)
        << run.Err;
    for (const char* name : {"null", "full"})
        EXPECT_EQ(fs::status(At(name)).type(), fs::file_type::character) << name;
    EXPECT_FALSE(fs::exists(At("o.json"))); // the outputs beside the device are not published either
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"d", "full", "null", "pipe"}));
}

TEST_F(WriteFaults, AReadOnlyFileIsReplacedWithItsMode)
{
    Write(At("o.csv"), "old\n");
    fs::permissions(At("o.csv"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const TRunResult run = RunCli(Base() + QStringList{"--csv", Q(At("o.csv"))});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Read(At("o.csv")).starts_with("Month,"));
    EXPECT_EQ(fs::status(At("o.csv")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"d", "o.csv"}));
}

TEST_F(WriteFaults, AFullDiskFromTheStartOrPartWayKeepsTheOldFiles)
{
    TSmallDisk disk(At("disk"), "16k");
    if (!disk.Mounted())
        GTEST_SKIP() << NoMount;
    Write(At("disk/o.csv"), "old csv\n");
    const std::string noSpace = ": No space left on device";

    // Part-way: a 150 KB file on a disk of 16 KiB, beside a small one that fits.
    TRunResult run =
        RunCli(Base(LongPeriod) + QStringList{"--json", Q(At("disk/o.json")), "--csv", Q(At("disk/o.csv"))});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("cannot write " + At("disk/o.csv").string() + noSpace), std::string::npos) << run.Err;
    EXPECT_EQ(Read(At("disk/o.csv")), "old csv\n");
    EXPECT_EQ(Names(At("disk")), std::vector<std::string>{"o.csv"});

    // Standard output on the same disk, part-way.
    run = RunCli(Base(LongPeriod) + QStringList{"--csv", "-"}, Q(At("disk/stdout.csv")));
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("cannot write to standard output" + noSpace), std::string::npos) << run.Err;
    fs::remove(At("disk/stdout.csv"));

    // From the start: not one byte fits.
    disk.Fill();
    run = RunCli(Base() + QStringList{"--summary", Q(At("disk/o.csv"))});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("cannot write " + At("disk/o.csv").string() + noSpace), std::string::npos) << run.Err;
    EXPECT_EQ(Read(At("disk/o.csv")), "old csv\n");
    EXPECT_EQ(Names(At("disk")), (std::vector<std::string>{"filler", "o.csv"}));
}

TEST_F(WriteFaults, ChartsIntoAFolderOfOldChartsAreAllNewOrAllOld)
{
    TSmallDisk disk(At("disk"), "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << NoMount;
    fs::create_directory(At("disk/charts"));
    const TRunResult first = RunCli(Base() + QStringList{"--charts", Q(At("disk/charts"))});
    ASSERT_EQ(first.Status, 0) << first.Err;
    const std::vector<std::string> charts = Names(At("disk/charts"));
    ASSERT_EQ(charts.size(), 10u);
    std::vector<std::string> old;
    for (const std::string& name : charts)
        old.push_back(Read(At("disk/charts") / name));
    // Another scenario's charts into the same folder, with room for only some of them.
    disk.Shrink(4 * 4096);
    const TRunResult second =
        RunCli(Base() + QStringList{"--scenario", "pessimistic", "--charts", Q(At("disk/charts"))});
    EXPECT_EQ(second.Status, 2) << second.Err;
    EXPECT_NE(second.Err.find("No space left on device"), std::string::npos) << second.Err;
    EXPECT_EQ(Names(At("disk/charts")), charts);
    for (std::size_t i = 0; i < charts.size(); ++i)
        EXPECT_EQ(Read(At("disk/charts") / charts[i]), old[i]) << charts[i];
}

TEST_F(WriteFaults, AFolderOnAReadOnlyDiskSaysWhy)
{
    TSmallDisk disk(At("disk"), "16k");
    if (!disk.Mounted())
        GTEST_SKIP() << NoMount;
    disk.MakeReadOnly();
    const TRunResult run = RunCli(Base() + QStringList{"--charts", Q(At("disk/c"))});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("cannot create the folder " + At("disk/c").string() + ": Read-only file system"),
              std::string::npos)
        << run.Err;
}

TEST_F(WriteFaults, StandardOutputThatFailsOrGoesAway)
{
    // The kernel's full device takes no byte: every use of standard output says so.
    for (const QStringList& outputs : {QStringList{"--csv", "-"}, QStringList{"--summary", "-"}, QStringList{},
                                       QStringList{"--vary", "TaxRate=20:30", "--runs", "3", "--runs-csv", "-"}}) {
        const TRunResult run = RunCli(Base() + outputs, QStringLiteral("/dev/full"));
        EXPECT_EQ(run.Status, 2) << outputs.join(' ').toStdString() << "\n" << run.Err;
        EXPECT_NE(run.Err.find("cannot write to standard output: No space left on device"), std::string::npos)
            << outputs.join(' ').toStdString() << "\n"
            << run.Err;
    }
    // A reader that goes away ends the batch runner quietly, by SIGPIPE, as it ends any tool.
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    const QString script = QStringLiteral("'%1' --data '%2' --start 2025-01 --end 2074-12 --csv - 2>'%3' | head -1 "
                                          ">/dev/null; exit ${PIPESTATUS[0]}")
                               .arg(program, Q(Data()), Q(At("err.txt")));
    QProcess shell;
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitCode(), 141);
    EXPECT_EQ(Read(At("err.txt")), ""); // no message: the reader ended it
}

// Every part of a workbook and the PDF's metadata stay well-formed XML with a
// scenario name holding characters XML 1.0 cannot (a .vsc may carry any).
TEST_F(WriteFaults, ANameXmlCannotHoldMakesWellFormedFiles)
{
    MakeScenarioFile(At("s.vsc"));
    std::string scenario = Read(At("s.vsc"));
    const std::size_t name = scenario.find("\"name\": \"");
    ASSERT_NE(name, std::string::npos);
    scenario.replace(name, scenario.find('"', name + 9) - name + 1, "\"name\": \"a\\u0001b\\u0008c\\u001fd\"");
    Write(At("s.vsc"), scenario);
    const TRunResult run = RunCli(QStringList{"--data", Q(Data()), "--scenario-file", Q(At("s.vsc")), "--xlsx",
                                              Q(At("s.xlsx")), "--report", Q(At("s.pdf"))});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_EQ(std::system(("unzip -q -d '" + At("x").string() + "' '" + At("s.xlsx").string() + "'").c_str()), 0);
    for (const char* part : {"xl/workbook.xml", "docProps/app.xml", "xl/worksheets/sheet1.xml"})
        EXPECT_EQ(std::system(("xmllint --noout '" + (At("x") / part).string() + "'").c_str()), 0) << part;
    EXPECT_NE(Read(At("x/xl/workbook.xml")).find("name=\"1 abcd\""), std::string::npos);
    // The title, which a PDF writer may also put into its XML metadata, without them.
    ASSERT_EQ(std::system(("pdfinfo '" + At("s.pdf").string() + "' > '" + At("info.txt").string() + "'").c_str()), 0);
    const std::string info = Read(At("info.txt"));
    EXPECT_NE(info.find("Title:           abcd — "), std::string::npos) << info; // then the preset compared
    const std::string meta = Read(At("s.pdf"));
    if (const std::size_t start = meta.find("<x:xmpmeta"); start != std::string::npos) {
        Write(At("meta.xml"), meta.substr(start, meta.find("</x:xmpmeta>", start) + 12 - start));
        EXPECT_EQ(std::system(("xmllint --noout '" + At("meta.xml").string() + "'").c_str()), 0);
    }
}

// One range of years, 1 to 9999, for the start and the end, checked before
// anything runs: what the batch runner writes, it reads back.
TEST_F(WriteFaults, YearsFromOneTo9999AtEveryEntryPoint)
{
    const struct {
        QStringList Arguments;
        const char* Message;
    } cases[] = {
        {{"--start", "0000-01"}, "--start 0000-01: the year must be from 1 to 9999"},
        {{"--start", "0000-01", "--end", "0001-12"}, "--start 0000-01: the year must be from 1 to 9999"},
        {{"--start", "9998-01", "--end", "0000-12"}, "--end 0000-12: the year must be from 1 to 9999"},
        {{"--start", "9995-01"}, "the period from 9995-01 would end in December 10005, after the year 9999"},
    };
    for (const auto& c : cases) {
        const TRunResult run =
            RunCli(QStringList{"--data", Q(Data())} + c.Arguments + QStringList{"--save-scenario", Q(At("y.vsc"))});
        EXPECT_EQ(run.Status, 2) << c.Message << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(At("y.vsc")));
    }
    // The edges themselves: written, then read back.
    for (const QStringList& period : {QStringList{"--start", "0001-01", "--end", "0001-12"},
                                      QStringList{"--start", "9999-01", "--end", "9999-12"}}) {
        TRunResult run =
            RunCli(QStringList{"--data", Q(Data())} + period + QStringList{"--save-scenario", Q(At("y.vsc"))});
        ASSERT_EQ(run.Status, 0) << run.Err;
        run = RunCli(QStringList{"--data", Q(Data()), "--scenario-file", Q(At("y.vsc"))});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(run.Out.startsWith("Period: " + period[1].toUtf8())) << run.Out.left(60).toStdString();
    }
}

// --set with --scenario-file and without --scenario changes the file's scenario.
TEST_F(WriteFaults, SetChangesTheScenarioFile)
{
    MakeScenarioFile(At("s.vsc"));
    const TRunResult run = RunCli(Base() + QStringList{"--scenario-file", Q(At("s.vsc")), "--set", "TaxRate=10",
                                                       "--save-scenario", Q(At("s2.vsc"))});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string written = Read(At("s2.vsc")), original = Read(At("s.vsc"));
    EXPECT_NE(written.find("\"TaxRate\": 10.0"), std::string::npos) << written;
    // Every other parameter is the file's.
    for (const char* other : {"\"ArvCoverage\"", "\"Multiplier\"", "\"IduGrowth\""}) {
        const auto line = [other](const std::string& text) {
            const std::size_t at = text.find(other);
            return text.substr(at, text.find('\n', at) - at);
        };
        EXPECT_EQ(line(written), line(original)) << other;
    }
}

} // namespace
