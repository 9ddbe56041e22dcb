#include "CommentDocument.h"

#include "Wire/JsonWriter.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal number spelled by count ASCII digits at from; none when one is no digit.
std::optional<int> number(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// RFC 3339: yyyy-mm-ddThh:mm:ss, an optional fraction, then Z or ±hh:mm; T and Z
// in either case. Qt's ISO reading alone would also take a stamp without an
// offset, read it as local time and so show a wrong time.
std::optional<QDateTime> internetDateTime(QStringView text)
{
    static constexpr qsizetype shortest = 20; // 2024-03-01T09:30:12Z
    if (text.size() < shortest)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u't') || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    const auto year = number(text, 0, 4);
    const auto month = number(text, 5, 2);
    const auto day = number(text, 8, 2);
    const auto hour = number(text, 11, 2);
    const auto minute = number(text, 14, 2);
    const auto second = number(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;

    qsizetype i = 19;
    int msec = 0;
    if (text[i] == u'.') {
        const qsizetype first = ++i;
        // Digits beyond milliseconds are dropped: nothing finer is ever shown.
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (i - first < 3)
                msec = msec * 10 + (text[i].unicode() - u'0');
        }
        if (i == first)
            return std::nullopt;
        for (qsizetype n = i - first; n < 3; ++n)
            msec *= 10;
    }

    if (i >= text.size())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text[i] == u'Z' || text[i] == u'z') {
        ++i;
    } else if (text[i] == u'+' || text[i] == u'-') {
        if (text.size() - i < 6 || text[i + 3] != u':')
            return std::nullopt;
        const auto offsetHours = number(text, i + 1, 2);
        const auto offsetMinutes = number(text, i + 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (text[i] == u'-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // QTime has no second 60; a leap second reads as the instant after :59.
    const bool leapSecond = *second == 60;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, leapSecond ? 59 : *second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime when(date, time, Qt::OffsetFromUTC, offsetSeconds);
    return leapSecond ? when.addSecs(1) : when;
}

QString authorName(const std::optional<qint64> &authorId, const QHash<qint64, QString> &names)
{
    if (!authorId)
        return QStringLiteral("Unknown author");
    const auto found = names.constFind(*authorId);
    if (found != names.cend())
        return *found;
    return QStringLiteral("User #") + QString::number(*authorId);
}

// The source as the page gets it: whole, or cut at the bound with a closing
// line in the source's own format.
QString boundedSource(const QString &source, const QString &format, const std::optional<QUrl> &ticketURL)
{
    if (source.size() <= CommentDocument::maximumSourceLength)
        return source;
    qsizetype end = CommentDocument::maximumSourceLength;
    if (source.at(end - 1).isHighSurrogate())
        --end; // never half a character
    const QString intro = QStringLiteral("This text is longer than 2 MB and was cut here.");
    const QString link = ticketURL ? QString::fromUtf8(ticketURL->toEncoded()) : QString();
    QString closing;
    // As the page tells them apart: rich text by name, anything else is Markdown.
    const QString kind = format.toLower();
    if (kind != u"richtext" && kind != u"html") {
        closing = QStringLiteral("\n\n---\n\n*") + intro
            + (link.isEmpty()
                    ? QString()
                    : QStringLiteral(" [Open the ticket in Orvo](<%1>) to read all of it.").arg(link))
            + u'*';
    } else {
        closing = QStringLiteral("<hr><p><em>") + intro.toHtmlEscaped()
            + (link.isEmpty()
                    ? QString()
                    : QStringLiteral(" <a href=\"%1\">Open the ticket in Orvo</a> to read all of it.")
                          .arg(link.toHtmlEscaped()))
            + QStringLiteral("</em></p>");
    }
    return source.left(end) + closing;
}

// The locale's abbreviated date (its long date without the weekday, with
// month names abbreviated) and its short time without seconds: Qt's short
// date is all digits and its short time in some locales (C) has seconds.
QString abbreviatedDateTimeFormat(const QLocale &locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.،]?\\s*|\\s*[,،]?\\s*d{4}"));
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(weekday);
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(seconds);
    return date.trimmed() + QStringLiteral(", ") + time;
}

} // namespace

