// SPDX-License-Identifier: MIT
#include "wrapmodewatcher.h"

#include "unbreakablemark.h"
#include "unbreakableweight.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

WrapModeWatcher::WrapModeWatcher(QPlainTextEdit *edit)
    : QObject(edit)
    , m_edit(edit)
    , m_normalMode(edit->wordWrapMode())
    , m_markCount(std::make_shared<int>(0))
{
    const QTextDocument *document = edit->document();
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int /*charsRemoved*/, int charsAdded) {
                rescan(position, charsAdded);
            });
    rescan(0, document->characterCount());
}

void WrapModeWatcher::rescan(int position, int charsAdded)
{
    const QTextDocument *document = m_edit->document();
    // Qt may report a change that reaches past the end of the text.
    const int lastPosition = document->characterCount() - 1;
    QTextBlock block = document->findBlock(qBound(0, position, lastPosition));
    const QTextBlock lastBlock =
            document->findBlock(qBound(0, position + charsAdded, lastPosition));
    // Removed blocks took their marks with them; the blocks left around the
    // change hold the rest of what was removed and what was added.
    while (block.isValid()) {
        remark(block);
        if (block == lastBlock)
            break;
        block = block.next();
    }
    Q_ASSERT(*m_markCount == countMarkedBlocks());

    if (!document->isEmpty())
        m_edit->setWordWrapMode(*m_markCount > 0 ? QTextOption::WrapAnywhere : m_normalMode);
}

void WrapModeWatcher::prepareFor(QPlainTextEdit *edit, const QString &text)
{
    const int length = int(text.size());
    for (int start = 0; start <= length;) {
        int end = int(text.indexOf(QLatin1Char('\n'), start));
        if (end == -1)
            end = length;
        if (wrapsBetterAnywhere(text.constData() + start, end - start)) {
            edit->setWordWrapMode(QTextOption::WrapAnywhere);
            return;
        }
        start = end + 1;
    }
}

void WrapModeWatcher::remark(QTextBlock block)
{
    const bool marked = block.userData() != nullptr;
    // Most paragraphs are too short to matter: their text is not even copied.
    const bool needsMark =
            mayWrapBetterAnywhere(block.length()) && wrapsBetterAnywhere(block.text());
    if (needsMark != marked)
        block.setUserData(marked ? nullptr : new UnbreakableMark(m_markCount));
}

int WrapModeWatcher::countMarkedBlocks() const
{
    int count = 0;
    for (QTextBlock block = m_edit->document()->begin(); block.isValid(); block = block.next())
        count += block.userData() != nullptr;
    return count;
}
