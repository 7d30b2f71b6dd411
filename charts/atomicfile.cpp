/*
 * Replaces the file only once every byte is written and committed through QSaveFile; otherwise it
 * returns the error text.
 */
#include "charts/atomicfile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    error = file.errorString();
    file.cancelWriting();
    return false;
}
