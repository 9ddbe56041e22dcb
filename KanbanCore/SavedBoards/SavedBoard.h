#pragma once

#include "Client/BoardFilters.h"
#include "Records/Backlog.h"
#include "Records/Pagination.h"
#include "Records/Ticket.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

// A board as it was shown: the backlog with its statuses and members, the
// loaded pages of every column with their paging, and when it was saved.
struct SavedBoard {
    Backlog backlog;
    QList<Ticket> tickets;
    QMap<QString, Pagination> pages;
    QDateTime savedAt;

    bool operator==(const SavedBoard &) const = default;
};

// Names the saved board of one account on one service, for one backlog and
// one set of filters, as SHA-256 digests in lower-case hex. The owner digest
// (host and account) and the host digest let "Forget Session" find every board
// of an account, or of a host whose account is not known, without the store
// holding either in clear.
struct SavedBoardKey {
    SavedBoardKey(const QUrl &apiURL, const QString &account, qint64 backlogID, const BoardFilters &filters);

    [[nodiscard]] static QString ownerDigest(const QString &host, const QString &account);
    [[nodiscard]] static QString hostDigest(const QString &host);

    QString digest;
    QString owner;
    QString host;

    bool operator==(const SavedBoardKey &) const = default;
};
