#include "AccessibilityBridge.h"
#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

// Names the statically linked QML plugin so that the linker keeps it; without the reference its
// QML types would not be registered.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::findItem;
using GuiTest::itemWithText;
using GuiTest::otherWindow;

namespace {

// What assistive technology learns of the windows comes through these
// interfaces only, so the checks read them and never the QML properties.
QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// isVisible() already takes the ancestors into account, but size and opacity are the item's own.
// The tree walks make up for this by stopping at the first item that fails, so whatever lies under
// a transparent or zero-sized parent is left out too.
bool isShown(QQuickItem *item)
{
    return item->isVisible() && item->width() > 0 && item->height() > 0 && item->opacity() > 0;
}

// property() gives an invalid QVariant for a property that does not exist, so a button counts as a
// card by declaring issueKey, even when the key is empty.
bool isCard(QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton") && item->property("issueKey").isValid();
}

// What a user can operate: buttons, boxes, fields, lists.
bool isControl(QQuickItem *item)
{
    // These classes have no public headers, so they are matched by name. inherits() follows the
    // whole chain of base classes: a check box or tool button is found through
    // QQuickAbstractButton.
    static const char *const kinds[] = { "QQuickAbstractButton", "QQuickComboBox", "QQuickSpinBox",
        "QQuickSlider", "QQuickTextInput", "QQuickTextEdit", "QQuickListView" };
    for (const char *kind : kinds) {
        if (item->inherits(kind))
            return true;
    }
    return false;
}

// A combo box's, a spin box's or a text field's own editor and a control's
// drawn content speak through the control that holds them.
bool isPartOfAControl(QQuickItem *item)
{
    // The climb starts at the parent, so a control is never taken for a part of itself. List views
    // are not among the holders: a button inside a list row is still checked on its own.
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickComboBox") || up->inherits("QQuickSpinBox")
            || up->inherits("QQuickAbstractButton"))
            return true;
    }
    return false;
}

void collectControls(QQuickItem *item, QList<QQuickItem *> &into)
{
    if (!isShown(item))
        return;
    // The web page's own elements are the page's to describe.
    if (item->inherits("QQuickWebEngineView"))
        return;
    // The walk goes on below a control that was added. A spin box thus yields one entry, because
    // its text input is reached but turned away here, while a list yields itself and the buttons
    // in its rows.
    if (isControl(item) && !isPartOfAControl(item))
        into.append(item);
    for (QQuickItem *child : item->childItems())
        collectControls(child, into);
}

QString describe(QQuickItem *item)
{
    // Also called for items that have no interface, so a null one is printed as an empty name and
    // role -1 rather than followed.
    QAccessibleInterface *a = accessibleOf(item);
    return QStringLiteral("%1 %2 \"%3\" role %4 at %5,%6")
        .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
            a ? a->text(QAccessible::Name) : QString())
        .arg(a ? int(a->role()) : -1)
        .arg(item->mapToScene({}).x())
        .arg(item->mapToScene({}).y());
}

// What a screen reader says for the control: Qt gives a password field no
// name, so there it reads the description.
QString spokenName(QAccessibleInterface *a)
{
    return a->state().passwordEdit ? a->text(QAccessible::Description) : a->text(QAccessible::Name);
}

// Every control under root with no role or nothing to say, one line each.
QStringList unnamedControls(QQuickItem *root)
{
    QList<QQuickItem *> controls;
    collectControls(root, controls);
    QStringList faults;
    for (QQuickItem *item : std::as_const(controls)) {
        QAccessibleInterface *a = accessibleOf(item);
        // Client is the generic role of an item that declares none, so it counts as missing just
        // as NoRole does. A name made only of spaces counts as nothing to say.
        if (!a || !a->isValid() || a->role() == QAccessible::NoRole || a->role() == QAccessible::Client
            || spokenName(a).trimmed().isEmpty())
            faults.append(describe(item));
    }
    // Finding no control is a fault in itself. With a hidden root both lists would be empty, and
    // the check would otherwise pass without having looked at anything.
    return faults.isEmpty() && controls.isEmpty() ? QStringList { "no controls at all" } : faults;
}

