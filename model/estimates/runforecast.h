// SPDX-License-Identifier: MIT
#ifndef RUNFORECAST_H
#define RUNFORECAST_H

#include <QStringView>

// How many distinct runs of a length a text holds, estimated before any
// counting from a sketch of their hashes: the Sketch smallest distinct
// 64-bit hashes of all the runs. Where there are more distinct runs than
// that, the Sketch-th smallest hash h estimates them as (Sketch - 1) 2^64 / h,
// within about 1 / sqrt(Sketch - 2) (3 %) of the truth; where there are
// fewer, the count is exact. One rolling hash a position and a comparison:
// a small part of what counting takes.
namespace RunForecast {

constexpr int Sketch = 1024;

qint64 distinctRuns(QStringView text, int length);

// The distinct keys of length n that a unit of text follows, as
// distinctRuns() tells them, and of those the share that only one unit
// ever follows, from the same sample: the keys whose hashes are the
// Sketch smallest, each followed through the text. The share comes within
// about 1 / (2 sqrt(Sketch)) (1.6 %) of the truth where the keys are more
// than Sketch, exactly where they are fewer.
struct Keys
{
    qint64 distinct = 0;
    double singleFollowerShare = 0.0;
};
Keys keys(QStringView text, int n);

} // namespace RunForecast

#endif // RUNFORECAST_H
