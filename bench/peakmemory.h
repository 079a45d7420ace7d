// SPDX-License-Identifier: MIT
#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

// The highest resident memory of this process since start(), above what it
// held at start(). Linux only: it resets the kernel's high-water mark.
class PeakMemory
{
public:
    void start();
    double megabytesAboveStart() const;

private:
    long m_startKilobytes = 0;
};

#endif // PEAKMEMORY_H
