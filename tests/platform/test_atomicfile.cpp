// The atomic file writer on its own: what is on disk after a writer is
// abandoned, after a commit whose flush failed, and after a commit that
// succeeded; targets that are not regular files; the mode and owner of a
// replaced file; scratch files a killed run left; sets of outputs written all
// or nothing; the same file under two names; a checked stream. A limit on the
// size of the files this process may write stands in for a full disk: a write
// past it fails (EFBIG) like one on a full file system.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "model/files.h"
#include "platform/atomicfile.h"
#include "support/tempdir.h"

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Writes past bytes fail while this lives; the signal such a write raises is ignored.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

std::size_t Entries(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFileWriter, AnAbandonedWriterLeavesNoTrace)
{
    TTempDir dir;
    dir.Write("old.csv", "old bytes");
    const std::string big(3 << 20, 'x'); // more than any buffer, so part of it reached the disk
    for (const char* name : {"old.csv", "new.csv"}) {
        QString error;
        {
            TAtomicFileWriter writer(Q(dir.Path() / name));
            ASSERT_TRUE(writer.Open(error)) << error.toStdString();
            ASSERT_TRUE(writer.Write(big.data(), static_cast<qint64>(big.size()), error)) << error.toStdString();
        }
        EXPECT_EQ(dir.Read("old.csv"), "old bytes") << name;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new.csv")) << name;
        EXPECT_EQ(Entries(dir.Path()), 1u) << name; // no scratch file either
    }
}

TEST(AtomicFileWriter, ACommitWhoseFlushFailsIsRefused)
{
    TTempDir dir;
    dir.Write("old.csv", "old bytes");
    struct TCase {
        const char* Name;
        std::size_t Bytes; // written before the commit
    };
    // A few bytes wait in the writer's buffer until the commit flushes them;
    // megabytes fail while they are written. Either way the commit is refused.
    for (const TCase c : {TCase{"old.csv", 200}, TCase{"new.csv", 200}, TCase{"old.csv", 3 << 20}}) {
        QString error;
        bool committed = true;
        {
            TFileSizeLimit limit(100);
            TAtomicFileWriter writer(Q(dir.Path() / c.Name));
            ASSERT_TRUE(writer.Open(error)) << error.toStdString();
            const std::string bytes(c.Bytes, 'y');
            const bool written = writer.Write(bytes.data(), static_cast<qint64>(bytes.size()), error);
            if (c.Bytes < 1000) {
                EXPECT_TRUE(written) << "a small write is only buffered: " << error.toStdString();
            }
            committed = writer.Commit(error);
        }
        EXPECT_FALSE(committed) << c.Name << ' ' << c.Bytes;
        EXPECT_TRUE(error.contains(QStringLiteral("File too large"))) << error.toStdString();
        EXPECT_EQ(dir.Read("old.csv"), "old bytes");
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new.csv"));
        EXPECT_EQ(Entries(dir.Path()), 1u);
    }
}

TEST(AtomicFileWriter, ACommittedWriterLeavesTheNewContentWhole)
{
    TTempDir dir;
    dir.Write("old.csv", "old bytes that are longer than the new ones");
    std::string expected;
    for (int i = 0; expected.size() < (5u << 20); ++i)
        expected += std::to_string(i) + ",row of the run\n";
    for (const char* name : {"old.csv", "new.csv"}) {
        QString error;
        TAtomicFileWriter writer(Q(dir.Path() / name));
        ASSERT_TRUE(writer.Open(error)) << error.toStdString();
        // In pieces of every size, from one byte to more than a buffer.
        std::size_t at = 0;
        for (std::size_t piece = 1; at < expected.size(); piece = piece * 3 + 1) {
            const std::size_t n = std::min(piece, expected.size() - at);
            ASSERT_TRUE(writer.Write(expected.data() + at, static_cast<qint64>(n), error)) << error.toStdString();
            at += n;
        }
        ASSERT_TRUE(writer.Commit(error)) << error.toStdString();
        EXPECT_EQ(dir.Read(name), expected) << name;
    }
    EXPECT_EQ(Entries(dir.Path()), 2u);
}

