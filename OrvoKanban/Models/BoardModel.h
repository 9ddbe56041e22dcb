#pragma once

#include "AutoReloadInterval.h"
#include "Board/BoardDirection.h"
#include "BoardStores.h"
#include "Client/CancellableSleep.h"
#include "Client/Cancellation.h"
#include "Client/OrvoClient.h"
#include "Records/Ticket.h"
#include "Storage/ConnectionSettings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class BacklogDirectory;
Q_MOC_INCLUDE("Models/BacklogDirectory.h")
class BoardColumnsModel;
Q_MOC_INCLUDE("Models/BoardColumnsModel.h")
class BoardContent;
Q_MOC_INCLUDE("Models/BoardContent.h")
class BoardHighlight;
Q_MOC_INCLUDE("Models/BoardHighlight.h")
class BoardSource;
Q_MOC_INCLUDE("Models/BoardSource.h")
class ColumnSelection;
Q_MOC_INCLUDE("Models/ColumnSelection.h")
class ColumnTicketsModel;
Q_MOC_INCLUDE("Models/ColumnTicketsModel.h")
class MemberListModel;
Q_MOC_INCLUDE("Models/MemberListModel.h")
class PreferencesStore;
class TaskScope;
Q_MOC_INCLUDE("Models/TaskScope.h")
class TicketDetailModel;
class TicketNavigation;
Q_MOC_INCLUDE("Models/TicketNavigation.h")

// The state of the board window, the one object its views observe. It is
// made of three parts, each with its own header so that code needing one
// part depends on that part only:
// - BoardContent, what is shown: the backlog, the tickets by column, the
//   paging, the filters, the column list;
// - BoardHighlight, what the user is on: the highlighted card, keyboard
//   movement, the change marks;
// - BoardSource, where it comes from: the connection, the loads with their
//   generation token, the saved board.
// The board model makes and wires them, and gives the views one surface: the
// properties and operations below forward to the part that holds them.
// Lives on the main thread for the whole run of the application.
class BoardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one board model")

    Q_PROPERTY(BoardContent *content READ contentPart CONSTANT)
    Q_PROPERTY(BoardHighlight *highlight READ highlightPart CONSTANT)
    Q_PROPERTY(BoardSource *source READ sourcePart CONSTANT)

    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool hideDone READ hideDone WRITE setHideDone NOTIFY hideDoneChanged)
    Q_PROPERTY(QVariant assignee READ assigneeValue WRITE setAssigneeValue NOTIFY assigneeChanged)
    // Assigning it highlights that card and makes its column the highlighted
    // one (BoardHighlight::setHighlightedTicketAndColumn).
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
    using Stores = BoardStores;
    // Sleeps for the duration; false when cancelled.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

    BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
        PersistSettings persistSettings, Stores stores, QObject *parent = nullptr);
    // Over the standard stores, with these preferences when given.
    BoardModel(std::optional<OrvoClient> client, bool hideDone, ConnectionSettings settings,
        PersistSettings persistSettings = {}, PreferencesStore *preferences = nullptr,
        QObject *parent = nullptr);
    ~BoardModel() override;

    // The parts; they live as long as the model.
    [[nodiscard]] BoardContent &content() const { return *m_content; }
    [[nodiscard]] BoardHighlight &highlight() const { return *m_highlight; }
    [[nodiscard]] BoardSource &source() const { return *m_source; }

    // The board's operations, each done by its part.
    void connect(const std::optional<QString> &session = std::nullopt);
    Q_INVOKABLE void disconnect();
    QCoro::Task<> refresh(bool automatically, CancellationToken cancel = {});
    QCoro::Task<> loadMore(QString key, CancellationToken cancel = {});
    QCoro::Task<> selectBacklog(qint64 id, CancellationToken cancel = {});
    QCoro::Task<> loadBacklogs(CancellationToken cancel = {});
    QCoro::Task<> autoReload(
        AutoReloadInterval interval, CancellationToken cancel, Sleep sleep = cancellableSleep);
    QCoro::Task<Ticket> detail(Ticket ticket, CancellationToken cancel = {});
    [[nodiscard]] std::unique_ptr<TicketDetailModel> makeDetailModel(const Ticket &ticket);
    Q_INVOKABLE void toggleMyTickets();
    Q_INVOKABLE ColumnSelection *selection(const QString &key);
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
    Q_INVOKABLE QVariantMap settingsDraft() const;
    Q_INVOKABLE QString connectWithDraft(const QVariantMap &draft, const QString &session);
    // The cards of one column, made on first use like the selections.
    Q_INVOKABLE ColumnTicketsModel *columnTickets(const QString &key);
    // Where the column of this status stands in the strip, -1 when it is not shown.
    Q_INVOKABLE int columnIndex(const QString &key) const;
    // The detail window's navigation, starting at the board's card; null when
    // the card is not on the board.
    Q_INVOKABLE TicketNavigation *makeNavigation(qint64 ticketID, QObject *parent);
    Q_INVOKABLE QString ticketKey(qint64 id) const;
    Q_INVOKABLE QString ticketTitle(qint64 id) const;
    Q_INVOKABLE void clearMark(qint64 ticketID);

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
    // A card to open, as a click on it would (a notification was clicked).
    void openTicketRequested(qint64 ticketID);

private:
    [[nodiscard]] BoardContent *contentPart() const { return m_content; }
    [[nodiscard]] BoardHighlight *highlightPart() const { return m_highlight; }
    [[nodiscard]] BoardSource *sourcePart() const { return m_source; }

    // The properties' values, from the parts
    [[nodiscard]] QString search() const;
    void setSearch(const QString &search);
    [[nodiscard]] bool hideDone() const;
    void setHideDone(bool hideDone);
    [[nodiscard]] QVariant assigneeValue() const;
    void setAssigneeValue(const QVariant &value);
    [[nodiscard]] QVariant highlightedTicketIDValue() const;
    void setHighlightedTicketIDValue(const QVariant &value);
    [[nodiscard]] QString highlightedColumnKeyValue() const;
    [[nodiscard]] QString signedInEmailValue() const;
    [[nodiscard]] QString backlogName() const;
    [[nodiscard]] qint64 backlogID() const;
    [[nodiscard]] bool hasBacklog() const;
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool refreshingAutomatically() const;
    [[nodiscard]] QStringList loadingColumnList() const;
    [[nodiscard]] QString error() const;
    void setError(const QString &error);
    [[nodiscard]] QDateTime lastUpdated() const;
    [[nodiscard]] bool showingSavedBoard() const;
    [[nodiscard]] QDateTime savedBoardTime() const;
    [[nodiscard]] bool filteredOffline() const;
    [[nodiscard]] bool needsConnection() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] QVariant currentMemberIDValue() const;
    [[nodiscard]] MemberListModel *members() const;
    [[nodiscard]] qint64 ticketCount() const;
    [[nodiscard]] qint64 settingsBacklogID() const;
    [[nodiscard]] BoardColumnsModel *columns() const;
    [[nodiscard]] BacklogDirectory *backlogDirectory() const;
    [[nodiscard]] bool windowActive() const;
    void setWindowActive(bool active);

    BoardContent *m_content = nullptr;
    BoardHighlight *m_highlight = nullptr;
    BoardSource *m_source = nullptr;
};
