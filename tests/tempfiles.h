// SPDX-License-Identifier: MIT
#ifndef TEMPFILES_H
#define TEMPFILES_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes bytes to name in dir; the file's path, or an empty string when it
// could not be written whole.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

#endif // TEMPFILES_H
