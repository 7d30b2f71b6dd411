// The atomic file writer on its own: what is on disk after a writer is
// abandoned, after a commit whose flush failed, and after a commit that
// succeeded. A limit on the size of the files this process may write stands in
// for a full disk: a write past it fails (EFBIG) like one on a full file system.
#include <gtest/gtest.h>

#include <QString>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>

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

} // namespace
