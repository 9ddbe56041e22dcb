#pragma once

#include <QString>

// What a desktop notification shows of a text from the service: one line of
// plain text a notification service takes whole. Control characters (NUL
// among them, which would end the text early in the service) become spaces,
// and a text longer than the limit ends in "…".
namespace NotificationText {

// About what a notification shows in its title line, and in its body before
// it is cut off on screen anyway.
inline constexpr qsizetype summaryLength = 100;
inline constexpr qsizetype bodyLength = 400;
// A ticket's key or a column's name inside a summary, so that the words
// around them still show.
inline constexpr qsizetype nameLength = 40;

[[nodiscard]] QString plain(const QString &text, qsizetype maximumLength);

} // namespace NotificationText
