#include "CommentDocument.h"

#include "Wire/JsonWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <vector>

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
        return QCoreApplication::translate("CommentDocument", "Unknown author");
    const auto found = names.constFind(*authorId);
    if (found != names.cend())
        return *found;
    return QCoreApplication::translate("CommentDocument", "User #%1").arg(*authorId);
}

// The page's own texts (Preview/preview.js names them by these keys), sent
// only when the user's language is not the page's English.
void writePageTexts(JsonWriter &json)
{
    static constexpr const char *texts[][2] = {
        { "image", QT_TRANSLATE_NOOP("TicketPreview", "Image") },
        //: %1 is the link "Open the ticket in Orvo", after a note that the page cut the ticket.
        { "seeAll", QT_TRANSLATE_NOOP("TicketPreview", "%1 to see all of it.") },
        { "openTicket", QT_TRANSLATE_NOOP("TicketPreview", "Open the ticket in Orvo") },
        { "tooLarge",
            QT_TRANSLATE_NOOP(
                "TicketPreview", "This ticket is too large to show in full here; the rest was cut.") },
        { "attachments", QT_TRANSLATE_NOOP("TicketPreview", "Attachments") },
        { "comments", QT_TRANSLATE_NOOP("TicketPreview", "Comments") },
        //: Beside the heading "Comments": %1 comments shown of %2.
        { "countOf", QT_TRANSLATE_NOOP("TicketPreview", "%1 of %2") },
        { "unknownAuthor", QT_TRANSLATE_NOOP("TicketPreview", "Unknown author") },
        { "oneMoreComment", QT_TRANSLATE_NOOP("TicketPreview", "1 more comment is not shown.") },
        { "moreComments", QT_TRANSLATE_NOOP("TicketPreview", "%1 more comments are not shown.") },
        { "oneMoreRow", QT_TRANSLATE_NOOP("TicketPreview", "1 more row of this table is not shown.") },
        { "moreRows", QT_TRANSLATE_NOOP("TicketPreview", "%1 more rows of this table are not shown.") },
        { "noCommentsShown", QT_TRANSLATE_NOOP("TicketPreview", "No comments shown.") },
        { "noComments", QT_TRANSLATE_NOOP("TicketPreview", "No comments yet.") },
        { "loadingMore", QT_TRANSLATE_NOOP("TicketPreview", "Loading more comments…") },
        { "loading", QT_TRANSLATE_NOOP("TicketPreview", "Loading comments…") },
        { "tryAgain", QT_TRANSLATE_NOOP("TicketPreview", "Try again") },
        { "showMore", QT_TRANSLATE_NOOP("TicketPreview", "Show more comments") },
        //: The accessible name of the ticket's description on its page.
        { "description", QT_TRANSLATE_NOOP("TicketPreview", "Description") },
    };
    bool translated = false;
    for (const auto &entry : texts)
        translated = translated
            || QCoreApplication::translate("TicketPreview", entry[1]) != QString::fromUtf8(entry[1]);
    if (!translated)
        return;
    json.key("texts");
    json.beginObject();
    for (const auto &entry : texts)
        json.field(entry[0], QCoreApplication::translate("TicketPreview", entry[1]));
    json.field("groupSeparator", QLocale::system().groupSeparator());
    json.endObject();
}

const QString &noDescription()
{
    static const QString text = QCoreApplication::translate("CommentDocument", "No description.");
    return text;
}

// How much of one text the page gets.
struct Share {
    qsizetype limit = 0; // characters it may show
    bool cut = false; // it is longer than that
    bool overall = false; // the ticket's total cut it, not the bound of one text
};

// The shares of the description and of the comments, in the order the page
// shows them; the comments after the last share are left out.
struct Plan {
    Share description;
    QList<Share> entries;
    qsizetype omitted = 0;
};

Plan plan(qsizetype descriptionLength, const QList<qsizetype> &entryLengths)
{
    qsizetype left = CommentDocument::maximumTotalLength;
    const auto share = [&left](qsizetype length) {
        Share result;
        result.limit = std::min(CommentDocument::maximumSourceLength, left);
        result.cut = length > result.limit;
        result.overall = result.cut && result.limit < CommentDocument::maximumSourceLength;
        left -= std::min(length, result.limit);
        return result;
    };
    Plan result;
    result.description = share(descriptionLength);
    result.entries.reserve(entryLengths.size());
    for (qsizetype i = 0; i < entryLengths.size(); ++i) {
        if (left < CommentDocument::entryLength) {
            result.omitted = entryLengths.size() - i;
            break;
        }
        left -= CommentDocument::entryLength;
        result.entries.append(share(entryLengths.at(i)));
    }
    return result;
}

