// SPDX-License-Identifier: MIT
#ifndef WRAPMODEWATCHER_H
#define WRAPMODEWATCHER_H

#include <QObject>
#include <QTextOption>

#include <memory>

class QPlainTextEdit;
class QTextBlock;

// Keeps a plain text edit quick to lay out. While some paragraph of its
// document wraps better anywhere (see wrapsBetterAnywhere) the edit wraps
// anywhere; otherwise it keeps the wrap mode it had when the watcher was
// made. The document reports each change before its layout handles it, so
// the mode is set before the changed text is laid out. A change rescans
// only the paragraphs that it touched. An empty document lays out alike in
// every mode, so emptying it leaves the mode as it is: setPlainText empties
// the document before it inserts the new text.
//
// The watcher owns the user data of the document's blocks; it follows the
// document that the edit had when the watcher was made.
//
// Invariant after each change: a block carries an UnbreakableMark exactly
// when its text wraps better anywhere, and *m_markCount is the number of
// marked blocks.
class WrapModeWatcher : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of edit.
    explicit WrapModeWatcher(QPlainTextEdit *edit);

    // To be called right before edit->setPlainText(text): sets edit to
    // wrap anywhere now when text will need it, since setPlainText lays out
    // part of the new text before the document reports the change. The
    // watcher of edit returns to the normal mode if the text does not need
    // it after all.
    static void prepareFor(QPlainTextEdit *edit, const QString &text);

private:
    void rescan(int position, int charsAdded);
    void remark(QTextBlock block);
    int countMarkedBlocks() const;

    QPlainTextEdit *m_edit;
    QTextOption::WrapMode m_normalMode;
    std::shared_ptr<int> m_markCount;
};

#endif // WRAPMODEWATCHER_H
