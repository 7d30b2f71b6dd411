#pragma once
// Writing a whole file so that an existing one stays as it was unless all of the
// new content reached the disk (QSaveFile: a temporary beside it, renamed on commit).
#include <QByteArray>
#include <QString>

// True when written; otherwise error holds the system's reason and no file changed.
bool SaveFileAtomically(const QString& fileName, const QByteArray& bytes, QString& error);