// The control that holds the item with focus: a field's editor stands for its
// combo box or spin box.
QQuickItem *focusedControl(QQuickWindow *window)
{
    // The climb begins at the focused item itself and stops at the nearest combo or spin box.
    // Without one the item is returned as it is, which is null when nothing has focus.
    QQuickItem *item = window->activeFocusItem();
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->inherits("QQuickComboBox") || up->inherits("QQuickSpinBox"))
            return up;
    }
    return item;
}

// Tops within one pixel count as level, and then the left one wins: of items at (200, 10) and (50,
// 10.5) the second comes first. With tops at 10 and 12 the higher one wins wherever it lies.
bool above(QQuickItem *a, QQuickItem *b)
{
    const QPointF p = a->mapToScene({});
    const QPointF q = b->mapToScene({});
    return p.y() < q.y() - 1 || (qAbs(p.y() - q.y()) <= 1 && p.x() < q.x());
}

// Tab from a control round to it again, inside `within` (a dialog keeps Tab to
// itself), then begun at the top left-most control: the chain is a ring.
QList<QQuickItem *> tabRound(QQuickWindow *window, QQuickItem *start, QQuickItem *within)
{
    QList<QQuickItem *> order;
    start->forceActiveFocus(Qt::TabFocusReason);
    // Read back rather than taken from start, since focus may sit in an editor that focusedControl
    // replaces by its combo box. The loop compares against this value to see that the ring has
    // closed.
    QQuickItem *first = focusedControl(window);
    order.append(first);
    // The limit ends the walk when Tab gets caught in a smaller loop that never comes back to the
    // first control.
    for (int i = 0; i < 64; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *now = focusedControl(window);
        if (!now || now == first || !within->isAncestorOf(now))
            break;
        order.append(now);
    }
    // Rotated, not sorted: the order Tab really took is kept and only its starting point moves. A
    // round of C, D, A, B with A at the top becomes A, B, C, D, so the jump from the last control
    // back to the first is not reported as a fault.
    const auto top = std::min_element(order.begin(), order.end(), above);
    std::rotate(order.begin(), top, order.end());
    return order;
}

// Reading order, as the eye goes: rows from the top, and within a row from the
// left. Items whose vertical extents overlap share a row.
QStringList outOfReadingOrder(const QList<QQuickItem *> &order)
{
    QStringList faults;
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRectF before = order[i - 1]->mapRectToScene(order[i - 1]->boundingRect());
        const QRectF after = order[i]->mapRectToScene(order[i]->boundingRect());
        // With one item spanning 10 to 40 and the next 30 to 60, 30 < 40 and 10 < 60, so they
        // share a row and their left edges decide. A next item spanning 50 to 80 starts a new row
        // and passes, while one spanning 0 to 5 lies above and is a fault.
        const bool sameRow = after.top() < before.bottom() && before.top() < after.bottom();
        const bool follows = sameRow ? after.left() >= before.left() : after.top() >= before.bottom() - 1;
        if (!follows)
            faults.append(describe(order[i - 1]) + " -> " + describe(order[i]));
    }
    return faults;
}

QQuickItem *cardOf(QQuickWindow *window, qint64 ticketID)
{
    // isCard has to come first: a missing ticketID converts to 0, so without it a search for 0
    // would match items that are no cards.
    return findItem(window->contentItem(), [&](QQuickItem *item) {
        return isCard(item) && isShown(item) && item->property("ticketID").toLongLong() == ticketID;
    });
}

QList<QQuickItem *> shownCards(QQuickWindow *window)
{
    QList<QQuickItem *> cards;
    // A std::function, because the lambda calls itself and needs a name to capture.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!isShown(item))
            return;
        if (isCard(item))
            cards.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    return cards;
}

// The changes of "selected" that reach assistive technology.
QList<QObject *> &selectionChanges()
{
    // The update handler is a plain function pointer with no context argument, so what it records
    // must live outside the test object. The pointers are only compared, never followed, so a card
    // destroyed meanwhile does no harm.
    static QList<QObject *> changes;
    return changes;
}

// What assistive technology was told has the focus, in order.
QList<QObject *> &focusChanges()
{
    static QList<QObject *> changes;
    return changes;
}

void recordUpdate(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::StateChanged
        && static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().selected)
        selectionChanges().append(event->object());
    if (event->type() == QAccessible::Focus)
        focusChanges().append(event->object());
}

} // namespace

// The windows as a screen reader meets them: names and roles of every control
// and card, the highlighted card's selection, and the order Tab walks.
class TestAccessibility : public QObject, public SignedInWindow, public AccessibilityBridge {
    Q_OBJECT

