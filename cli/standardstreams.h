// SPDX-License-Identifier: MIT
#ifndef STANDARDSTREAMS_H
#define STANDARDSTREAMS_H

// Standard input, output and error as the process found them. A closed one
// is taken by the next descriptor the process opens, and what was meant
// for it goes there: so at start-up each closed one gets /dev/null, opened
// the wrong way round (standard input for writing, the others for
// reading), and every use of it fails with EBADF as on the closed
// descriptor.
namespace StandardStreams {

// Call first in main, before anything opens a descriptor. False, with
// errno set, when /dev/null cannot be opened.
bool secure();

// Whether the descriptor (0, 1 or 2) was closed when secure() ran.
bool wasClosed(int descriptor);

// Writes what stdio holds for standard output; false, with errno set (0
// when stdio kept no reason), when it or an earlier write failed.
bool flushOutput();

} // namespace StandardStreams

#endif // STANDARDSTREAMS_H
