#include "platform/atomicfile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QSaveFile file(fileName);
    // The explicit flush matters: commit() renames over the old file even when
    // the buffered bytes it flushes itself could not be written (a full disk).
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return true;
    error = file.errorString();
    file.cancelWriting();
    return false;
}
