/*
 * Reduces text and query to the same folded form before comparing them, so compatibility variants
 * match as well as case and accents.
 */
#include "TextFolding.h"

namespace TextFolding {

QString folded(QStringView text)
{
    // Splits é into e and a combining accent, which the loop drops; the ligature ﬁ becomes f and
    // i.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing
            && c.category() != QChar::Mark_SpacingCombining)
            result.append(c);
    }
    return result.toCaseFolded();
}

bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView query)
{
    // A query that folds to nothing is contained in every text.
    return folded(text).contains(folded(query));
}

} // namespace TextFolding
