// SPDX-License-Identifier: MIT
#ifndef TABLEMEMORY_H
#define TABLEMEMORY_H

#include <QtGlobal>

// What a SequenceTable takes in the heap, from the sizes of its nodes and
// strings and the way glibc's malloc rounds them up.
namespace TableMemory {

// A table of records, of which singleFollowerRecords have one follower
// and the rest followers in all besides: a node and a key for each record,
// and a counts map of its own for each record with more than one
// follower, as filling from the runs shares the rest.
qint64 bytes(qint64 records, qint64 singleFollowerRecords, qint64 followers, int n);

} // namespace TableMemory

#endif // TABLEMEMORY_H
