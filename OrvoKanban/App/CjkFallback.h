#pragma once

#include <QLocale>
#include <QString>

// Han, kana and hangul come from whichever font fontconfig ranks first for
// them. Some have no bold face (WenQuanYi Micro Hei ranks before Noto where
// both are installed), and column titles and initials then lose their bold:
// Qt draws the regular face. Where that happens and Noto Sans CJK is
// installed (the package recommends it), Noto goes first among the
// application font's fallbacks; its bold face keeps bold text bold.
// Everywhere else fontconfig's choice stands.
namespace CjkFallback {

// The Noto Sans CJK family whose Han forms are those of the language and
// region; Japanese ones where the language is none of theirs, as fontconfig
// has them.
[[nodiscard]] QString notoFamily(const QLocale &locale);

// Before the first window. True when it put Noto first.
bool keepBoldBold();

} // namespace CjkFallback
