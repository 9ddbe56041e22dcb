#include "BoardStyle.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <algorithm>

QColor BoardStyle::color(const QString &hex)
{
    qsizetype start = 0;
    qsizetype end = hex.size();
    while (start < end && hex[start] == u'#')
        ++start;
    while (end > start && hex[end - 1] == u'#')
        --end;
    QStringView digits = QStringView(hex).sliced(start, end - start);

    bool negative = false;
    if (digits.startsWith(u'+')) {
        digits = digits.sliced(1);
    } else if (digits.startsWith(u'-')) {
        negative = true;
        digits = digits.sliced(1);
    }
    quint64 value = 0x64748B;
    bool valid = !digits.isEmpty();
    quint64 parsed = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0'
            : (c >= u'a' && c <= u'f')                     ? c.unicode() - u'a' + 10
            : (c >= u'A' && c <= u'F')                     ? c.unicode() - u'A' + 10
                                                           : -1;
        if (digit < 0 || parsed > (~quint64(0) >> 4)) {
            valid = false;
            break;
        }
        parsed = parsed * 16 + quint64(digit);
    }
    // A minus sign is only accepted in front of zero.
    if (valid && !(negative && parsed != 0))
        value = parsed;
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

QColor BoardStyle::priorityColor(const QString &priority)
{
    if (priority == u"critical")
        return color(QStringLiteral("C9372C"));
    if (priority == u"high")
        return color(QStringLiteral("F5CD47"));
    if (priority == u"low" || priority == u"lowest")
        return color(QStringLiteral("8590A2"));
    return color(QStringLiteral("4BCE97"));
}

QString BoardStyle::priorityTitle(const QString &priority)
{
    // The service's own priorities in the user's language; any other as the service spells it.
    static const char *const known[][2] = {
        { "critical", QT_TRANSLATE_NOOP("TicketCard", "Critical") },
        { "urgent", QT_TRANSLATE_NOOP("TicketCard", "Urgent") },
        { "highest", QT_TRANSLATE_NOOP("TicketCard", "Highest") },
        { "high", QT_TRANSLATE_NOOP("TicketCard", "High") },
        { "medium", QT_TRANSLATE_NOOP("TicketCard", "Medium") },
        { "low", QT_TRANSLATE_NOOP("TicketCard", "Low") },
        { "lowest", QT_TRANSLATE_NOOP("TicketCard", "Lowest") },
    };
    for (const auto &entry : known) {
        if (priority.compare(QLatin1StringView(entry[0]), Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("TicketCard", entry[1]);
    }
    QString title;
    bool wordStart = true;
    for (const QChar c : priority) {
        if (c.isSpace()) {
            wordStart = true;
            title += c;
        } else {
            title += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        }
    }
    return title;
}

QString BoardStyle::initials(const QString &name)
{
    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 2)
        words = words.mid(words.size() - 2);
    QString result;
    for (const QString &word : std::as_const(words)) {
        // The first user-perceived character, combining marks included.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        // An emoji with its modifiers needs up to a dozen code units; a pile of
        // stacked marks past that would only draw over the card.
        constexpr qsizetype longestInitial = 12;
        const qsizetype end = finder.toNextBoundary();
        result += word.left(end > 0 ? std::min(end, longestInitial) : 1);
    }
    return result.toUpper();
}

qreal BoardStyle::columnWidth(qreal visibleWidth, int statusCount)
{
    if (statusCount <= 0)
        return 300;
    return std::max((visibleWidth - 40 - 16 * (statusCount - 1)) / statusCount, 300.0);
}

QString BoardStyle::markDescription(const QString &mark)
{
    if (mark == u"New")
        //: Accessible description of a card's "New" mark.
        return QCoreApplication::translate("TicketCard", "New on the board since the last refresh");
    if (mark == u"Moved")
        //: Accessible description of a card's "Moved" mark.
        return QCoreApplication::translate("TicketCard", "Moved from another column since the last refresh");
    if (mark == u"Changed")
        //: Accessible description of a card's "Changed" mark.
        return QCoreApplication::translate(
            "TicketCard", "Title, priority or assignee changed since the last refresh");
    return {};
}

QString BoardStyle::markTitle(const QString &mark)
{
    if (mark == u"New")
        //: A card's mark: the ticket is new on the board since the last refresh.
        return QCoreApplication::translate("TicketCard", "New");
    if (mark == u"Moved")
        //: A card's mark: the ticket moved to this column since the last refresh.
        return QCoreApplication::translate("TicketCard", "Moved");
    if (mark == u"Changed")
        //: A card's mark: the ticket's title, priority or assignee changed since the last refresh.
        return QCoreApplication::translate("TicketCard", "Changed");
    return mark;
}