QString CommentDocument::displayDate(const QString &createdAt, const QLocale &locale, const QTimeZone &zone)
{
    const std::optional<QDateTime> when = internetDateTime(createdAt);
    if (!when)
        return createdAt;
    return locale.toString(when->toTimeZone(zone), abbreviatedDateTimeFormat(locale));
}

QList<CommentDocument::Entry> CommentDocument::entries(
    const Ticket &ticket, const QList<Member> &members, const QLocale &locale, const QTimeZone &zone)
{
    QHash<qint64, QString> names;
    for (const Member &member : members)
        names.insert(member.userId, member.userName);

    QList<TicketComment> visible;
    if (ticket.comments) {
        std::copy_if(ticket.comments->cbegin(), ticket.comments->cend(), std::back_inserter(visible),
            [](const TicketComment &comment) { return !comment.deletedAt; });
    }
    // As texts, not as times, so that a stamp that does not parse still has its place.
    std::sort(visible.begin(), visible.end(), [](const TicketComment &a, const TicketComment &b) {
        const int order = a.createdAt.value_or(QString()).compare(b.createdAt.value_or(QString()));
        return order != 0 ? order > 0 : a.id > b.id;
    });

    QList<Entry> result;
    result.reserve(visible.size());
    for (const TicketComment &comment : visible) {
        Entry entry;
        entry.id = comment.id;
        entry.author = authorName(comment.authorId, names);
        if (comment.createdAt)
            entry.date = displayDate(*comment.createdAt, locale, zone);
        // Only rich text has an HTML form; the page treats every other format as Markdown.
        if (comment.bodyFormat == u"richtext") {
            entry.source = comment.bodyHtml.value_or(comment.body.value_or(QString()));
            entry.format = QStringLiteral("richtext");
        } else {
            entry.source = comment.body.value_or(QString());
            entry.format = QStringLiteral("markdown");
        }
        result.append(entry);
    }
    return result;
}

QString CommentDocument::ticketSource(const Ticket &ticket, const QList<Member> &members, bool loading,
    const std::optional<QString> &error, const std::optional<QUrl> &ticketURL)
{
    qint64 total = 0;
    if (ticket.commentsPagination && ticket.commentsPagination->totalCount)
        total = *ticket.commentsPagination->totalCount;
    else if (ticket.commentCount)
        total = *ticket.commentCount;
    else if (ticket.comments)
        total = ticket.comments->size();
    const bool partial = ticket.commentsPagination && ticket.commentsPagination->nextCursor
        && !ticket.commentsPagination->nextCursor->isEmpty();

    // JsonWriter, not QJsonObject: the latter sorts the keys.
    JsonWriter json;
    json.beginObject();
    const QString format = ticket.descriptionFormat.value_or(QStringLiteral("markdown"));
    json.field("source",
        boundedSource(ticket.description.value_or(QStringLiteral("No description.")), format, ticketURL));
    json.field("format", format);
    json.key("comments");
    json.beginArray();
    for (const Entry &entry : entries(ticket, members)) {
        json.beginObject();
        json.field("id", entry.id);
        json.field("author", entry.author);
        json.field("date", entry.date);
        json.field("source", boundedSource(entry.source, entry.format, ticketURL));
        json.field("format", entry.format);
        json.endObject();
    }
    json.endArray();
    json.field("total", total);
    json.field("partial", partial);
    json.field("loading", loading);
    if (error)
        json.field("error", *error);
    json.key("images");
    json.beginArray();
    for (const TicketAttachment &image : ticket.imageAttachments()) {
        if (!image.url)
            continue;
        json.beginObject();
        json.field("source", *image.url);
        json.field("title", image.title());
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return QString::fromUtf8(json.json());
}
