// The runner of the views' component tests: each tst_*.qml of this folder is
// one CTest test, given to it with -input. The components come from the
// application's own QML module, compiled in; the style is the application's.
#include "App/AppTranslations.h"
#include "Models/BoardClock.h"
#include "Models/ColumnSelection.h"
#include "Models/ColumnTicketsModel.h"
#include "Models/MemberListModel.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

// What the board model gives a column or the header, made from plain values:
// the models are the application's own, only filled by the test.
class StandIns : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The time of the cards' clock: noon UTC on 4 January 2027, in UTC.
    Q_INVOKABLE static QDateTime now()
    {
        return QDateTime(QDate(2027, 1, 4), QTime(12, 0), QTimeZone::utc());
    }

    // Cards from maps of id, issueKey, title, priority, assigneeName (missing
    // shows "Unassigned", as the board model's names do), dueDate, updatedAt,
    // commentCount; their dates read against now().
    Q_INVOKABLE static ColumnTicketsModel *tickets(const QVariantList &rows, QObject *owner)
    {
        auto *clock = new BoardClock([] { return now(); }, owner);
        auto *model = new ColumnTicketsModel(
            [](const Ticket &ticket) { return ticket.assigneeName.value_or(QStringLiteral("Unassigned")); },
            owner, clock);
        QList<Ticket> tickets;
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            Ticket ticket;
            ticket.id = map.value(QStringLiteral("id")).toLongLong();
            ticket.issueKey = map.value(QStringLiteral("issueKey")).toString();
            ticket.title = map.value(QStringLiteral("title")).toString();
            ticket.priority = map.value(QStringLiteral("priority"), QStringLiteral("medium")).toString();
            if (map.contains(QStringLiteral("assigneeName")))
                ticket.assigneeName = map.value(QStringLiteral("assigneeName")).toString();
            if (map.contains(QStringLiteral("dueDate")))
                ticket.dueDate = map.value(QStringLiteral("dueDate")).toString();
            if (map.contains(QStringLiteral("updatedAt")))
                ticket.updatedAt = map.value(QStringLiteral("updatedAt")).toString();
            if (map.contains(QStringLiteral("commentCount")))
                ticket.commentCount = map.value(QStringLiteral("commentCount")).toLongLong();
            tickets.append(ticket);
        }
        model->setTickets(tickets);
        return model;
    }

    // The assignee choices from maps of userId and userName, after "Everyone".
    Q_INVOKABLE static MemberListModel *members(const QVariantList &rows, QObject *owner)
    {
        auto *model = new MemberListModel(owner);
        QList<Member> members;
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            members.append({ map.value(QStringLiteral("userId")).toLongLong(),
                map.value(QStringLiteral("userName")).toString(), std::nullopt });
        }
        model->setMembers(members);
        return model;
    }

    Q_INVOKABLE static ColumnSelection *selection(QObject *owner) { return new ColumnSelection(owner); }

    // Highlights the card of that id in the column, or none for undefined.
    Q_INVOKABLE static void select(ColumnSelection *selection, const QVariant &ticketID)
    {
        selection->setTicketID(ticketID.isValid() && !ticketID.isNull()
                ? std::optional<qint64>(ticketID.toLongLong())
                : std::nullopt);
    }
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Before the engine exists: a style is fixed when the first control is
    // made. The singular of counted texts ("1 ticket") as the application has it.
    static void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        AppTranslations::install(QStringLiteral("en")); // the tests read the English texts
    }

    static void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The module's qmldir, naming the views of every folder, is in the resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonType<StandIns>("OrvoKanbanTest", 1, 0, "StandIns",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new StandIns; });
    }
};

QUICK_TEST_MAIN_WITH_SETUP(orvo_kanban_views, Setup)

#include "tst_qml.moc"
