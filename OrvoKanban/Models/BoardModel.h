#pragma once

#include "AutoReloadInterval.h"
#include "Board/BoardChanges.h"
#include "Board/BoardDirection.h"
#include "BoardClock.h"
#include "Client/BoardFilters.h"
#include "Client/CancellableSleep.h"
#include "Client/Cancellation.h"
#include "Client/OrvoClient.h"
#include "ColumnSelection.h"
#include "ColumnTicketsModel.h"
#include "Records/BoardResponse.h"
#include "SavedBoards/SavedBoard.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/CredentialStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class BacklogDirectory;
class BoardColumnsModel;
class MemberListModel;
Q_MOC_INCLUDE("Models/MemberListModel.h")
class PreferencesStore;
class SavedBoardStore;
class TicketDetailModel;
class TicketNavigation;
Q_MOC_INCLUDE("Models/TicketNavigation.h")
#include "TaskScope.h"

// The state of the board window: the connection, the selected backlog, the
// loaded tickets grouped by status, the paging of every column, the filters,
// the loading and error flags and the highlighted card. Lives on the main
// thread for the whole run of the application.
//
// Every load copies the generation token and applies its result, its error and
// the end of its loading flag only while the token is still current; a view
// cancels the tasks it started through their CancellationToken, and a
// cancelled load reports nothing.
class BoardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one board model")

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool hideDone READ hideDone WRITE setHideDone NOTIFY hideDoneChanged)
    Q_PROPERTY(QVariant assignee READ assigneeValue WRITE setAssigneeValue NOTIFY assigneeChanged)
    Q_PROPERTY(QVariant highlightedTicketID READ highlightedTicketIDValue WRITE setHighlightedTicketIDValue
            NOTIFY highlightedTicketIDChanged)
    Q_PROPERTY(QString highlightedColumnKey READ highlightedColumnKeyValue NOTIFY highlightedColumnKeyChanged)
    Q_PROPERTY(QString signedInEmail READ signedInEmailValue NOTIFY signedInEmailChanged)
    Q_PROPERTY(QString backlogName READ backlogName NOTIFY backlogChanged)
    Q_PROPERTY(qint64 backlogID READ backlogID NOTIFY backlogChanged)
    Q_PROPERTY(bool hasBacklog READ hasBacklog NOTIFY backlogChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(
        bool refreshingAutomatically READ refreshingAutomatically NOTIFY refreshingAutomaticallyChanged)
    Q_PROPERTY(QStringList loadingColumns READ loadingColumnList NOTIFY loadingColumnsChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool showingSavedBoard READ showingSavedBoard NOTIFY savedBoardChanged)
    Q_PROPERTY(QDateTime savedBoardTime READ savedBoardTime NOTIFY savedBoardChanged)
    Q_PROPERTY(bool filteredOffline READ filteredOffline NOTIFY savedBoardChanged)
    Q_PROPERTY(bool needsConnection READ needsConnection NOTIFY needsConnectionChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY clientChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(QVariant currentMemberID READ currentMemberIDValue NOTIFY currentMemberChanged)
    Q_PROPERTY(MemberListModel *members READ members CONSTANT)
    Q_PROPERTY(qint64 ticketCount READ ticketCount NOTIFY ticketsChanged)
    Q_PROPERTY(qint64 settingsBacklogID READ settingsBacklogID NOTIFY settingsChanged)
    Q_PROPERTY(BoardColumnsModel *columns READ columns CONSTANT)
    Q_PROPERTY(BacklogDirectory *backlogDirectory READ backlogDirectory CONSTANT)
    Q_PROPERTY(bool windowActive READ windowActive WRITE setWindowActive NOTIFY windowActiveChanged)

public:
    using PersistSettings = std::function<void(const ConnectionSettings &)>;
    // Sleeps for the duration; false when cancelled. Injectable so the loop
    // can be driven without real time.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

    // What the model keeps on disk between runs. The application makes them
    // once for the run; a test makes them in a folder of its own.
    struct Stores {
        CredentialStore credentials;
        // Never null. Also where the backlog directory keeps its choices and,
        // unless the model is given another way, the connection settings are saved.
        PreferencesStore *preferences = nullptr;
        // The ticket cache's file; empty: opened cards keep no offline copies.
        QString ticketCacheFile;

        // The stores in the user's XDG folders.
        [[nodiscard]] static Stores standard();
    };

    BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
        PersistSettings persistSettings, Stores stores, QObject *parent = nullptr);
    // Over the standard stores, with these preferences when given.
    BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
        PersistSettings persistSettings = {}, PreferencesStore *preferences = nullptr,
        QObject *parent = nullptr);
    ~BoardModel() override;

    // Connection
    [[nodiscard]] const ConnectionSettings &settings() const { return m_settings; }
    void setSettings(const ConnectionSettings &settings);
    [[nodiscard]] const std::optional<OrvoClient> &client() const { return m_client; }
    [[nodiscard]] bool isConnected() const { return m_client.has_value(); }
    [[nodiscard]] std::optional<QString> signedInEmail() const { return m_signedInEmail; }
    [[nodiscard]] bool needsConnection() const { return m_needsConnection; }

    // Throws KanbanError or FileError; a failure leaves the model as it was. A
    // given session that cannot be stored is still used for this run, and the
    // storage failure is the error shown (through the next refresh).
    void connect(const std::optional<QString> &session = std::nullopt);
    Q_INVOKABLE void disconnect();
    // A session the user handed over could not be used: the reason is shown and
    // the board waits for the connection dialog instead of signing in with
    // whatever session is stored.
    void refuseSession(const QString &reason);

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
    // shared file; its fetches hold this model weakly.
    [[nodiscard]] std::unique_ptr<TicketDetailModel> makeDetailModel(const Ticket &ticket);

    // Filters
    [[nodiscard]] const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    [[nodiscard]] bool hideDone() const { return m_hideDone; }
    void setHideDone(bool hideDone);
    [[nodiscard]] std::optional<qint64> assignee() const { return m_assignee; }
    void setAssignee(std::optional<qint64> assignee);
    Q_INVOKABLE void toggleMyTickets();
    [[nodiscard]] BoardFilters filters() const { return { m_search, m_assignee, m_hideDone }; }
    [[nodiscard]] BoardFilters appliedFilters() const
    {
        return { m_appliedSearch, m_appliedAssignee, m_appliedHideDone };
    }

    // Board content
    [[nodiscard]] const std::optional<Backlog> &backlog() const { return m_backlog; }
    [[nodiscard]] const QList<Ticket> &tickets() const { return m_tickets; }
    [[nodiscard]] const QHash<QString, QList<Ticket>> &ticketsByStatus() const { return m_ticketsByStatus; }
    [[nodiscard]] const QMap<QString, Pagination> &pages() const { return m_pages; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool refreshingAutomatically() const { return m_refreshingAutomatically; }
    [[nodiscard]] const QSet<QString> &loadingColumns() const { return m_loadingColumns; }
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

    // Derived
    [[nodiscard]] QList<BoardStatus> statuses() const;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] std::optional<Member> currentMember() const;
    [[nodiscard]] QString name(const Ticket &ticket) const;
    [[nodiscard]] std::optional<QUrl> ticketURL(const Ticket &ticket) const;

    // Highlight and keyboard movement
    [[nodiscard]] std::optional<qint64> highlightedTicketID() const { return m_highlightedTicketID; }
    void setHighlightedTicketID(std::optional<qint64> id);
    [[nodiscard]] std::optional<QString> highlightedColumnKey() const { return m_highlightedColumnKey; }
    [[nodiscard]] std::optional<Ticket> highlightedTicket() const;
    Q_INVOKABLE ColumnSelection *selection(const QString &key);
    // The cards of one column, made on first use like the selections.
    Q_INVOKABLE ColumnTicketsModel *columnTickets(const QString &key);
    // The today the cards' due and unchanged days are counted from.
    [[nodiscard]] BoardClock &clock() const { return *m_clock; }
    // Where the column of this status stands in the strip, -1 when it is not shown.
    Q_INVOKABLE int columnIndex(const QString &key) const;
    void moveSelection(BoardDirection direction);
    QCoro::Task<> navigate(BoardDirection direction, CancellationToken cancel = {});
    [[nodiscard]] std::optional<Ticket> ticketForKeyboardOpen();

    // For QML views: each starts the operation as a task of the view's scope,
    // which cancels it when the view goes away.
    Q_INVOKABLE void refreshIn(TaskScope *scope);
    Q_INVOKABLE void loadMoreIn(const QString &key, TaskScope *scope);
    Q_INVOKABLE void navigateIn(BoardDirection direction, TaskScope *scope);
    Q_INVOKABLE void selectBacklogIn(qint64 id, TaskScope *scope);
    Q_INVOKABLE void loadBacklogsIn(TaskScope *scope);
    // seconds is the stored raw value: one that names no interval means off.
    Q_INVOKABLE void autoReloadIn(int seconds, TaskScope *scope);
    // The id of the card Return opens, or null.
    Q_INVOKABLE QVariant keyboardOpenTicketID();
    // The connection dialog's form: the five settings as a map, and "Connect"
    // with an edited map. Returns the failure's message, empty on success; on
    // failure the previous settings are back in force.
    Q_INVOKABLE QVariantMap settingsDraft() const;
    Q_INVOKABLE QString connectWithDraft(const QVariantMap &draft, const QString &session);
    // The detail window's navigation, starting at the board's card; null when
    // the card is not on the board.
    Q_INVOKABLE TicketNavigation *makeNavigation(qint64 ticketID, QObject *parent);
    // The ticket on the board with this id, or null.
    [[nodiscard]] const Ticket *ticketWithID(qint64 id) const { return ticketByID(id); }
    Q_INVOKABLE QString ticketKey(qint64 id) const;
    Q_INVOKABLE QString ticketTitle(qint64 id) const;

    // Change marks: what each refresh found new, moved or changed on the
    // board shown before it (the saved board, for the first load). A mark
    // goes when its card is opened or highlighted for a moment, or with the
    // next refresh after the window was active (the user has seen it).
    [[nodiscard]] const QHash<qint64, BoardChanges::Kind> &marks() const { return m_marks; }
    Q_INVOKABLE void clearMark(qint64 ticketID);
    [[nodiscard]] bool windowActive() const { return m_windowActive; }
    void setWindowActive(bool active);
    // Asks the board view to open this card, as a click on it would.
    void requestOpenTicket(qint64 ticketID) { Q_EMIT openTicketRequested(ticketID); }
    static constexpr std::chrono::milliseconds markSeenDelay { 1500 };

    [[nodiscard]] BoardColumnsModel *columns() const { return m_columns; }
    // The assignee filter's choices, in step with the backlog's members.
    [[nodiscard]] MemberListModel *members() const { return m_members; }
    [[nodiscard]] BacklogDirectory *backlogDirectory() const { return m_backlogDirectory; }

