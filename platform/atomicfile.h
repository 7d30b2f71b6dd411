#pragma once
// Writing files so that an existing one stays as it was unless all of the new
// content reached the disk: the bytes go to a scratch file beside the target
// (".NAME.velmora-PID-N.part", which a later run recognises and removes if a
// kill left it behind), renamed over the target once complete. The replaced
// file's mode, and its owner where the process may set it, carry over.
//
// A target that exists and is not a regular file (a character or block
// device, a named pipe, a socket) is written into directly, as ordinary tools
// do, never replaced by a file; a folder is refused.
#include <QByteArray>
#include <QString>
#include <iosfwd>
#include <memory>
#include <vector>

// True when written; otherwise error holds the system's reason and no file changed.
bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error);

// The same for content written piece by piece (a file too large to hold in
// memory): nothing changes on disk until Commit succeeds, and a writer
// destroyed without a successful Commit leaves no trace. After the first
// failure every later step fails with that failure's reason.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const QString& fileName);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Each returns false with error set to the system's reason on a failure.
    bool Open(QString& error);
    bool Write(const char* data, qint64 size, QString& error);
    // Prepare and then Publish.
    bool Commit(QString& error);
    // Every byte on the disk (or in the device) and the scratch file closed;
    // the target not touched yet.
    bool Prepare(QString& error);
    // The prepared scratch file renamed over the target.
    bool Publish(QString& error);

    // The scratch file removed (and the file closed) unless already published;
    // every later step fails.
    void Discard();

    const QString& FileName() const { return fileName_; }
    // True when the target is written into directly (a device, a pipe).
    bool Direct() const { return direct_; }

private:
    bool Fail(int code, QString& error);
    bool Fail(const QString& reason, QString& error);
    bool Flush(QString& error);

    QString fileName_;
    QByteArray target_;  // the target's path as the system takes it, links resolved
    QByteArray scratch_; // empty when direct
    int fd_ = -1;
    bool direct_ = false;
    bool prepared_ = false;
    bool published_ = false;
    QString failure_; // the first failure's reason
    std::vector<char> buffer_;
};

// Several outputs of one command, all or nothing: each is written to its
// scratch file as it is added, and the renames over the targets happen only
// when every one is complete. When anything fails, every scratch file goes and
// every old file stays, and folders the set made are removed again. Between
// two renames a crash can leave some targets new and the rest old; each file
// is whole either way.
class TOutputSet {
public:
    TOutputSet() = default;
    ~TOutputSet();
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // The folder made (with its parents) if it does not exist yet; removed
    // again unless the set is committed.
    bool MakeFolder(const QString& folder, QString& error);
    // A file of the given bytes. False with error on the first failure; the
    // set is then spoilt and Commit fails.
    bool Add(const QString& fileName, const QByteArray& bytes, QString& error);
    // A writer for content streamed piece by piece; owned by the set.
    TAtomicFileWriter& AddStreamed(const QString& fileName);
    // A writer someone else owns, open and written, published with the set
    // (and discarded with it on a failure); it must outlive the set's commit.
    void Include(TAtomicFileWriter& writer);
    // Prepare, then Publish. On a failure error names the file ("NAME: reason")
    // and the set is discarded.
    bool Commit(QString& error);
    // Every file complete on the disk (devices written last); no target touched yet.
    bool Prepare(QString& error);
    // The prepared files renamed over their targets in the order added.
    bool Publish(QString& error);

private:
    // Every scratch file removed and the folders made removed again.
    void Discard();

    std::vector<TAtomicFileWriter*> files_; // in the order added
    std::vector<std::unique_ptr<TAtomicFileWriter>> owned_;
    std::vector<QString> madeFolders_; // deepest last
    bool committed_ = false;
};

// Writes bytes to out and flushes it; false with error set to the system's
// reason when any of it could not be written. A reader that went away (a
// closed pipe) is ClosedPipe: the caller ends quietly.
enum class TStreamWrite { Written, Failed, ClosedPipe };
TStreamWrite WriteStream(std::ostream& out, const char* data, std::size_t size, QString& error);
// The same for what was already written to out: flushed and its error read.
TStreamWrite FlushStream(std::ostream& out, QString& error);

// True when the two paths name one file: the same path once made absolute
// (and links of the folders resolved), or, for files that exist, the same
// device and inode (a hard or symbolic link).
bool SameFile(const QString& a, const QString& b);
