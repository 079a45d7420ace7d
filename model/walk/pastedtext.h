// SPDX-License-Identifier: MIT
#ifndef PASTEDTEXT_H
#define PASTEDTEXT_H

#include <QString>

// The text a QPlainTextEdit gives back (toPlainText) after text was pasted
// into it or set with setPlainText, for text that reaches the model some
// other way. The pane's document breaks a paragraph at CR LF, CR, LF,
// U+2029 paragraph separator and the frame marks U+FDD0 and U+FDD1, and
// gives every break back as LF; it also gives U+2028 line separator back
// as LF and U+00A0 no-break space as a plain space. Everything else stays
// as it was: other controls, NUL, lone surrogates, U+FEFF.
QString pastedText(QString text);

#endif // PASTEDTEXT_H