Q_SIGNALS:
    void settingsChanged();
    void clientChanged();
    void searchChanged();
    void hideDoneChanged();
    void assigneeChanged();
    void highlightedTicketIDChanged();
    void highlightedColumnKeyChanged();
    void signedInEmailChanged();
    void backlogChanged();
    void ticketsChanged();
    void pagesChanged();
    void loadingChanged();
    void refreshingAutomaticallyChanged();
    void loadingColumnsChanged();
    void errorChanged();
    void lastUpdatedChanged();
    void needsConnectionChanged();
    void totalChanged();
    void currentMemberChanged();
    void savedBoardChanged();
    void windowActiveChanged();
    // After a refresh that compared its board with the one shown before:
    // what it found, when anything.
    void boardChangesFound(const QList<BoardChanges::TicketChange> &changes);
    void openTicketRequested(qint64 ticketID);

public:
    // Where each ticket of a list lies and the list grouped by status, as
    // the model keeps them beside the list.
    struct TicketIndex {
        QHash<qint64, qsizetype> rowByID;
        QHash<QString, QList<Ticket>> byStatus;

        [[nodiscard]] static TicketIndex of(const QList<Ticket> &tickets);
    };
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

private:
    static QCoro::Task<FetchedBoard> fetchBoard(
        QPointer<BoardModel> self, OrvoClient client, bool preserve, CancellationToken cancel);

    // While one lives, the column list is brought up to date once, at its end,
    // however many of the fields it follows change.
    class ColumnSyncBatch {
    public:
        explicit ColumnSyncBatch(BoardModel *model);
        ~ColumnSyncBatch();
        ColumnSyncBatch(const ColumnSyncBatch &) = delete;
        ColumnSyncBatch &operator=(const ColumnSyncBatch &) = delete;

    private:
        BoardModel *m_model;
    };

    QUuid renewGeneration();
    void setClient(std::optional<OrvoClient> client);
    void setSignedInEmail(std::optional<QString> email);
    void setNeedsConnection(bool needsConnection);
    void setBacklog(std::optional<Backlog> backlog);
    // The index is the list's own, made beforehand, or made here.
    void setTickets(QList<Ticket> tickets, std::optional<TicketIndex> index = std::nullopt);
    void setPages(QMap<QString, Pagination> pages);
    void setLoading(bool loading);
    void setRefreshingAutomatically(bool refreshing);
    void setLoadingColumns(QSet<QString> keys);
    void setLastUpdated(QDateTime when);
    void syncColumnSelections();
    [[nodiscard]] SavedBoardKey savedBoardKey(const BoardFilters &filters) const;
    void showSavedBoard(
        const SavedBoard &board, const BoardFilters &filters, const QString &digest, bool filtered = false);
    QCoro::Task<> filterSavedBoard(BoardFilters requested, QUuid token, CancellationToken cancel);
    void saveShownBoard(bool changed);
    void forgetSavedBoards();
    void setSavedBoardTime(QDateTime when, bool filtered = false);
    void syncColumns();
    void markChanges(const QList<BoardChanges::TicketChange> &changes);
    void setMarks(QHash<qint64, BoardChanges::Kind> marks);
    [[nodiscard]] const Ticket *ticketByID(qint64 id) const;
    // What put the message into `error`: the next success of the same kind
    // takes it away again (every refresh clears it when it starts).
    enum class ErrorSource { None, Refresh, LoadMore, Other };
    void showError(const QString &error, ErrorSource source);
    void reportFailure(const std::exception_ptr &failure, const QUuid &token, const CancellationToken &cancel,
        ErrorSource source);

    // QML-facing forms of the optional fields
    [[nodiscard]] QVariant assigneeValue() const;
    void setAssigneeValue(const QVariant &value);
    [[nodiscard]] QVariant highlightedTicketIDValue() const;
    void setHighlightedTicketIDValue(const QVariant &value);
    [[nodiscard]] QString highlightedColumnKeyValue() const
    {
        return m_highlightedColumnKey.value_or(QString());
    }
    [[nodiscard]] QString signedInEmailValue() const { return m_signedInEmail.value_or(QString()); }
    [[nodiscard]] QString backlogName() const { return m_backlog ? m_backlog->name : QString(); }
    [[nodiscard]] qint64 backlogID() const { return m_backlog ? m_backlog->id : 0; }
    [[nodiscard]] bool hasBacklog() const { return m_backlog.has_value(); }
    [[nodiscard]] QStringList loadingColumnList() const;
    [[nodiscard]] QVariant currentMemberIDValue() const;
    [[nodiscard]] qint64 ticketCount() const { return m_tickets.size(); }
    [[nodiscard]] qint64 settingsBacklogID() const { return m_settings.backlogID; }

    Stores m_stores;
    ConnectionSettings m_settings;
    PersistSettings m_persistSettings;
    BacklogDirectory *m_backlogDirectory = nullptr;
    BoardColumnsModel *m_columns = nullptr;
    MemberListModel *m_members = nullptr;

    QString m_search;
    bool m_hideDone = true;
    std::optional<qint64> m_assignee;
    std::optional<qint64> m_highlightedTicketID;
    std::optional<QString> m_highlightedColumnKey;
    QHash<QString, ColumnSelection *> m_columnSelections;
    QHash<QString, ColumnTicketsModel *> m_columnTickets;
    BoardClock *m_clock = new BoardClock(this);
    // Where each ticket lies in m_tickets: a copy of every ticket would cost
    // as much memory again as the list.
    QHash<qint64, qsizetype> m_ticketRowByID;
    std::optional<QString> m_signedInEmail;
    std::optional<Backlog> m_backlog;
    QList<Ticket> m_tickets;
    QHash<QString, QList<Ticket>> m_ticketsByStatus;
    QMap<QString, Pagination> m_pages;
    bool m_loading = false;
    bool m_refreshingAutomatically = false;
    QSet<QString> m_loadingColumns;
    QString m_error;
    ErrorSource m_errorSource = ErrorSource::None;
    QDateTime m_lastUpdated;
    bool m_needsConnection = false;
    QUuid m_generation = QUuid::createUuid();
    std::optional<OrvoClient> m_client;
    QString m_appliedSearch;
    std::optional<qint64> m_appliedAssignee;
    bool m_appliedHideDone = true;
    std::shared_ptr<SavedBoardStore> m_savedBoards;
    QDateTime m_savedBoardTime; // valid while the board shown is a saved copy
    bool m_filteredOffline = false;
    QString m_savedDigest; // the key the shown board is saved under, as far as known
    // Derived values whose change signals need the previous value
    qint64 m_lastTotal = 0;
    std::optional<qint64> m_lastCurrentMemberID;
    // A failure of connect() that did not stop it, shown by the next refresh.
    QString m_connectionNotice;
    int m_columnSyncDepth = 0;
    QHash<qint64, BoardChanges::Kind> m_marks;
    bool m_windowActive = false;
    // The window was active since the marks were last set.
    bool m_marksSeen = false;
    QTimer m_markSeenTimer;
    bool m_columnSyncPending = false;
};
