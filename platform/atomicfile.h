#pragma once
// Writing a whole file so that an existing one stays as it was unless all of the
// new content reached the disk (QSaveFile: a temporary beside it, renamed on commit).
#include <QByteArray>
#include <QString>
#include <memory>

class QSaveFile;

// True when written; otherwise error holds the system's reason and no file changed.
bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error);

// The same for content written piece by piece (a file too large to hold in
// memory): nothing changes on disk until Commit succeeds, and a writer
// destroyed without a successful Commit leaves no trace.
class TAtomicFileWriter {
public:
    explicit TAtomicFileWriter(const QString& fileName);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Each returns false with error set to the system's reason on a failure.
    bool Open(QString& error);
    bool Write(const char* data, qint64 size, QString& error);
    bool Commit(QString& error);

private:
    std::unique_ptr<QSaveFile> file_;
    bool committed_ = false;
};
