#pragma once

#include "AutoReloadInterval.h"
#include "Client/CancellableSleep.h"
#include "Client/Cancellation.h"
#include "Records/CommentPage.h"
#include "Records/Ticket.h"
#include "TicketCache/TicketCacheKey.h"
#include "TicketCache/TicketCaching.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

// Everything the detail window shows of one ticket beyond the board's summary:
// the saved copy first, then the fetched ticket with the comment pages the user
// already paged in, each changed ticket written back for offline reading.
// Operations never fail; failures land in the message fields.
//
// The ticket held, shown and saved is the one the page can show
// (CommentDocument::bounded): a ticket of tens of megabytes is kept to what
// its page shows of it. Bounding, merging comment pages and comparing tickets
// take time with texts that large, so they run on the thread pool.
class TicketDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board model for an opened card")
    Q_PROPERTY(bool hasTicket READ hasTicket NOTIFY ticketChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString cacheMessage READ cacheMessage NOTIFY cacheMessageChanged)
    Q_PROPERTY(bool showingCached READ showingCached NOTIFY showingCachedChanged)
    Q_PROPERTY(bool loadingComments READ loadingComments NOTIFY loadingCommentsChanged)
    Q_PROPERTY(QString commentsError READ commentsError NOTIFY commentsErrorChanged)

public:
    using Fetch = std::function<QCoro::Task<Ticket>(CancellationToken)>;
    using FetchComments = std::function<QCoro::Task<CommentPage>(QString cursor, CancellationToken)>;
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

    // Without a cache the model works without offline copies.
    TicketDetailModel(std::shared_ptr<TicketCaching> cache, TicketCacheKey key, Fetch fetch,
        FetchComments fetchComments = {}, QObject *parent = nullptr);

    // Refers to the member itself, which may be empty and may be replaced while a caller is
    // suspended; copy it before a co_await if the earlier value is still needed.
    [[nodiscard]] const std::optional<Ticket> &ticket() const { return m_ticket; }
    [[nodiscard]] bool hasTicket() const { return m_ticket.has_value(); }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString cacheMessage() const { return m_cacheMessage; }
    [[nodiscard]] bool showingCached() const { return m_showingCached; }
    [[nodiscard]] bool loadingComments() const { return m_loadingComments; }
    [[nodiscard]] QString commentsError() const { return m_commentsError; }
    [[nodiscard]] const TicketCacheKey &key() const { return m_key; }

    // The token is taken by value so that the coroutine's frame keeps its own copy after the
    // caller's argument is gone.
    QCoro::Task<> load(CancellationToken cancel = {});
    QCoro::Task<> refresh(CancellationToken cancel = {});
    QCoro::Task<> loadMoreComments(CancellationToken cancel = {});
    // Returns only when the interval is off or the token is cancelled.
    QCoro::Task<> autoReload(
        AutoReloadInterval interval, CancellationToken cancel, Sleep sleep = cancellableSleep);

    static QString noCacheMessage();

Q_SIGNALS:
    void ticketChanged();
    void checkingChanged();
    void errorChanged();
    void cacheMessageChanged();
    void showingCachedChanged();
    void loadingCommentsChanged();
    void commentsErrorChanged();

private:
    // A ticket as this model holds it, and whether it differs from another.
    struct Held {
        Ticket ticket;
        bool changed = false;
    };

    QCoro::Task<Ticket> fetchPreservingCommentPages(CancellationToken cancel);
    // Owns its ticket by value, so replacing m_ticket while the write is suspended cannot alter
    // what is being saved.
    QCoro::Task<> save(Ticket ticket, bool clearMessageOnSuccess);

    void setTicket(std::optional<Ticket> ticket);
    void setChecking(bool checking);
    void setError(const QString &error);
    void setCacheMessage(const QString &message);
    void setShowingCached(bool showing);
    void setLoadingComments(bool loading);
    void setCommentsError(const QString &error);

    std::shared_ptr<TicketCaching> m_cache;
    // Where the work on whole tickets runs; its jobs outlive the model.
    std::shared_ptr<SerialQueue> m_work;
    TicketCacheKey m_key;
    Fetch m_fetch;
    // Empty when the constructor's default is used; calling an empty std::function throws, so it
    // has to be tested first.
    FetchComments m_fetchComments;

    std::optional<Ticket> m_ticket;
    // Kept apart from m_loadingComments, as m_error is from m_commentsError, so the ticket and its
    // comment pages can report progress and failure independently.
    bool m_checking = false;
    QString m_error;
    QString m_cacheMessage;
    bool m_showingCached = false;
    bool m_loadingComments = false;
    QString m_commentsError;
};
