#pragma once

#include "AutoReloadInterval.h"
#include "Board/BoardChanges.h"
#include "BoardStores.h"
#include "Client/BoardFilters.h"
#include "Client/CancellableSleep.h"
#include "Client/Cancellation.h"
#include "Client/OrvoClient.h"
#include "Records/BoardResponse.h"
#include "SavedBoards/SavedBoard.h"
#include "Storage/ConnectionSettings.h"
#include "TicketIndex.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BacklogDirectory;
class BoardContent;
class BoardHighlight;
class SavedBoardStore;
class TicketDetailModel;

// Where the board comes from: the connection (settings, the stored session,
// the API client), the loads of the board and of its columns from the
// service, and the saved copy of the board shown while the service is asked
// or out of reach. It writes what it loads into the board's content.
//
// Every load copies the generation token and applies its result, its error and
// the end of its loading flag only while the token is still current; a view
// cancels the tasks it started through their CancellationToken, and a
// cancelled load reports nothing. Main thread only.
class BoardSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the board model")

public:
    using PersistSettings = std::function<void(const ConnectionSettings &)>;
    // Sleeps for the duration; false when cancelled. Injectable so the loop
    // can be driven without real time.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

    BoardSource(BoardContent &content, BoardHighlight &highlight, std::optional<OrvoClient> client,
        ConnectionSettings settings, PersistSettings persistSettings, BoardStores stores,
        QObject *parent = nullptr);
    ~BoardSource() override;

    // What it loads into, and the highlight it clears and marks.
    [[nodiscard]] BoardContent &content() const { return m_content; }
    [[nodiscard]] BoardHighlight &highlight() const { return m_highlight; }

    // Connection
    [[nodiscard]] const ConnectionSettings &settings() const { return m_settings; }
    void setSettings(const ConnectionSettings &settings);
    [[nodiscard]] const std::optional<OrvoClient> &client() const { return m_client; }
    [[nodiscard]] bool isConnected() const { return m_client.has_value(); }
    [[nodiscard]] bool needsConnection() const { return m_needsConnection; }
    [[nodiscard]] BacklogDirectory *backlogDirectory() const { return m_backlogDirectory; }

    // Throws KanbanError or FileError; a failure leaves the model as it was. A
    // given session that cannot be stored is still used for this run, and the
    // storage failure is the error shown (through the next refresh).
    void connect(const std::optional<QString> &session = std::nullopt);
    void disconnect();
    // A session the user handed over could not be used: the reason is shown and
    // the board waits for the connection dialog instead of signing in with
    // whatever session is stored.
    void refuseSession(const QString &reason);
    // The connection dialog's form: the five settings as a map, and "Connect"
    // with an edited map. Returns the failure's message, empty on success; on
    // failure the previous settings are back in force.
    [[nodiscard]] QVariantMap settingsDraft() const;
    QString connectWithDraft(const QVariantMap &draft, const QString &session);

    // Loading
    QCoro::Task<> refresh(bool automatically, CancellationToken cancel = {});
    QCoro::Task<> loadMore(QString key, CancellationToken cancel = {});
    QCoro::Task<> selectBacklog(qint64 id, CancellationToken cancel = {});
    QCoro::Task<> loadBacklogs(CancellationToken cancel = {});
    // Returns only when the interval is off or the token is cancelled.
    QCoro::Task<> autoReload(
        AutoReloadInterval interval, CancellationToken cancel, Sleep sleep = cancellableSleep);
    // Throws KanbanError::invalidSession() without a client.
    QCoro::Task<Ticket> detail(Ticket ticket, CancellationToken cancel = {});
    // A new detail model for an opened card, with its own cache object over the
    // shared file; its fetches hold this source weakly.
    [[nodiscard]] std::unique_ptr<TicketDetailModel> makeDetailModel(const Ticket &ticket);
    // The card's page on the service's web site, when the site's address parses.
    [[nodiscard]] std::optional<QUrl> ticketURL(const Ticket &ticket) const;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool refreshingAutomatically() const { return m_refreshingAutomatically; }
    [[nodiscard]] QString error() const { return m_error; }
    void setError(const QString &error);
    [[nodiscard]] QDateTime lastUpdated() const { return m_lastUpdated; }
    [[nodiscard]] QUuid generation() const { return m_generation; }

    // Saved boards: without a store nothing is saved or shown. The board on
    // screen is a saved copy from the time it was saved until a refresh applies.
    void setSavedBoardStore(std::shared_ptr<SavedBoardStore> store);
    [[nodiscard]] bool showingSavedBoard() const { return m_savedBoardTime.isValid(); }
    [[nodiscard]] QDateTime savedBoardTime() const { return m_savedBoardTime; }
    // The saved board shown was filtered here, the service being out of reach.
    [[nodiscard]] bool filteredOffline() const { return m_filteredOffline; }

    // What a refresh fetched: the answer, the ticket list with any preserved
    // column pages merged in, and the paging per column; the index of the
    // list when it was made on the way (on a worker, for the GUI thread's sake).
    struct FetchedBoard {
        BoardResponse answer;
        QList<Ticket> tickets;
        QMap<QString, Pagination> pages;
        std::optional<TicketIndex> index;
    };
    // The last step of a refresh whose token and filters are still current:
    // assigns only what differs from what is shown; true when anything did.
    // Public for the benchmark.
    bool applyFetched(const FetchedBoard &fetched, const BoardFilters &requested);

