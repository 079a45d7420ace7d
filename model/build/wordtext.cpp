// SPDX-License-Identifier: MIT
#include "build/wordtext.h"

// Looks up a spelling's id by halving the id range, which works only while spellings ascend
// strictly by id, as the invariant check confirms.
int WordText::idOf(QStringView spelling) const
{
    int below = 0;
    int above = spellingCount();
    while (below < above) {
        const int middle = below + (above - below) / 2;
        if (this->spelling(quint32(middle)) < spelling)
            below = middle + 1;
        else
            above = middle;
    }
    // below is now the first id not spelled lower, or spellingCount() when all are, hence the
    // bound test first.
    return below < spellingCount() && this->spelling(quint32(below)) == spelling ? below : -1;
}

bool WordText::invariantsHold() const
{
    // The size test comes first, so front() and back() never meet an empty starts.
    if (starts.size() != ids.size() + 1 || starts.front() != 0
        || starts.back() != int(written.size()))
        return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (starts[i] >= starts[i + 1] || int(ids[i]) >= spellingCount()
            || spelling(ids[i]) != unit(int(i)))
            return false;
    }
    for (int id = 1; id < spellingCount(); ++id) {
        if (!(spelling(quint32(id - 1)) < spelling(quint32(id))))
            return false;
    }
    return true;
}
