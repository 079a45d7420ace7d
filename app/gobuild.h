// SPDX-License-Identifier: MIT
#ifndef GOBUILD_H
#define GOBUILD_H

#include "estimates/memoryplan.h"
#include "table/sequencetable.h"
#include "threads/buildprogress.h"

#include <QString>

#include <optional>

struct MainWindowForm;
class SequenceRuns;

// The build of one Go in the window, from the input pane's text to the
// output it writes: the last table released, the plan and the memory
// checks, the runs counted, the table filled while the walk writes. It
// keeps the line under the panes meanwhile: the progress, then a memory
// line or the statistics. The form's settings are read once, as it is
// made.
class GoBuild
{
public:
    GoBuild(SequenceTable &table, const MainWindowForm &form);
    GoBuild(const GoBuild &) = delete;
    GoBuild &operator=(const GoBuild &) = delete;

    // What the build reports, shown in the line and painted at once; valid
    // for as long as this lives.
    BuildProgress::Reporter progressReporter();

    // The output, with the table filled and the statistics in the line; or
    // none, with a memory line there and the table empty. Throws what the
    // build throws (BuildProgress::Stopped, MemoryShortage, std::bad_alloc).
    std::optional<QString> run();

    int n() const { return m_n; }

private:
    // Releases the last table now, unless it can go while the runs are
    // counted: then says so and leaves it.
    bool releasesWhileCounting();
    std::optional<QString> fillAndWalk(SequenceRuns &runs, int textLength);
    // Shows a short-of-memory line, when there is one.
    bool showsShortage(const QString &line);
    MemoryPlan::PeakOf peakOf(qint64 textLength) const;

    SequenceTable &m_table;
    const MainWindowForm &m_form;
    const int m_n;
    const int m_targetLength;
    const int m_paragraphs;
    // Those of the input pane that have no layout object yet.
    const int m_paragraphsWithoutLayout;
    bool m_progressShown = false;
};

#endif // GOBUILD_H