Q_SIGNALS:
    void settingsChanged();
    void clientChanged();
    void loadingChanged();
    void refreshingAutomaticallyChanged();
    void errorChanged();
    void lastUpdatedChanged();
    void needsConnectionChanged();
    void savedBoardChanged();
    // After a refresh that compared its board with the one shown before:
    // what it found, when anything.
    void boardChangesFound(const QList<BoardChanges::TicketChange> &changes);

private:
    static QCoro::Task<FetchedBoard> fetchBoard(
        QPointer<BoardSource> self, OrvoClient client, bool preserve, CancellationToken cancel);

    QUuid renewGeneration();
    // A load the board no longer wants: a fresh generation, no loading flag.
    void supersedeLoads();
    void setClient(std::optional<OrvoClient> client);
    void setNeedsConnection(bool needsConnection);
    void setLoading(bool loading);
    void setRefreshingAutomatically(bool refreshing);
    void setLastUpdated(QDateTime when);
    [[nodiscard]] SavedBoardKey savedBoardKey(const BoardFilters &filters) const;
    void showSavedBoard(
        const SavedBoard &board, const BoardFilters &filters, const QString &digest, bool filtered = false);
    QCoro::Task<> filterSavedBoard(BoardFilters requested, QUuid token, CancellationToken cancel);
    void saveShownBoard(bool changed);
    void forgetSavedBoards();
    void setSavedBoardTime(QDateTime when, bool filtered = false);
    // What put the message into `error`: the next success of the same kind
    // takes it away again (every refresh clears it when it starts).
    enum class ErrorSource { None, Refresh, LoadMore, Other };
    void showError(const QString &error, ErrorSource source);
    void reportFailure(const std::exception_ptr &failure, const QUuid &token, const CancellationToken &cancel,
        ErrorSource source);

    BoardContent &m_content;
    BoardHighlight &m_highlight;
    BoardStores m_stores;
    ConnectionSettings m_settings;
    PersistSettings m_persistSettings;
    BacklogDirectory *m_backlogDirectory = nullptr;
    bool m_loading = false;
    bool m_refreshingAutomatically = false;
    QString m_error;
    ErrorSource m_errorSource = ErrorSource::None;
    QDateTime m_lastUpdated;
    bool m_needsConnection = false;
    QUuid m_generation = QUuid::createUuid();
    std::optional<OrvoClient> m_client;
    std::shared_ptr<SavedBoardStore> m_savedBoards;
    QDateTime m_savedBoardTime; // valid while the board shown is a saved copy
    bool m_filteredOffline = false;
    QString m_savedDigest; // the key the shown board is saved under, as far as known
    // A failure of connect() that did not stop it, shown by the next refresh.
    QString m_connectionNotice;
};
