// SPDX-License-Identifier: MIT
#include "walk/pastedtext.h"

QString pastedText(QString text)
{
    const int length = int(text.size());
    QChar *units = text.data();
    int written = 0;
    for (int read = 0; read < length; ++read) {
        QChar unit = units[read];
        switch (unit.unicode()) {
        case 0x000d:
            // CR LF is one break.
            if (read + 1 < length && units[read + 1].unicode() == 0x000a)
                ++read;
            unit = QLatin1Char('\n');
            break;
        case 0x2028:
        case 0x2029:
        case 0xfdd0:
        case 0xfdd1:
            unit = QLatin1Char('\n');
            break;
        case 0x00a0:
            unit = QLatin1Char(' ');
            break;
        default:
            break;
        }
        units[written++] = unit;
    }
    text.truncate(written);
    return text;
}
