/*
 * Puts a file's new content in a scratch file beside its target and renames it over the target
 * only when the content is complete. A target that exists and is not a regular file is written
 * into directly. TAtomicFileWriter runs Open, any number of Write calls, then Prepare and Publish
 * (or Commit for both). Its first failure is kept in failure_ and returned by every later step,
 * and Discard or the destructor removes an unpublished scratch file. TOutputSet prepares all its
 * writers before publishing any, and on a failure discards them together with the folders it made.
 */
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "model/files.h"

namespace {

// Bytes gathered before they go to the system in one write.
constexpr std::size_t BufferSize = 1 << 16;

// strerror's text is in the locale's encoding, hence fromLocal8Bit.
QString Reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The whole of size bytes to fd, retried after an interruption; 0 or the error.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that reports no bytes and no error would repeat forever, so it counts as an I/O
        // error.
        if (written == 0)
            return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

TAtomicFileWriter::TAtomicFileWriter(const QString& fileName) : fileName_(fileName) { }

TAtomicFileWriter::~TAtomicFileWriter() { Discard(); }

void TAtomicFileWriter::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // A published scratch file has already become the target, so it is unlinked only before
    // publishing.
    if (!published_ && !scratch_.isEmpty())
        ::unlink(scratch_.constData());
    scratch_.clear();
    // Marking the writer failed makes every later Open, Write, Prepare or Publish refuse, so a
    // discarded writer cannot be reused. A published one is left unmarked.
    if (!published_ && failure_.isEmpty())
        failure_ = QStringLiteral("the file was discarded");
}

bool TAtomicFileWriter::Fail(int code, QString& error) { return Fail(Reason(code), error); }

bool TAtomicFileWriter::Fail(const QString& reason, QString& error)
{
    // Only the first reason is kept, so every later step reports the cause and not a follow-on
    // failure.
    if (failure_.isEmpty())
        failure_ = reason;
    error = failure_;
    return false;
}