    BoardSource &model() { return m_app->boardSource(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The bridge comes up on the first turn of the event loop.
        QTRY_VERIFY(QAccessible::isActive());
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        // The cards may appear some time after the board does, so they are polled for; the tests
        // below take them as present.
        QTRY_VERIFY(!shownCards(m_window).isEmpty());
        QVERIFY(activateWindow());
    }

    void cleanupTestCase()
    {
        // A failing check leaves its test function at once, before that test removes its own
        // handler, so it is removed here too.
        QAccessible::installUpdateHandler(nullptr);
        QVERIFY(stopApp());
    }

    void everyControlOfTheBoardHasANameAndRole()
    {
        const QStringList faults = unnamedControls(m_window->contentItem());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void cardsAreButtonsNamedByKeyAndTitle()
    {
        const QList<QQuickItem *> cards = shownCards(m_window);
        // The loop below would pass on an empty board; the lower bound makes sure that it has
        // cards to check.
        QVERIFY(cards.size() >= 10);
        for (QQuickItem *card : cards) {
            QAccessibleInterface *a = accessibleOf(card);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name),
                card->property("issueKey").toString() + " " + card->property("title").toString());
            QVERIFY(a->actionInterface()
                && a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
    }

    // The columns reach a screen reader as lists, named by status and count,
    // and each card is found inside its column.
    void columnsAreNamedListsHoldingTheirCards()
    {
        const qint64 first = model().content().ticketsByStatus().value("todo").first().id;
        QQuickItem *card = cardOf(m_window, first);
        QVERIFY(card);
        QAccessibleInterface *list = nullptr;
        for (QAccessibleInterface *up = accessibleOf(card)->parent(); up; up = up->parent()) {
            if (up->role() == QAccessible::List) {
                list = up;
                break;
            }
        }
        QVERIFY(list);
        QVERIFY2(
            list->text(QAccessible::Name).startsWith("To Do"), qPrintable(list->text(QAccessible::Name)));
    }

    void theHighlightedCardReportsItselfSelected()
    {
        QAccessible::installUpdateHandler(recordUpdate);
        selectionChanges().clear();
        QTest::keyClick(m_window, Qt::Key_Right);
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(model().highlight().highlightedColumnKey(), "todo");
        const qint64 first = model().highlight().highlightedTicketID().value_or(-1);
        QQuickItem *firstCard = cardOf(m_window, first);
        QVERIFY(firstCard);
        QVERIFY(accessibleOf(firstCard)->state().selected);
        for (QQuickItem *card : shownCards(m_window)) {
            if (card != firstCard)
                QVERIFY2(!accessibleOf(card)->state().selected, qPrintable(describe(card)));
        }

        selectionChanges().clear();
        focusChanges().clear();
        QTest::keyClick(m_window, Qt::Key_J);
        const qint64 second = model().highlight().highlightedTicketID().value_or(-1);
        QVERIFY(second != first);
        QQuickItem *secondCard = cardOf(m_window, second);
        QVERIFY(secondCard);
        QVERIFY(accessibleOf(secondCard)->state().selected);
        QVERIFY(!accessibleOf(firstCard)->state().selected);
        // Both changes are announced, not only readable on request.
        QVERIFY(selectionChanges().contains(secondCard));
        QVERIFY(selectionChanges().contains(firstCard));
        // The board list keeps the keys, and the card is given the accessible
        // focus: what a screen reader follows and speaks.
        QVERIFY(m_window->activeFocusItem()->inherits("QQuickListView"));
        QTRY_COMPARE(focusChanges().value(focusChanges().size() - 1), static_cast<QObject *>(secondCard));
        QAccessible::installUpdateHandler(nullptr);
    }

    void tabWalksTheHeaderInReadingOrder()
    {
        QQuickItem *search = findItem(m_window->contentItem(), [](QQuickItem *item) {
            QAccessibleInterface *a = accessibleOf(item);
            return item->inherits("QQuickTextField") && a
                && a->text(QAccessible::Name) == "Search by ticket ID, key or title";
        });
        QVERIFY(search);
        const QList<QQuickItem *> order = tabRound(m_window, search, m_window->contentItem());
        // A chain of one has no neighbours to compare and would pass as well ordered, so a round
        // that ends too early is caught here.
        QVERIFY2(order.size() >= 3, qPrintable(QString::number(order.size())));
        QStringList names;
        for (QQuickItem *item : order)
            names.append(describe(item));
        const QStringList faults = outOfReadingOrder(order);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n') + "\n---\n" + names.join('\n')));
        for (QQuickItem *item : order) {
            QAccessibleInterface *a = accessibleOf(item);
            QVERIFY2(a && !spokenName(a).isEmpty(), qPrintable(describe(item)));
        }
        GuiTest::focusBoard(m_window);
    }

    void dialogsNameEveryControlAndTabInReadingOrder_data()
    {
        // The opener is the accessible name of the button on the board and the title that of the
        // dialog; they can differ, as "Connection" opens "Orvo Connection".
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("title");
        QTest::newRow("keyboard shortcuts") << "Keyboard shortcuts"
                                            << "Keyboard shortcuts";
        QTest::newRow("connection") << "Connection"
                                    << "Orvo Connection";
        QTest::newRow("backlogs") << "Backlogs"
                                  << "Backlogs";
    }

    void dialogsNameEveryControlAndTabInReadingOrder()
    {
        QFETCH(QString, opener);
        QFETCH(QString, title);
        QQuickItem *button = findItem(m_window->contentItem(), [&](QQuickItem *item) {
            QAccessibleInterface *a = accessibleOf(item);
            return isShown(item) && item->inherits("QQuickAbstractButton") && a
                && a->text(QAccessible::Name) == opener;
        });
        QVERIFY(button);
        // Emits the button's signal directly, so the test depends neither on the pointer nor on
        // what may cover the button.
        QMetaObject::invokeMethod(button, "clicked");
        QObject *dialog = GuiTest::dialogTitled(m_window, title);
        QVERIFY(dialog);
        // A popup reports opened only once its entrance has finished; before that its items may
        // still be moving, and the positions compared below would not hold.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *popup = GuiTest::popupItemOf(dialog);
        QVERIFY(popup);

        QAccessibleInterface *a = accessibleOf(popup);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Dialog);
        QCOMPARE(a->text(QAccessible::Name), title);
        const QStringList faults = unnamedControls(popup);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        // Any control that takes Tab will do as a start, because tabRound turns the ring to begin
        // at the top.
        QQuickItem *first = findItem(popup,
            [](QQuickItem *item) { return isShown(item) && item->activeFocusOnTab() && item->isEnabled(); });
        QVERIFY(first);
        const QList<QQuickItem *> order = tabRound(m_window, first, popup);
        QVERIFY(order.size() >= 1);
        QStringList names;
        for (QQuickItem *item : order)
            names.append(describe(item));
        const QStringList misordered = outOfReadingOrder(order);
        QVERIFY2(misordered.isEmpty(), qPrintable(misordered.join('\n') + "\n---\n" + names.join('\n')));

        QMetaObject::invokeMethod(dialog, "close");
        // Waits for the exit to finish, so that the next row does not meet this dialog still on
        // the screen.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        GuiTest::focusBoard(m_window);
    }

    void theDetailWindowNamesEveryControl()
    {
        GuiTest::focusBoard(m_window);
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        if (!model().highlight().highlightedTicketID())
            QTest::keyClick(m_window, Qt::Key_Right);
        QVERIFY(model().highlight().highlightedTicketID());
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickWindow *detail = nullptr;
        QTRY_VERIFY((detail = otherWindow(m_window)));
        QTRY_VERIFY(itemWithText(detail, "Up to date"));
        QAccessibleInterface *window = accessibleOf(detail);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QVERIFY(!window->text(QAccessible::Name).isEmpty());
        // A screen reader enters the page through its document; what the page
        // holds is the page's own to describe.
        QQuickItem *page = findItem(
            detail->contentItem(), [](QQuickItem *item) { return item->inherits("QQuickWebEngineView"); });
        QVERIFY(page);
        QAccessibleInterface *frame = accessibleOf(page);
        QVERIFY(frame && frame->childCount() == 1);
        QCOMPARE(frame->child(0)->role(), QAccessible::WebDocument);
        const QStringList faults = unnamedControls(detail->contentItem());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        detail->close();
        QTRY_VERIFY(!otherWindow(m_window));
    }
};

GUITEST_MAIN(TestAccessibility)

#include "tst_accessibility.moc"
