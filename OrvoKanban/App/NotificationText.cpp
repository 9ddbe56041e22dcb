/*
 * Cuts first, then replaces characters one for one, so the length stays as cut.
 */
#include "NotificationText.h"

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString NotificationText::plain(const QString &text, qsizetype maximumLength)
{
    const bool cut = text.size() > maximumLength;
    // Leaves room for the ellipsis: 120 units with a limit of 100 keep 99, or 98 if the 99th is a
    // high surrogate.
    qsizetype end = cut ? maximumLength - 1 : text.size();
    // Never half of a character outside the basic plane.
    if (cut && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    QString shown;
    shown.reserve(end + 1);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        shown.append(isControl(c) ? u' ' : QChar(c));
    }
    if (cut)
        shown.append(u'…');
    return shown;
}
