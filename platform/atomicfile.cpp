#include "platform/atomicfile.h"

#include <QSaveFile>

TAtomicFileWriter::TAtomicFileWriter(const QString& fileName) : file_(std::make_unique<QSaveFile>(fileName)) { }

TAtomicFileWriter::~TAtomicFileWriter()
{
    if (!committed_)
        file_->cancelWriting();
}

bool TAtomicFileWriter::Open(QString& error)
{
    if (file_->open(QIODevice::WriteOnly))
        return true;
    error = file_->errorString();
    return false;
}

bool TAtomicFileWriter::Write(const char* data, qint64 size, QString& error)
{
    if (file_->write(data, size) == size)
        return true;
    error = file_->errorString();
    return false;
}

bool TAtomicFileWriter::Commit(QString& error)
{
    // The explicit flush matters: commit() renames over the old file even when
    // the buffered bytes it flushes itself could not be written (a full disk).
    if (file_->flush() && file_->commit()) {
        committed_ = true;
        return true;
    }
    error = file_->errorString();
    file_->cancelWriting();
    return false;
}

bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error)
{
    TAtomicFileWriter file(fileName);
    return file.Open(error) && file.Write(bytes.constData(), bytes.size(), error) && file.Commit(error);
}
