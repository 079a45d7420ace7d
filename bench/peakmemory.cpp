// SPDX-License-Identifier: MIT
#include "peakmemory.h"

#include <fstream>
#include <malloc.h>
#include <string>

namespace {

long statusKilobytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size(), field) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

void PeakMemory::start()
{
    // Hand freed memory back first, so that what an earlier run left in the
    // heap cannot hide this run's growth.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    m_startKilobytes = statusKilobytes("VmRSS:");
}

double PeakMemory::megabytesAboveStart() const
{
    return double(statusKilobytes("VmHWM:") - m_startKilobytes) / 1024.0;
}
