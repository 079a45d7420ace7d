// SPDX-License-Identifier: MIT
#ifndef INPUT_H
#define INPUT_H

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the inputs in order ("-" is standard input), each decoded from
// UTF-8 without its leading byte-order mark, and joins them. Each is read
// and decoded in pieces, so that no more of its bytes than a piece sit
// beside the text, and reading stops as soon as the text passes the
// longest the model takes or the memory there is room for; a regular
// file's size is weighed against both before it is read. On failure
// returns false and sets error to a line that names the input and what is
// wrong with it: the system's reason it cannot be read, the byte offset
// where it stops being UTF-8, a UTF-16 byte-order mark, a file that
// changed while it was read, a text too long, or all of it empty.
bool readInputs(const QList<QByteArray> &inputs, QString &text, QByteArray &error);

#endif // INPUT_H
