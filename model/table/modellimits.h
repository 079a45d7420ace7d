// SPDX-License-Identifier: MIT
#ifndef MODELLIMITS_H
#define MODELLIMITS_H

// What both front ends offer and start from, said once: the window's spin
// boxes, the command line's options and their help read these, and a test
// holds the manual pages and the bash completion to them.
namespace ModelLimits {

// The sequence length N: the window's range, which the command line shares.
constexpr int MinimumSequenceLength = 1;
constexpr int MaximumSequenceLength = 20;
constexpr int DefaultSequenceLength = 5;

// The output length in code units: the window's range, and the default of
// both front ends (the command line has no upper bound, and 0 for no end).
constexpr int MinimumOutputLength = 10;
constexpr int MaximumOutputLength = 500000;
constexpr int DefaultOutputLength = 1000;

static_assert(MinimumSequenceLength <= DefaultSequenceLength
              && DefaultSequenceLength <= MaximumSequenceLength);
static_assert(MinimumOutputLength <= DefaultOutputLength
              && DefaultOutputLength <= MaximumOutputLength);

} // namespace ModelLimits

#endif // MODELLIMITS_H