// Where a text is cut: at its share, never between the halves of a character.
qsizetype cutPoint(const QString &text, const Share &share)
{
    qsizetype end = share.limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

// What a copy of the ticket keeps of a text: its share and the next
// character (both halves of it), so that the text reads as cut again.
QString held(const QString &text, const Share &share)
{
    if (!share.cut)
        return text;
    qsizetype end = share.limit + 1;
    if (end < text.size() && text.at(end - 1).isHighSurrogate())
        ++end;
    return text.left(end);
}

// The text a comment shows, by its format; the page treats every format but
// rich text as Markdown, and only rich text has an HTML form.
std::optional<QString> &shownBody(TicketComment &comment)
{
    return comment.bodyFormat == u"richtext" && comment.bodyHtml ? comment.bodyHtml : comment.body;
}

// A ticket whose texts all fit: each within the bound of one, and all of
// them together, the bodies a format does not show and the deleted comments
// included, within the total.
bool fits(const Ticket &ticket)
{
    qsizetype total = ticket.description ? 0 : noDescription().size();
    const auto add = [&total](const std::optional<QString> &text) {
        if (!text)
            return true;
        total += text->size();
        return text->size() <= CommentDocument::maximumSourceLength;
    };
    if (!add(ticket.description))
        return false;
    if (ticket.comments) {
        for (const TicketComment &comment : *ticket.comments) {
            if (!add(comment.body) || !add(comment.bodyHtml))
                return false;
            total += CommentDocument::entryLength;
            if (total > CommentDocument::maximumTotalLength)
                return false;
        }
    }
    return total <= CommentDocument::maximumTotalLength;
}

// The indexes of the comments shown, newest first: not deleted, ordered by
// their creation stamps as texts (so that one that does not parse still has
// its place), then by id.
QList<qsizetype> shownOrder(const Ticket &ticket)
{
    QList<qsizetype> order;
    if (!ticket.comments)
        return order;
    const QList<TicketComment> &comments = *ticket.comments;
    for (qsizetype i = 0; i < comments.size(); ++i) {
        if (!comments.at(i).deletedAt)
            order.append(i);
    }
    std::sort(order.begin(), order.end(), [&comments](qsizetype left, qsizetype right) {
        const TicketComment &a = comments.at(left);
        const TicketComment &b = comments.at(right);
        const int byTime = a.createdAt.value_or(QString()).compare(b.createdAt.value_or(QString()));
        return byTime != 0 ? byTime > 0 : a.id > b.id;
    });
    return order;
}

// The text as the page gets it: whole, or cut at its share, and with a
// closing line in the text's own format when it was cut or when the comments
// after it are left out.
QString boundedSource(
    const QString &source, const QString &format, const Share &share, qsizetype omitted, const QString &link)
{
    if (!share.cut && omitted == 0)
        return source;
    QStringList sentences;
    if (share.overall)
        sentences.append(QCoreApplication::translate(
            "CommentDocument", "The texts of this ticket are longer than 8 MB in all and were cut here."));
    else if (share.cut)
        sentences.append(QCoreApplication::translate(
            "CommentDocument", "This text is longer than 2 MB and was cut here."));
    if (omitted == 1)
        sentences.append(QCoreApplication::translate("CommentDocument", "1 older comment is not shown."));
    else if (omitted > 1)
        sentences.append(
            QCoreApplication::translate("CommentDocument", "%1 older comments are not shown.").arg(omitted));
    const QString intro = sentences.join(u' ');
    const QString linkText = QCoreApplication::translate("CommentDocument", "Open the ticket in Orvo");
    //: Ends a cut ticket text or comment list; %1 is the link "Open the ticket in Orvo".
    const QString readMore = share.cut
        ? QCoreApplication::translate("CommentDocument", "%1 to read all of it.")
        //: Ends a list of comments with older ones left out; %1 is the link
        //: "Open the ticket in Orvo".
        : QCoreApplication::translate("CommentDocument", "%1 to read them.");
    QString closing;
    // As the page tells them apart: rich text by name, anything else is Markdown.
    const QString kind = format.toLower();
    if (kind != u"richtext" && kind != u"html") {
        closing = QStringLiteral("\n\n---\n\n*") + intro
            + (link.isEmpty()
                    ? QString()
                    : QStringLiteral(" ") + readMore.arg(QStringLiteral("[%1](<%2>)").arg(linkText, link)))
            + u'*';
    } else {
        closing = QStringLiteral("<hr><p><em>") + intro.toHtmlEscaped()
            + (link.isEmpty() ? QString()
                              : QStringLiteral(" ")
                        + readMore.toHtmlEscaped().arg(
                            QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(link.toHtmlEscaped(), linkText.toHtmlEscaped())))
            + QStringLiteral("</em></p>");
    }
    return (share.cut ? source.left(cutPoint(source, share)) : source) + closing;
}

// An author's name or a date as the page shows it.
QString label(const QString &text)
{
    if (text.size() <= CommentDocument::maximumLabelLength)
        return text;
    qsizetype end = CommentDocument::maximumLabelLength - 1;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + u'\u2026';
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

    const QList<qsizetype> order = shownOrder(ticket);
    QList<Entry> result;
    result.reserve(order.size());
    for (const qsizetype index : order) {
        const TicketComment &comment = ticket.comments->at(index);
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

Ticket CommentDocument::bounded(const Ticket &ticket)
{
    if (fits(ticket))
        return ticket;
    Ticket result = ticket;
    const QList<qsizetype> order = shownOrder(ticket);
    QList<TicketComment> comments = ticket.comments.value_or(QList<TicketComment>());
    QList<qsizetype> lengths;
    lengths.reserve(order.size());
    for (const qsizetype index : order)
        lengths.append(shownBody(comments[index]).value_or(QString()).size());
    const Plan shares = plan(ticket.description.value_or(noDescription()).size(), lengths);

    if (result.description)
        result.description = held(*result.description, shares.description);
    // Comments deleted or left out keep their place and identity, none of their text.
    std::vector<std::optional<Share>> shareOf(std::size_t(comments.size()));
    for (qsizetype k = 0; k < shares.entries.size(); ++k)
        shareOf[std::size_t(order.at(k))] = shares.entries.at(k);
    for (qsizetype i = 0; i < comments.size(); ++i) {
        TicketComment &comment = comments[i];
        std::optional<QString> &shown = shownBody(comment);
        std::optional<QString> &other = &shown == &comment.body ? comment.bodyHtml : comment.body;
        other.reset();
        if (!shown)
            continue;
        const std::optional<Share> &share = shareOf[std::size_t(i)];
        shown = share ? held(*shown, *share) : QString();
    }
    if (result.comments)
        result.comments = std::move(comments);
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

    const QString link = ticketURL ? QString::fromUtf8(ticketURL->toEncoded()) : QString();
    const QString description = ticket.description.value_or(noDescription());
    const QList<Entry> shown = entries(ticket, members);
    QList<qsizetype> lengths;
    lengths.reserve(shown.size());
    for (const Entry &entry : shown)
        lengths.append(entry.source.size());
    const Plan shares = plan(description.size(), lengths);

    // JsonWriter, not QJsonObject: the latter sorts the keys.
    JsonWriter json;
    json.beginObject();
    const QString format = ticket.descriptionFormat.value_or(QStringLiteral("markdown"));
    json.field("source",
        boundedSource(
            description, format, shares.description, shares.entries.isEmpty() ? shares.omitted : 0, link));
    json.field("format", format);
    json.key("comments");
    json.beginArray();
    for (qsizetype k = 0; k < shares.entries.size(); ++k) {
        const Entry &entry = shown.at(k);
        const bool last = k + 1 == shares.entries.size();
        json.beginObject();
        json.field("id", entry.id);
        json.field("author", label(entry.author));
        json.field("date", label(entry.date));
        json.field("source",
            boundedSource(entry.source, entry.format, shares.entries.at(k), last ? shares.omitted : 0, link));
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
    if (!link.isEmpty())
        json.field("link", link);
    writePageTexts(json);
    json.endObject();
    return QString::fromUtf8(json.json());
}