struct stat StatOf(const std::filesystem::path& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Device nodes are made only by root; the test says so when it cannot.
bool MakeDevice(const std::filesystem::path& path, unsigned minor)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

TEST(AtomicFileWriter, ADeviceIsWrittenIntoAndStaysADevice)
{
    TTempDir dir;
    // The kernel's null (1, 3) and full (1, 7) devices, made in the scratch folder.
    if (!MakeDevice(dir.Path() / "null", 3) || !MakeDevice(dir.Path() / "full", 7))
        GTEST_SKIP() << "making a device node needs root (mknod)";
    QString error;
    EXPECT_TRUE(SaveFileAtomically(Q(dir.Path() / "null"), QByteArray(100000, 'x'), error)) << error.toStdString();
    EXPECT_FALSE(SaveFileAtomically(Q(dir.Path() / "full"), QByteArray("x"), error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    for (const char* name : {"null", "full"})
        EXPECT_TRUE(S_ISCHR(StatOf(dir.Path() / name).st_mode)) << name;
    EXPECT_EQ(Entries(dir.Path()), 2u);
}

TEST(AtomicFileWriter, ANamedPipeIsWrittenIntoAndASocketOrFolderRefused)
{
    TTempDir dir;
    const std::filesystem::path fifo = dir.Path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader waits on the pipe, as one would on the other side of a shell's pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QString error;
    EXPECT_TRUE(SaveFileAtomically(Q(fifo), QByteArray("through the pipe"), error)) << error.toStdString();
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));

    const std::filesystem::path socketPath = dir.Path() / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(SaveFileAtomically(Q(socketPath), QByteArray("x"), error));
    EXPECT_EQ(error, QStringLiteral("No such device or address"));
    EXPECT_TRUE(S_ISSOCK(StatOf(socketPath).st_mode));
    ::close(listener);

    std::filesystem::create_directory(dir.Path() / "folder");
    EXPECT_FALSE(SaveFileAtomically(Q(dir.Path() / "folder"), QByteArray("x"), error));
    EXPECT_EQ(error, QStringLiteral("it is a folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder"));
    EXPECT_EQ(Entries(dir.Path()), 3u);
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsModeAndOwner)
{
    TTempDir dir;
    for (const mode_t mode : {0444, 0640, 0600, 0755}) {
        const std::string name = "mode" + std::to_string(mode);
        dir.Write(name, "old");
        ASSERT_EQ(::chmod((dir.Path() / name).c_str(), mode), 0);
        QString error;
        ASSERT_TRUE(SaveFileAtomically(Q(dir.Path() / name), QByteArray("new"), error)) << error.toStdString();
        EXPECT_EQ(dir.Read(name), "new");
        EXPECT_EQ(StatOf(dir.Path() / name).st_mode & 07777, mode) << name;
    }
    // A link is followed: the file it names is replaced, the link stays a link.
    dir.Write("real", "old");
    std::filesystem::create_symlink(dir.Path() / "real", dir.Path() / "link");
    QString error;
    ASSERT_TRUE(SaveFileAtomically(Q(dir.Path() / "link"), QByteArray("new"), error)) << error.toStdString();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(dir.Read("real"), "new");

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    dir.Write("owned", "old");
    ASSERT_EQ(::chown((dir.Path() / "owned").c_str(), 1234, 5678), 0);
    ASSERT_TRUE(SaveFileAtomically(Q(dir.Path() / "owned"), QByteArray("new"), error)) << error.toStdString();
    EXPECT_EQ(StatOf(dir.Path() / "owned").st_uid, 1234u);
    EXPECT_EQ(StatOf(dir.Path() / "owned").st_gid, 5678u);
}

TEST(AtomicFileWriter, ScratchFilesThatAKilledRunLeftAreRemoved)
{
    TTempDir dir;
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
    // A process id above any the system gives out never runs.
    const std::string gone = ".r.csv.velmora-2147483646-3.part";
    const std::string ours = ScratchFileName("r.csv");
    const struct {
        std::string Name;
        std::filesystem::file_time_type Written;
        bool Removed;
    } cases[] = {
        {gone, hourAgo, true},
        {".x.velmora-2147483646-0.part", hourAgo, true},
        {ours, hourAgo, false},                                // this process may still write it
        {".y.velmora-2147483645-0.part", later, false},        // newer than this process
        {"r.csv.velmora-2147483646-3.part", hourAgo, false},   // not a scratch file's name
        {".r.csv.velmora-2147483646-x.part", hourAgo, false},  // nor this
        {".r.csv.velmora-2147483646-3.parts", hourAgo, false}, // nor this
    };
    for (const auto& c : cases) {
        dir.Write(c.Name, "left over");
        std::filesystem::last_write_time(dir.Path() / c.Name, c.Written);
    }
    QString error;
    ASSERT_TRUE(SaveFileAtomically(Q(dir.Path() / "r.csv"), QByteArray("rows"), error)) << error.toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.Path() / c.Name), !c.Removed) << c.Name;

    // While a writer writes, its scratch file is the one file beside the target.
    TTempDir clean;
    TAtomicFileWriter writer(Q(clean.Path() / "out.csv"));
    ASSERT_TRUE(writer.Open(error));
    ASSERT_EQ(Entries(clean.Path()), 1u);
    const std::string scratch = std::filesystem::directory_iterator(clean.Path())->path().filename().string();
    EXPECT_TRUE(scratch.starts_with(".out.csv.velmora-")) << scratch;
    EXPECT_TRUE(scratch.ends_with(".part")) << scratch;
}

