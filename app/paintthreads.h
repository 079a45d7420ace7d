// SPDX-License-Identifier: MIT
#ifndef PAINTTHREADS_H
#define PAINTTHREADS_H

// Qt paints large areas in parts on its global thread pool and waits for
// every part; a part handed to a thread that could not start is waited for
// forever, as under an address-space limit that a Go's table has filled.
// So the pool's threads are all made at once, while room is ample, on
// small stacks, and kept for the life of the process: no paint ever has
// to start one.
namespace PaintThreads {

// Makes them, once per process, before the window: waits at most a few
// seconds for them.
void startAll();

} // namespace PaintThreads

#endif // PAINTTHREADS_H
