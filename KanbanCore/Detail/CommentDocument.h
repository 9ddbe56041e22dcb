#pragma once

#include "Records/Member.h"
#include "Records/Ticket.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <optional>

// The one JSON text the renderer page is given for a ticket: the description,
// the visible comments and the images. The native side renders nothing itself.
struct CommentDocument {
    // One visible comment, ready for the page.
    struct Entry {
        qint64 id = 0;
        QString author;
        QString date;
        QString source;
        QString format; // "richtext" or "markdown"

        bool operator==(const Entry &) const = default;
    };

    // At most this many characters of one description or comment reach the
    // page (about 2 MB of text): a longer one is cut there, with a line saying
    // so and, with a ticket URL, a link to it in Orvo. Tens of megabytes of
    // text drive the renderer to gigabytes.
    static constexpr qsizetype maximumSourceLength = qsizetype(2) * 1024 * 1024;
    // And at most this many of the description and the comments together, in
    // the order the page shows them: the text that goes past it is cut the
    // same way, and the comments after it are left out, which the last one
    // shown says. Every comment shown counts entryLength characters besides
    // its text, for its author, date and framing, so that no number of short
    // comments goes past the bound either.
    static constexpr qsizetype maximumTotalLength = qsizetype(8) * 1024 * 1024;
    static constexpr qsizetype entryLength = 256;
    // An author's name or a date longer than this is cut, with an ellipsis.
    static constexpr qsizetype maximumLabelLength = 100;

    // Compact JSON, its members always in the same order. With a ticket URL it
    // ends with "link", the ticket's page in Orvo, for the page's own notes.
    [[nodiscard]] static QString ticketSource(const Ticket &ticket, const QList<Member> &members,
        bool loading, const std::optional<QString> &error,
        const std::optional<QUrl> &ticketURL = std::nullopt);

    // The ticket holding no more text than its document shows: unchanged when
    // nothing of it would be cut; otherwise every text the page would cut kept
    // to what it shows and one character more (so that it is still cut, at
    // the same place, when the document is made from this copy), the texts of
    // comments not shown emptied and the body a comment's format does not
    // show dropped. Made from its own result it gives that result again.
    [[nodiscard]] static Ticket bounded(const Ticket &ticket);

    // The comments not deleted, newest first, with their authors named.
    [[nodiscard]] static QList<Entry> entries(const Ticket &ticket, const QList<Member> &members,
        const QLocale &locale = QLocale::system(), const QTimeZone &zone = QTimeZone::systemTimeZone());

    // An internet date-time as the locale's abbreviated date and short time
    // ("7 Dec 2026, 22:40"); any other text unchanged.
    [[nodiscard]] static QString displayDate(const QString &createdAt,
        const QLocale &locale = QLocale::system(), const QTimeZone &zone = QTimeZone::systemTimeZone());
};