TEST(OutputSet, EveryFileOrNone)
{
    struct TCase {
        const char* Case;
        std::vector<std::string> Names; // under the scratch folder; "charts/..." in a folder the set makes
        rlim_t SizeLimit;               // 0: none
        bool Committed;
    };
    const TCase cases[] = {
        {"all written", {"a.csv", "b.json", "charts/01.png", "charts/02.png"}, 0, true},
        {"a folder that does not exist", {"a.csv", "b.json", "missing/c.pdf"}, 0, false},
        {"one too large for the disk", {"a.csv", "b.json", "charts/01.png"}, 1000, false},
        {"two names of one folder", {"a.csv", "a.csv/x"}, 0, false},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        dir.Write("a.csv", "old a");
        dir.Write("b.json", "old b");
        bool committed = false;
        QString error;
        {
            TOutputSet set;
            ASSERT_TRUE(set.MakeFolder(Q(dir.Path() / "charts"), error)) << error.toStdString();
            std::optional<TFileSizeLimit> limit;
            if (c.SizeLimit > 0)
                limit.emplace(c.SizeLimit);
            bool added = true;
            for (const std::string& name : c.Names) {
                const QByteArray bytes(name.starts_with("charts") ? 2000 : 10, 'n');
                added = added && set.Add(Q(dir.Path() / name), bytes, error);
            }
            committed = added && set.Commit(error);
        }
        EXPECT_EQ(committed, c.Committed) << c.Case << ": " << error.toStdString();
        if (c.Committed) {
            EXPECT_EQ(dir.Read("a.csv"), std::string(10, 'n')) << c.Case;
            EXPECT_EQ(dir.Read("charts/02.png"), std::string(2000, 'n')) << c.Case;
            EXPECT_EQ(Entries(dir.Path() / "charts"), 2u) << c.Case;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.Case;
            EXPECT_EQ(dir.Read("a.csv"), "old a") << c.Case;
            EXPECT_EQ(dir.Read("b.json"), "old b") << c.Case;
            // The folder the set made is gone again, and no scratch file is left.
            EXPECT_FALSE(std::filesystem::exists(dir.Path() / "charts")) << c.Case;
            EXPECT_EQ(Entries(dir.Path()), 2u) << c.Case;
        }
    }
}

TEST(OutputSet, AFailureNamesTheFile)
{
    TTempDir dir;
    QString error;
    TOutputSet set;
    ASSERT_TRUE(set.Add(Q(dir.Path() / "small.csv"), QByteArray(10, 's'), error));
    ASSERT_TRUE(set.Add(Q(dir.Path() / "large.csv"), QByteArray(5000, 'l'), error)); // buffered
    {
        TFileSizeLimit limit(1000);
        EXPECT_FALSE(set.Commit(error));
    }
    EXPECT_EQ(error, Q(dir.Path() / "large.csv") + QStringLiteral(": File too large"));
    EXPECT_EQ(Entries(dir.Path()), 0u);
}

TEST(SameFile, PathsLinksAndFilesThatDoNotExistYet)
{
    TTempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    std::filesystem::create_hard_link(dir.Path() / "a.txt", dir.Path() / "hard.txt");
    std::filesystem::create_symlink(dir.Path() / "a.txt", dir.Path() / "soft.txt");
    std::filesystem::create_directory(dir.Path() / "sub");
    std::filesystem::create_directory_symlink(dir.Path() / "sub", dir.Path() / "sublink");
    const auto p = [&](const char* name) { return Q(dir.Path() / name); };
    const struct {
        QString A, B;
        bool Same;
    } cases[] = {
        {p("a.txt"), p("a.txt"), true},
        {p("a.txt"), p("sub/../a.txt"), true},
        {p("a.txt"), p("hard.txt"), true},
        {p("soft.txt"), p("a.txt"), true},
        {p("sub/new.csv"), p("sublink/new.csv"), true}, // neither exists yet
        {p("a.txt"), p("b.txt"), false},
        {p("new.csv"), p("new.json"), false},
        {p("sub/new.csv"), p("new.csv"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFile(c.A, c.B), c.Same) << c.A.toStdString() << " " << c.B.toStdString();
        EXPECT_EQ(SameFile(c.B, c.A), c.Same) << c.B.toStdString() << " " << c.A.toStdString();
    }
}

TEST(CheckedStream, AFailedWriteSaysWhy)
{
    std::ostringstream memory;
    QString error;
    EXPECT_EQ(WriteStream(memory, "abc", 3, error), TStreamWrite::Written);
    EXPECT_EQ(memory.str(), "abc");
    // The kernel's full device takes no byte; it exists on every Linux system.
    std::ofstream full("/dev/full", std::ios::binary);
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    const std::string bytes(100000, 'x');
    EXPECT_EQ(WriteStream(full, bytes.data(), bytes.size(), error), TStreamWrite::Failed);
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
}

} // namespace