bool TAtomicFileWriter::Open(QString& error)
{
    // prepared_ is checked as well because Prepare closes fd_, and without this check a second
    // Open could start over.
    if (!failure_.isEmpty() || fd_ >= 0 || prepared_)
        return Fail(failure_.isEmpty() ? QStringLiteral("opened twice") : failure_, error);
    const QByteArray given = QFile::encodeName(fileName_);
    struct stat existing { };
    const bool exists = ::stat(given.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(QStringLiteral("it is a folder"), error);
    if (exists && !S_ISREG(existing.st_mode)) {
        // Opened by the name given, so that a link such as /dev/stdout reaches what it stands for.
        direct_ = true;
        fd_ = ::open(given.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0 || Fail(errno, error);
    }
    // A link is followed: the file it points to is replaced, the link stays.
    const QFileInfo info(fileName_);
    // canonicalFilePath needs the file to exist, so a new file uses its absolute path.
    const QString resolved = exists ? info.canonicalFilePath() : info.absoluteFilePath();
    target_ = QFile::encodeName(resolved);

    const QFileInfo targetInfo(resolved);
    const std::filesystem::path folder(QFile::encodeName(targetInfo.absolutePath()).toStdString());
    // The folder is cleaned before the new name is chosen, so leftovers of killed runs do not pile
    // up beside the target.
    RemoveStaleScratchFiles(folder);
    scratch_ = QFile::encodeName(targetInfo.absolutePath() + QLatin1Char('/')) +
               QByteArray::fromStdString(ScratchFileName(QFile::encodeName(targetInfo.fileName()).toStdString()));
    // O_EXCL makes the open fail rather than reuse a file that already has the scratch name. The
    // umask narrows the 0666 mode, and for an existing target fchmod below replaces it.
    fd_ = ::open(scratch_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int code = errno;
        scratch_.clear();
        return Fail(code, error);
    }
    if (exists) {
        // The owner first: changing it may clear the set-id bits the mode then restores.
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0)
            (void)::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
        // A failure here leaves fd_ and scratch_ set, so Discard or the destructor still closes
        // and removes the scratch file.
        if (::fchmod(fd_, existing.st_mode & 07777) != 0)
            return Fail(errno, error);
    }
    return true;
}

bool TAtomicFileWriter::Flush(QString& error)
{
    if (buffer_.empty())
        return true;
    const int code = WriteAll(fd_, buffer_.data(), buffer_.size());
    // The buffer is emptied even when the write fails. The failure is recorded, so no later step
    // writes again.
    buffer_.clear();
    return code == 0 || Fail(code, error);
}

bool TAtomicFileWriter::Write(const char* data, qint64 size, QString& error)
{
    if (!failure_.isEmpty())
        return Fail(failure_, error);
    if (fd_ < 0)
        return Fail(QStringLiteral("the file is not open"), error);
    const auto count = static_cast<std::size_t>(size);
    // With 60000 bytes buffered, a write of 10000 makes 70000, which exceeds 65536, so the 60000
    // go out first and the 10000 are buffered. A single write of 100000 is then sent straight to
    // the file without being copied.
    if (buffer_.size() + count > BufferSize && !Flush(error))
        return false;
    if (count >= BufferSize) {
        const int code = WriteAll(fd_, data, count);
        return code == 0 || Fail(code, error);
    }
    buffer_.insert(buffer_.end(), data, data + count);
    return true;
}

bool TAtomicFileWriter::Prepare(QString& error)
{
    if (!failure_.isEmpty())
        return Fail(failure_, error);
    if (prepared_)
        return true;
    if (fd_ < 0)
        return Fail(QStringLiteral("the file is not open"), error);
    if (!Flush(error))
        return false;
    // The data on the disk before the rename makes it the target: a crash
    // then leaves the old file or the whole new one. A device need not sync.
    if (!direct_ && ::fsync(fd_) != 0)
        return Fail(errno, error);
    const int closed = ::close(fd_);
    fd_ = -1;
    // fd_ is reset before the check so the descriptor is never closed twice. An EINTR from close
    // is not treated as a failure.
    if (closed != 0 && errno != EINTR)
        return Fail(errno, error);
    prepared_ = true;
    return true;
}

bool TAtomicFileWriter::Publish(QString& error)
{
    if (!prepared_)
        return Fail(failure_.isEmpty() ? QStringLiteral("the file is not complete") : failure_, error);
    // A direct target already holds the bytes, so there is nothing to rename. A second Publish
    // reports success again.
    if (published_ || direct_)
        return published_ = true;
    // The scratch file lies in the target's own folder, so the rename stays within one file system
    // and replaces the target in one step.
    if (::rename(scratch_.constData(), target_.constData()) != 0)
        return Fail(errno, error);
    published_ = true;
    return true;
}

bool TAtomicFileWriter::Commit(QString& error) { return Prepare(error) && Publish(error); }

bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error)
{
    TAtomicFileWriter file(fileName);
    // On any failure the writer's destructor runs Discard, which removes the scratch file.
    return file.Open(error) && file.Write(bytes.constData(), bytes.size(), error) && file.Commit(error);
}

TOutputSet::~TOutputSet()
{
    if (!committed_)
        Discard();
}

void TOutputSet::Discard()
{
    for (TAtomicFileWriter* file : files_)
        file->Discard(); // the scratch files first, so that the folders are empty
    files_.clear();
    // Clearing owned_ destroys the writers the set made. Included writers were discarded above but
    // stay with their owners.
    owned_.clear();
    // Reverse order removes the deepest folder first. QDir::rmdir removes only an empty folder, so
    // a folder that gained other files stays.
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
        QDir().rmdir(*folder);
    madeFolders_.clear();
}

