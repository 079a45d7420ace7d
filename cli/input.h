// SPDX-License-Identifier: MIT
#ifndef INPUT_H
#define INPUT_H

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the inputs in order ("-" is standard input), each decoded from
// UTF-8 without its leading byte-order mark, and joins them. On failure
// returns false and sets error to a line that names the input and what is
// wrong with it: the system's reason it cannot be read, or the byte offset
// where it stops being UTF-8.
bool readInputs(const QList<QByteArray> &inputs, QString &text, QByteArray &error);

#endif // INPUT_H
