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

    // Compact JSON, its members always in the same order.
    [[nodiscard]] static QString ticketSource(const Ticket &ticket, const QList<Member> &members,
        bool loading, const std::optional<QString> &error,
        const std::optional<QUrl> &ticketURL = std::nullopt);

    // The comments not deleted, newest first, with their authors named.
    [[nodiscard]] static QList<Entry> entries(const Ticket &ticket, const QList<Member> &members,
        const QLocale &locale = QLocale::system(), const QTimeZone &zone = QTimeZone::systemTimeZone());

    // An internet date-time as the locale's abbreviated date and short time
    // ("7 Dec 2026, 22:40"); any other text unchanged.
    [[nodiscard]] static QString displayDate(const QString &createdAt,
        const QLocale &locale = QLocale::system(), const QTimeZone &zone = QTimeZone::systemTimeZone());
};