bool TOutputSet::MakeFolder(const QString& folder, QString& error)
{
    // Each missing level, outermost first, so that each can be removed again.
    QStringList missing;
    // Climbs from the folder to its first existing ancestor. For example, with /a existing and
    // folder /a/b/c, missing becomes /a/b then /a/b/c.
    for (QFileInfo level(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())); !level.exists();
         level = QFileInfo(level.absolutePath())) {
        missing.prepend(level.absoluteFilePath());
        if (level.isRoot())
            break;
    }
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir()) {
        error = QStringLiteral("it is not a folder");
        return false;
    }
    for (const QString& level : missing) {
        // EEXIST is accepted, so a folder made meanwhile by another process does not fail the set.
        if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0 && errno != EEXIST) {
            error = Reason(errno);
            return false;
        }
        madeFolders_.push_back(level);
    }
    return true;
}

bool TOutputSet::Add(const QString& fileName, const QByteArray& bytes, QString& error)
{
    TAtomicFileWriter& file = AddStreamed(fileName);
    // The writer stays in the set even when this fails, so its recorded failure makes Prepare, and
    // therefore Commit, fail later.
    return file.Open(error) && file.Write(bytes.constData(), bytes.size(), error);
}

TAtomicFileWriter& TOutputSet::AddStreamed(const QString& fileName)
{
    // Each writer is held by a unique_ptr, so the returned reference stays valid while owned_
    // grows.
    owned_.push_back(std::make_unique<TAtomicFileWriter>(fileName));
    files_.push_back(owned_.back().get());
    return *owned_.back();
}

void TOutputSet::Include(TAtomicFileWriter& writer) { files_.push_back(&writer); }

bool TOutputSet::Commit(QString& error) { return Prepare(error) && Publish(error); }

bool TOutputSet::Prepare(QString& error)
{
    const auto fail = [this, &error](const TAtomicFileWriter& file, const QString& reason) {
        error = QDir::toNativeSeparators(file.FileName()) + QStringLiteral(": ") + reason;
        Discard();
        return false;
    };
    QString reason;
    // Scratch files first: a device written into cannot be taken back.
    for (const bool direct : {false, true})
        for (TAtomicFileWriter* file : files_)
            if (file->Direct() == direct && !file->Prepare(reason))
                return fail(*file, reason);
    return true;
}

bool TOutputSet::Publish(QString& error)
{
    QString reason;
    // A failure midway leaves the targets already renamed in their new state. Discard then removes
    // only the scratch files not yet published.
    for (TAtomicFileWriter* file : files_)
        if (!file->Publish(reason)) {
            error = QDir::toNativeSeparators(file->FileName()) + QStringLiteral(": ") + reason;
            Discard();
            return false;
        }
    committed_ = true;
    return true;
}

TStreamWrite FlushStream(std::ostream& out, QString& error)
{
    // errno is cleared first so a value left by an earlier call is not taken as this flush's
    // cause. A stream that fails without setting errno reports EIO.
    errno = 0;
    out.flush();
    if (out)
        return TStreamWrite::Written;
    const int code = errno != 0 ? errno : EIO;
    // A reader that closed the pipe is reported without setting error.
    if (code == EPIPE)
        return TStreamWrite::ClosedPipe;
    error = Reason(code);
    return TStreamWrite::Failed;
}

TStreamWrite WriteStream(std::ostream& out, const char* data, std::size_t size, QString& error)
{
    errno = 0;
    out.write(data, static_cast<std::streamsize>(size));
    if (!out) {
        const int code = errno != 0 ? errno : EIO;
        if (code == EPIPE)
            return TStreamWrite::ClosedPipe;
        error = Reason(code);
        return TStreamWrite::Failed;
    }
    return FlushStream(out, error);
}

bool SameFile(const QString& a, const QString& b)
{
    // A path that does not exist yet: its folder resolved, its name as given.
    const auto canonical = [](const QString& path) {
        // With a folder named out existing, the paths out/../x.csv and x.csv, neither of which
        // exists yet, both become the current folder's absolute path joined with x.csv.
        const QFileInfo info(path);
        if (info.exists())
            return info.canonicalFilePath();
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
    };
    if (canonical(a) == canonical(b))
        return true;
    // Reached only when the path texts differ. Both files must exist here, so two different new
    // paths are never the same file.
    struct stat first {
    }, second{};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
