// SPDX-License-Identifier: MIT
#ifndef COUNTINGNEED_H
#define COUNTINGNEED_H

#include <QtGlobal>

// What counting on worker threads (build/runcounting.h, with
// build/runnumbering.h) takes at its peak, where
// ThreadedCounting::applies(): MemoryNeed's estimates take it in place of
// the serial count's hashing.
namespace ThreadedCountingNeed {

// The resident peak: the counted runs; a hash, then a number, and a
// shard's ordinal at each position of a block, and a first position,
// count and number for each string met; the shards' tables; in text order
// (withRecords) each run's record and the keys, numbered over the runs in
// turn; what the workers touch of their stacks. records: the distinct
// keys. firstBlockRuns: the runs met in the first
// ThreadedCounting::blockLength() positions, which tell how long the
// later blocks grow; -1 where not known, taken as all of them.
qint64 resident(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                bool withRecords);
// The same in address space: the arrays that double at the capacity they
// reached, the last doubling's old block beside the new, the stacks whole.
qint64 addressSpace(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                    bool withRecords);

} // namespace ThreadedCountingNeed

#endif // COUNTINGNEED_H
