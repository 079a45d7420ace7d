#ifndef UNITHASH_H
#define UNITHASH_H

#include <QChar>
#include <QtGlobal>

// A well-mixed 32-bit hash of a run of UTF-16 code units, for the model's
// open-addressing tables.
inline quint32 hashUnits(const QChar *units, int count)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < count; ++i)
        hash = (hash ^ units[i].unicode()) * 0x100000001b3ULL;
    hash ^= hash >> 31;
    hash *= 0xd6e8feb86659fd93ULL;
    return quint32(hash >> 32);
}

#endif // UNITHASH_H
