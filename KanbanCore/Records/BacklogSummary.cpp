#include "BacklogSummary.h"

#include "Text/TextFolding.h"

#include <QRegularExpression>

bool BacklogSummary::matches(QStringView query) const
{
    const QString trimmed = query.trimmed().toString();
    if (trimmed.isEmpty())
        return true;

    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (wholeNumber.match(trimmed).hasMatch()) {
        bool fits = false;
        // toLongLong takes a leading "-" but not "+".
        const qint64 number = (trimmed.startsWith(u'+') ? trimmed.sliced(1) : trimmed).toLongLong(&fits, 10);
        if (fits)
            return id == number;
    }
    const QString needle = TextFolding::folded(trimmed);
    for (const QString &text : { name, description.value_or(QString()), projectName.value_or(QString()) }) {
        if (TextFolding::folded(text).contains(needle))
            return true;
    }
    return false;
}
