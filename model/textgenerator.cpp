#include "textgenerator.h"

#include "randomindex.h"

QString generateText(SequenceTable &table, const QString &text, int n, int targetLength)
{
    QString current = text.left(n);
    QString output = current;
    while (output.size() < targetLength) {
        const SequenceOptions &record = table[current];
        if (record.total != 0) {
            output.append(record.choose());
            current = output.right(n);
        } else {
            const QList<QString> keys = table.keys();
            current = keys.at(randomIndex(keys.size()));
            // Only the empty text yields an empty key; it can never grow.
            if (current.isEmpty())
                break;
            output.append(current);
        }
    }
    return output;
}
