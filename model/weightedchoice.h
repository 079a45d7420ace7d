// SPDX-License-Identifier: MIT
#ifndef WEIGHTEDCHOICE_H
#define WEIGHTEDCHOICE_H

// The one rule for picking a follower by weight. runningSums holds, for
// each of count followers in code unit order, the sum of the counts up to
// and including it, so it rises strictly. One follower is taken without a
// draw; otherwise one draw is scaled to r in 0..total - 1 and the result is
// the first place whose running sum exceeds r. NoChoice only when nothing
// exceeds r, which for count >= 1 cannot happen since r stays below total.
constexpr int NoChoice = -1;

int chooseByRunningSums(const int *runningSums, int count);

#endif // WEIGHTEDCHOICE_H
