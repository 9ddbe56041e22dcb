/*
 * Drives the real board window with synthetic keys, clicks, pointer moves and wheel turns, then
 * checks where the focus lands, which card is highlighted, which pop-ups open and how far the
 * strip of columns has scrolled. Controls are found in the live scene by accessible name, Qt class
 * name or property, so a renamed control or menu entry shows up here as a failed lookup. The tests
 * share one application, one window and one fake service, started in initTestCase and stopped in
 * cleanupTestCase, and slots run in the order they are declared. State therefore carries over: the
 * highlight stays from test to test, the scrolling tests load a twelve-column fixture that the
 * second of them takes away again, and the picker test ends on backlog 53. Because much of the
 * interface reacts late, checks on pop-ups, hovers and reloads poll with QTRY macros, while plain
 * comparisons mark effects that must be there as soon as the event has been delivered.
 */
#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BacklogDirectory.h"
#include "Models/BoardColumnsModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardKeyCommand.h"
#include "Models/BoardSource.h"

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

// A statically linked QML module needs this reference to its plugin class; without it the linker
// may drop the plugin, and the module's types would be missing when the window is loaded.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::dialogTitled;
using GuiTest::findItem;
using GuiTest::itemWithText;
using GuiTest::otherWindow;

namespace {

// A null item, or one without an accessible interface, gives an empty string, so lookups can
// compare names for every item they visit without checking first.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

// QTest's mouse functions take window positions, and mapToScene gives those with scrolling and
// parent offsets applied. An item of 40 by 20 whose corner is at (100, 10) gives (120, 20). The
// item must not be null.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// The keyboard and the focus of the board window as a desktop user meets them:
// menus, drop-downs, the search field, Tab, the backlog picker and sideways
// scrolling, each driven with real key presses, clicks and wheel turns.
class TestKeyboardFocus : public QObject, public SignedInWindow {
    Q_OBJECT

    QJsonObject m_fixture;

    BoardSource &model() { return m_app->boardSource(); }

    void screenshot(const QString &name) { QVERIFY(GuiTest::saveScreenshot(m_window, name)); }

    // Class and name are both needed, because each column's cards sit in a QQuickListView too.
    // Passing the class name as a string to inherits() lets the tests recognise Qt Quick's private
    // classes without including their headers.
    QQuickItem *board()
    {
        return findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->inherits("QQuickListView") && accessibleName(item) == QLatin1String("Board");
        });
    }

    // The visible control with this accessible name.
    QQuickItem *control(const QString &name)
    {
        return findItem(m_window->contentItem(),
            [&](QQuickItem *item) { return item->isVisible() && accessibleName(item) == name; });
    }

    // Focus on the strip itself or on anything inside it counts. With no focus item or no strip
    // the answer is false rather than a crash, so the function can be polled while a pop-up is
    // still closing.
    [[nodiscard]] bool boardHasFocus()
    {
        QQuickItem *focus = m_window->activeFocusItem();
        QQuickItem *strip = board();
        return focus && strip && (focus == strip || strip->isAncestorOf(focus));
    }

    // A null item fails the test here, so callers can pass the result of a lookup straight in.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(item));
    }

    // No reload pending after a filter change, none running.
    void settle()
    {
        QObject *debounce = nullptr;
        for (QObject *o : m_window->findChildren<QObject *>()) {
            // The timer is recognised only by its type and its interval of 350 ms. If that
            // interval changes in the QML, it has to change here as well, or no timer is found and
            // the check below fails.
            if (o->inherits("QQmlTimer") && o->property("interval").toInt() == 350)
                debounce = o;
        }
        QVERIFY(debounce);
        // Both conditions are tested in the same poll. A timer that has just stopped may have
        // started a load, and a model that is not loading may have a timer still running, so
        // either one alone could pass too early.
        QTRY_VERIFY(!debounce->property("running").toBool() && !model().loading());
    }

    // The board has the keys and a card is highlighted.
    void startOnTheBoard()
    {
        // Settling comes first, so that a reload left over from an earlier test cannot replace the
        // cards halfway through the next one.
        settle();
        GuiTest::focusBoard(m_window);
        // Right is pressed only when nothing is highlighted; otherwise the highlight of the
        // previous test stays. Tests must therefore compare with a ticket ID they recorded
        // themselves and not expect a certain card.
        if (!model().highlight().highlightedTicketID())
            QTest::keyClick(m_window, Qt::Key_Right);
        QVERIFY(model().highlight().highlightedTicketID());
    }

    // A menu is a QObject but not an item of the scene, so it is searched among the window's
    // object children and is found whether it is open or closed. The title is compared with its
    // mnemonic marker, as in "&Help".
    QObject *menuTitled(const QString &title)
    {
        for (QObject *o : m_window->findChildren<QObject *>()) {
            if (o->inherits("QQuickMenu") && o->property("title").toString() == title)
                return o;
        }
        return nullptr;
    }

    QQuickItem *menuBarItem(const QString &text)
    {
        return findItem(m_window->contentItem(), [&](QQuickItem *item) {
            return item->inherits("QQuickMenuBarItem") && item->property("text").toString() == text;
        });
    }

    // Read from disk again at each call, so two results compare what was stored at two moments. A
    // file that is missing or cannot be opened gives an empty object.
    QJsonObject preferences()
    {
        QFile file(m_home.filePath("config/Orvo Kanban/preferences.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // Sends one key click per character, so each passes through the window's shortcut handling as
    // typed text would. toLatin1() turns a character outside Latin-1 into 0, which limits this
    // helper to plain text such as "mob/".
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    // Drags from x = 1 to x = 120 in steps of 10, because a text selects only while the pointer
    // moves with the button held. The message has to be visible, and the final check fails if the
    // drag selected nothing.
    void selectMessage(QQuickItem *message)
    {
        const int middle = int(message->height() / 2);
        QTest::mousePress(m_window, Qt::LeftButton, {}, message->mapToScene(QPointF(1, middle)).toPoint());
        for (int x = 10; x <= 120; x += 10)
            QTest::mouseMove(m_window, message->mapToScene(QPointF(x, middle)).toPoint());
        QTest::mouseRelease(
            m_window, Qt::LeftButton, {}, message->mapToScene(QPointF(120, middle)).toPoint());
        QTRY_VERIFY(!message->property("selectedText").toString().isEmpty());
    }

    // A wheel turn or swipe with the pointer at this place of the window.
    void wheel(QPoint at, QPoint angleDelta, QPoint pixelDelta = {}, Qt::KeyboardModifiers modifiers = {})
    {
        // Angle deltas count eighths of a degree, so 120 is one notch of an ordinary wheel, and a
        // negative x moves the strip to the right. An empty pixel delta stands for a mouse wheel,
        // a filled one for a touchpad. sendEvent delivers the event before it returns, which is
        // why callers can read contentX on the next line.
        QWheelEvent event(at, m_window->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window, &event);
    }

private Q_SLOTS:
    // The order matters: the fixture is saved before any test can replace it, since
    // useTwelveStatuses and restoreFixture both start from that copy, and the window is made
    // active last because key events need an active window to reach a focus item.
    void initTestCase()
    {
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        m_fixture = m_service.fixture();
        QVERIFY(activateWindow());
    }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    // --- keys that leak -----------------------------------------------------------

    void anOpenMenuTakesItsOwnKeys_data()
    {
        QTest::addColumn<bool>("byMnemonic");
        QTest::newRow("clicked") << false;
        QTest::newRow("Alt+H") << true;
    }

    // The highlighted ticket is recorded before the menu opens. A Down that leaked through would
    // move that highlight, and a leaked Return would open the card in a window of its own, so
    // comparing the ticket and looking for another window catches both.
    void anOpenMenuTakesItsOwnKeys()
    {
        QFETCH(bool, byMnemonic);
        startOnTheBoard();
        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        QObject *help = menuTitled("&Help");
        QVERIFY(help);
        if (byMnemonic)
            QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
        else
            click(menuBarItem("&Help"));
        QTRY_VERIFY(help->property("opened").toBool());
        screenshot("menu-help-open");

        // Down twice reaches "About Orvo Kanban"; Return triggers it.
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        // Two presses end on index 1 whichever way the menu was opened, so it has to open with no
        // entry current: the first Down gives 0 and the second gives 1. If the first entry were
        // current from the start, the second press would go further.
        QCOMPARE(help->property("currentIndex").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Return);
        QObject *about = dialogTitled(m_window, "About Orvo Kanban");
        QVERIFY(about);
        QTRY_VERIFY(about->property("opened").toBool());
        QVERIFY(!help->property("visible").toBool());
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        QVERIFY(!otherWindow(m_window)); // no card opened behind the menu
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!about->property("visible").toBool());

        // Esc closes the menu, and the board has its keys back.
        click(menuBarItem("&Help"));
        QTRY_VERIFY(help->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!help->property("visible").toBool());
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        GuiTest::focusBoard(m_window);
        // J moves the highlight and K moves it back, which shows that the board hears the keys and
        // leaves the same card highlighted for the next test.
        QTest::keyClick(m_window, Qt::Key_J);
        QVERIFY(model().highlight().highlightedTicketID() != highlighted);
        QTest::keyClick(m_window, Qt::Key_K);
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
    }

    // Alt pressed on its own closes an open menu, as Qt's menus do, after
    // Alt+F opened it too: only an Alt press older than the menu is dropped.
    void altAloneClosesAnOpenMenu()
    {
        startOnTheBoard();
        QObject *file = menuTitled(BoardKeyCommand::menuTitle(BoardKeyCommand::FileMenu));
        QVERIFY(file);
        // QTest sends a press of Alt itself before the F, so an Alt press comes just ahead of the
        // menu's opening. If that press also counted as a request to close, the opened check that
        // follows would fail.
        QTest::keyClick(m_window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Alt);
        QTRY_VERIFY(!file->property("visible").toBool());
        click(menuBarItem(BoardKeyCommand::menuTitle(BoardKeyCommand::FileMenu)));
        QTRY_VERIFY(file->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Alt);
        QTRY_VERIFY(!file->property("visible").toBool());
    }

    // A tooltip is a pop-up too, but no one aims keys at it.
    void aTooltipLeavesTheBoardItsKeys()
    {
        startOnTheBoard();
        QQuickItem *help = control("Keyboard shortcuts");
        QVERIFY(help);
        QTest::mouseMove(m_window, centreOf(help));
        // The tooltip shown, on the window's pop-up layer.
        const auto shownTip = [&]() -> QQuickItem * {
            // Menus, dialogs and tooltips all appear in the scene as a QQuickPopupItem, and only
            // its parent object tells which kind it belongs to. The search runs afresh at each
            // call and gives null once the tip has gone, so the same lambda serves for waiting
            // until it appears and until it disappears.
            return findItem(m_window->contentItem(), [](QQuickItem *item) {
                return item->isVisible() && item->inherits("QQuickPopupItem") && item->parent()
                    && item->parent()->inherits("QQuickToolTip");
            });
        };
        QTRY_VERIFY(shownTip());
        QVERIFY(itemWithText(m_window, "Keyboard shortcuts (?)"));
        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        QTest::keyClick(m_window, Qt::Key_J);
        QVERIFY(model().highlight().highlightedTicketID() != highlighted);
        QTest::keyClick(m_window, Qt::Key_K);
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        // Moving the pointer away lets the tip close, so it is not left hanging over the window in
        // the next test.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        QTRY_VERIFY(!shownTip());
    }

    // A dialog opened from a top-bar button and closed from the keyboard
    // leaves no hover behind on the button the pointer has long left.
    void aClosedDialogLeavesNoHover_data()
    {
        // An empty entry means that the opener is a top-bar button leading straight to the dialog,
        // found by its accessible name. Otherwise the opener is a menu title and the entry a row
        // in that menu, both matched on their exact text with the "&" and the "…" character.
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("backlogs") << "Backlogs" << QString() << "Backlogs";
        QTest::newRow("connection") << "Connection" << QString() << "Orvo Connection";
        QTest::newRow("file menu") << "&File"
                                   << "&Connection…"
                                   << "Orvo Connection";
        QTest::newRow("help menu") << "&Help"
                                   << "&About Orvo Kanban"
                                   << "About Orvo Kanban";
    }

    void aClosedDialogLeavesNoHover()
    {
        QFETCH(QString, opener);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        startOnTheBoard();
        QQuickItem *button
            = entry.isEmpty() ? control(opener) : findItem(m_window->contentItem(), [&](QQuickItem *item) {
                  return item->inherits("QQuickMenuBarItem") && item->property("text").toString() == opener;
              });
        QVERIFY(button);
        QTest::mouseMove(m_window, centreOf(button));
        // The hover has to be seen first; without it, the later check that it is gone would pass
        // even if the button never noticed the pointer.
        if (entry.isEmpty())
            QTRY_VERIFY(button->property("hovered").toBool());
        click(button);
        if (!entry.isEmpty()) {
            QQuickItem *item = nullptr;
            // The lookup is repeated at each poll and its result kept in item, because the entry
            // may appear only some time after the click on the title.
            QTRY_VERIFY((item = findItem(m_window->contentItem(), [&](QQuickItem *candidate) {
                return candidate->isVisible() && candidate->inherits("QQuickMenuItem")
                    && candidate->property("text").toString() == entry;
            })));
            QTest::mouseMove(m_window, centreOf(item));
            click(item);
        }
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = dialogTitled(m_window, title)) && dialog->property("opened").toBool());
        // Checked once while the dialog is open and again after it has closed, since a title or
        // button may lose its highlight at one moment and get it back at the other.
        QTRY_VERIFY2(
            !button->property("highlighted").toBool(), qPrintable(opener + " highlighted behind the dialog"));
        // Over the dialog, away from the button.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
        // The last pointer move went to the open dialog and none follows Esc, so a hover the
        // button had kept would still be there for the checks below to find.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY2(!button->property("hovered").toBool(), qPrintable(opener + " still hovered"));
        QTRY_VERIFY2(!button->property("highlighted").toBool(), qPrintable(opener + " still highlighted"));
        // Spaces become hyphens for the file name: the row "file menu" is saved as
        // "dialog-closed-file-menu".
        screenshot("dialog-closed-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    }

    void aClickedDropDownGivesTheKeysBack_data()
    {
        // pick is the index chosen with the mouse. The keyboard steps later walk from it back to
        // 0, so it must be at least 1 and must exist in the list.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pick");
        QTest::newRow("assignee") << "Assignee" << 1;
        QTest::newRow("auto reload") << "Auto reload" << 2;
    }

    void aClickedDropDownGivesTheKeysBack()
    {
        QFETCH(QString, name);
        QFETCH(int, pick);
        startOnTheBoard();
        QQuickItem *combo = control(name);
        QVERIFY(combo);
        auto *popup = combo->property("popup").value<QObject *>();
        QVERIFY(popup);

        // Picked with the mouse.
        click(combo);
        QTRY_VERIFY(popup->property("opened").toBool());
        // The search for the entry is limited to the pop-up's own list, because the closed part of
        // the drop-down may show the same text.
        QQuickItem *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        QString picked;
        // The text is asked of the drop-down itself, so the test follows the list's real content
        // instead of repeating names from the fixture.
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, picked), Q_ARG(int, pick));
        QVERIFY(!picked.isEmpty());
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = findItem(list, [&](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->isVisible()
                && item->property("text").toString() == picked;
        })));
        click(entry);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("currentIndex").toInt(), pick);
        QCOMPARE(combo->property("displayText").toString(), picked);
        // Taken right after the pick, so that the comparison below shows that the keys meant for
        // the board changed no stored setting.
        const QJsonObject saved = preferences();
        QTRY_VERIFY(!model().loading());

        // The board's keys act on the board, not on the drop-down.
        QVERIFY(!combo->hasActiveFocus());
        QVERIFY(boardHasFocus());
        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        // A closed drop-down that has the focus takes Down as "choose the next entry". A key that
        // went astray would therefore show twice: the highlight would stay where it is and
        // currentIndex would leave pick.
        QTest::keyClick(m_window, Qt::Key_Down);
        QVERIFY(model().highlight().highlightedTicketID() != highlighted);
        QTest::keyClick(m_window, Qt::Key_K);
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        QCOMPARE(combo->property("currentIndex").toInt(), pick);
        QCOMPARE(preferences(), saved);

        // Opened with a click, the list walks with the arrows and Return picks.
        click(combo);
        QTRY_VERIFY(popup->property("opened").toBool());
        // The open list starts at the chosen entry, so one Up and Return must give pick - 1.
        QTest::keyClick(m_window, Qt::Key_Up);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("currentIndex").toInt(), pick - 1);
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        QVERIFY(boardHasFocus());
        // Brings the second row back to the first entry as well: "Auto reload" goes 2, 1, 0 and
        // needs this extra step, while "Assignee" went from 1 to 0 above and skips it. Both end on
        // index 0, so no filter or reload interval stays set for later tests.
        if (pick - 1 > 0) {
            click(combo);
            QTRY_VERIFY(popup->property("opened").toBool());
            QTest::keyClick(m_window, Qt::Key_Up);
            QTest::keyClick(m_window, Qt::Key_Return);
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
        QCOMPARE(combo->property("currentIndex").toInt(), 0);
        // Esc closes the list and changes nothing.
        click(combo);
        QTRY_VERIFY(popup->property("opened").toBool());
        // Down moves only the mark inside the open list; the choice changes on Return, so after
        // Esc the index must still be 0.
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("currentIndex").toInt(), 0);
        QVERIFY(boardHasFocus());
        QTRY_VERIFY(!model().loading());
    }

    void aSelectedErrorMessageLeavesTheBoardItsKeys()
    {
        startOnTheBoard();
        // The fault answers a single request. The first refresh uses it up and shows the error,
        // and the refresh at the end of the test gets a proper answer, which clears the message
        // again.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 500 }, { "times", 1 } });
        Await::result(model().refresh(false));
        QVERIFY(!model().error().isEmpty());
        QQuickItem *message = nullptr;
        QTRY_VERIFY((message = findItem(m_window->contentItem(), [&](QQuickItem *item) {
            return item->isVisible() && item->inherits("QQuickTextEdit")
                && item->property("text").toString() == model().error();
        })));
        // Selected for copying, with the mouse.
        selectMessage(message);
        QVERIFY(message->hasActiveFocus());
        screenshot("board-error-selected");

        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        // J goes down one card and Up goes back, so a letter and an arrow are both shown to pass
        // by the text that holds the focus.
        QTest::keyClick(m_window, Qt::Key_J);
        QVERIFY(model().highlight().highlightedTicketID() != highlighted);
        QTest::keyClick(m_window, Qt::Key_Up);
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        // The window's shortcuts still work; copying stays the text's.
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        QObject *backlogs = nullptr;
        QTRY_VERIFY((backlogs = dialogTitled(m_window, "Backlogs")) && backlogs->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!backlogs->property("visible").toBool());
        // The focus must return to the message once the dialog has closed, or the Ctrl+C below
        // would not reach the selected text.
        QTRY_VERIFY(message->hasActiveFocus());
        // Emptied first, so that text left from an earlier copy cannot satisfy the comparison.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(m_window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), message->property("selectedText").toString());
        // Esc gives the keys back to the board.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(boardHasFocus());
        QVERIFY(message->property("selectedText").toString().isEmpty());
        // So does a click on the board, here on a column's header.
        selectMessage(message);
        QVERIFY(message->hasActiveFocus());
        QQuickItem *header = itemWithText(m_window, "In Review");
        QVERIFY(header);
        click(header);
        QTRY_VERIFY(boardHasFocus());
        Await::result(model().refresh(false));
        QVERIFY(model().error().isEmpty());
    }

    void escapeInTheSearchFieldAndTheKeysThatReachIt_data()
    {
        // Key and modifiers travel through the data table as plain integers and are cast back
        // before the key is pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("/") << int(Qt::Key_Slash) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier);
    }

    void escapeInTheSearchFieldAndTheKeysThatReachIt()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        startOnTheBoard();
        QQuickItem *search = control("Search by ticket ID, key or title");
        QVERIFY(search);
        QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(search->hasActiveFocus());
        screenshot("search-focused");

        // Typed, and a "/" in the field is a character.
        typeText("mob/");
        // Compared without waiting, because the search text reaches the model with each key; only
        // the reload that follows from it is delayed.
        QCOMPARE(model().content().search(), "mob/");
        QCOMPARE(search->property("text").toString(), "mob/");
        // Esc clears a search, then leaves the field.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QCOMPARE(model().content().search(), "");
        QCOMPARE(search->property("text").toString(), "");
        QVERIFY(search->hasActiveFocus());
        QTRY_VERIFY(!model().loading());
        // loading() may still be false while the delay before a reload is running, so the number
        // of tickets is polled too. 42 is the size of the board once the search is cleared.
        QTRY_COMPARE(model().content().tickets().size(), 42);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!search->hasActiveFocus());
        QVERIFY(boardHasFocus());
        // The next J moves the highlight instead of typing.
        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        QTest::keyClick(m_window, Qt::Key_J);
        QCOMPARE(search->property("text").toString(), "");
        QVERIFY(model().highlight().highlightedTicketID() != highlighted);
        QTest::keyClick(m_window, Qt::Key_K);
    }

    // --- reachability -------------------------------------------------------------

    void menuItemsOpenTheTopBarsDialogs_data()
    {
        // The item is matched on its full text, including "&" and "…". The key is pressed together
        // with Ctrl in the second half of the test.
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Backlogs") << "&Backlogs…" << int(Qt::Key_B) << "Backlogs";
        QTest::newRow("Connection") << "&Connection…" << int(Qt::Key_Comma) << "Orvo Connection";
    }

    void menuItemsOpenTheTopBarsDialogs()
    {
        QFETCH(QString, item);
        QFETCH(int, key);
        QFETCH(QString, dialog);
        startOnTheBoard();
        // In the File menu, opened with Alt+F.
        QTest::keyClick(m_window, Qt::Key_F, Qt::AltModifier);
        QObject *file = menuTitled("&File");
        QVERIFY(file);
        QTRY_VERIFY(file->property("opened").toBool());
        QQuickItem *entry = findItem(m_window->contentItem(), [&](QQuickItem *i) {
            return i->isVisible() && i->inherits("QQuickMenuItem") && i->property("text").toString() == item;
        });
        QVERIFY(entry);
        screenshot("menu-file-open");
        click(entry);
        QObject *shown = dialogTitled(m_window, dialog);
        QVERIFY(shown);
        QTRY_VERIFY(shown->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown->property("visible").toBool());

        // And by its shortcut.
        GuiTest::focusBoard(m_window);
        QTest::keyClick(m_window, Qt::Key(key), Qt::ControlModifier);
        // This is the object found through the menu entry, so the shortcut has to open that same
        // dialog and not one of its own.
        QTRY_VERIFY(shown->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown->property("visible").toBool());
    }

    // A menu closed while the pointer still rests on its title (by Esc, or by
    // an entry chosen with the keys) opens again at the next click, and the
    // bar is at rest: the title next to it opens nothing under the pointer.
    void aClosedMenuOpensAtTheNextClick_data()
    {
        QTest::addColumn<bool>("byMnemonic"); // opened with Alt+F instead of a click
        QTest::addColumn<bool>("chooseEntry"); // closed by Return on "Connection…", not by Esc
        QTest::newRow("clicked, Esc") << false << false;
        QTest::newRow("Alt+F, Esc") << true << false;
        QTest::newRow("clicked, entry chosen") << false << true;
        QTest::newRow("Alt+F, entry chosen") << true << true;
    }

    void aClosedMenuOpensAtTheNextClick()
    {
        QFETCH(bool, byMnemonic);
        QFETCH(bool, chooseEntry);
        startOnTheBoard();
        QQuickItem *fileTitle = menuBarItem("&File");
        QQuickItem *viewTitle = menuBarItem("&View");
        QObject *file = menuTitled("&File");
        QObject *view = menuTitled("&View");
        QVERIFY(fileTitle && viewTitle && file && view);
        // The pointer is put on the title in the Alt+F rows too, since the behaviour under test
        // depends on where the pointer rests and not on how the menu was opened.
        QTest::mouseMove(m_window, centreOf(fileTitle));
        QTRY_VERIFY(fileTitle->property("hovered").toBool());
        if (byMnemonic)
            QTest::keyClick(m_window, Qt::Key_F, Qt::AltModifier);
        else
            click(fileTitle);
        QTRY_VERIFY(file->property("opened").toBool());
        if (chooseEntry) {
            // Three presses depend on the order of the File menu. An entry added above
            // "Connection…" changes the number needed, and the wait for the dialog's title would
            // then fail.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(m_window, Qt::Key_Down);
            QTest::keyClick(m_window, Qt::Key_Return);
            QObject *connection = nullptr;
            QTRY_VERIFY((connection = dialogTitled(m_window, "Orvo Connection"))
                && connection->property("opened").toBool());
            QVERIFY(!file->property("visible").toBool());
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!connection->property("visible").toBool());
        } else {
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!file->property("visible").toBool());
        }
        // The pointer has not moved since the start, so the title must still count as hovered.
        // This is the state in which the click below has to open the menu at the first attempt.
        QTRY_VERIFY(fileTitle->property("hovered").toBool());
        QTRY_VERIFY(boardHasFocus());

        click(fileTitle);
        QTRY_VERIFY2(file->property("opened").toBool(), "the first click after closing opened nothing");
        screenshot("menu-file-reopened");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!file->property("visible").toBool());
        QTRY_VERIFY(boardHasFocus());

        // While a menu is open, a menu bar switches menus as the pointer passes over its titles.
        // Waiting for the hover first makes sure the bar has noticed the pointer before the View
        // menu is checked to be closed.
        QTest::mouseMove(m_window, centreOf(viewTitle));
        QTRY_VERIFY(viewTitle->property("hovered").toBool());
        QVERIFY2(!view->property("visible").toBool(), "a title opened its menu under the pointer alone");
        click(viewTitle);
        QTRY_VERIFY(view->property("opened").toBool());
        screenshot("menu-view-open");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!view->property("visible").toBool());
        // Leaves the bar, so that no title stays highlighted for the test that follows.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
        QTRY_VERIFY(!viewTitle->property("highlighted").toBool());
        QTRY_VERIFY(boardHasFocus());
    }

    // Each entry shows the keys that run it at its far end, clear of its text:
    // every entry of the table of commands that has keys.
    void menuEntriesShowTheirKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("keys");
        // The rows come from the command table at run time, so a new command with keys is tested
        // without any change here. Entries without keys are left out, and the row's name is the
        // entry's text without its marker: "&Backlogs…" becomes "Backlogs…".
        const BoardKeyCommand commands;
        for (const BoardKeyCommand::Menu menu :
            { BoardKeyCommand::FileMenu, BoardKeyCommand::ViewMenu, BoardKeyCommand::HelpMenu }) {
            for (const QVariant &value : commands.menuEntries(menu)) {
                const QVariantMap entry = value.toMap();
                const QString keys = entry.value("keysText").toString();
                if (!keys.isEmpty())
                    QTest::newRow(qPrintable(entry.value("text").toString().remove(u'&')))
                        << BoardKeyCommand::menuTitle(menu) << entry.value("text").toString() << keys;
            }
        }
    }

    void menuEntriesShowTheirKeys()
    {
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(QString, keys);
        startOnTheBoard();
        QObject *shown = menuTitled(menu);
        QVERIFY(shown);
        click(menuBarItem(menu));
        QTRY_VERIFY(shown->property("opened").toBool());
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = findItem(m_window->contentItem(), [&](QQuickItem *candidate) {
            return candidate->isVisible() && candidate->inherits("QQuickMenuItem")
                && candidate->property("text").toString() == entry;
        })));
        QQuickItem *keysText = findItem(item, [&](QQuickItem *candidate) {
            return candidate->isVisible() && candidate->property("text").toString() == keys;
        });
        QVERIFY2(keysText, qPrintable(entry + " shows no " + keys));
        // The menu item has a text property with the same value as its label, so it is excluded by
        // identity; otherwise its full width could be measured in place of the label's.
        QQuickItem *label = findItem(item, [&](QQuickItem *candidate) {
            return candidate != item && candidate->isVisible()
                && candidate->property("text").toString() == entry;
        });
        QVERIFY(label);
        const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // The width of the drawn text is used instead of the item's own width, since an item may
        // be stretched beyond its text and would then seem to touch its neighbour.
        const QRectF keysRect = keysText->mapRectToScene(
            QRectF(0, 0, keysText->property("contentWidth").toReal(), keysText->height()));
        const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->implicitWidth(), label->height()));
        QVERIFY2(whole.contains(keysRect), qPrintable(entry));
        // At least 12 must lie between the two texts: with a label ending at 150, the keys may
        // start at 162 but not at 161. The next check wants their right edge beyond the middle of
        // the row, so in a row from 0 to 240 it has to lie past 120.
        QVERIFY2(keysRect.left() >= labelRect.right() + 12, qPrintable(entry));
        QVERIFY(keysRect.right() > whole.center().x());
        screenshot("menu-keys-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown->property("visible").toBool());
    }

    // As assistive technology reads them: titles are menu items of the bar,
    // entries of the table are named without the mnemonic marker, can be
    // pressed, and give the keys shown beside them as their key binding.
    void menusSpeakToAssistiveTechnology()
    {
        startOnTheBoard();
        const QString press = QAccessibleActionInterface::pressAction();
        QQuickItem *title = menuBarItem(BoardKeyCommand::menuTitle(BoardKeyCommand::FileMenu));
        QVERIFY(title);
        QAccessibleInterface *titleFace = QAccessible::queryAccessibleInterface(title);
        QVERIFY(titleFace && titleFace->actionInterface());
        QCOMPARE(titleFace->role(), QAccessible::MenuItem);
        // The marker in "&File" is not spoken as part of the name; it turns up as the key binding
        // Alt+F instead.
        QCOMPARE(titleFace->text(QAccessible::Name), "File");
        QCOMPARE(titleFace->actionInterface()->keyBindingsForAction(press), QStringList { "Alt+F" });

        // Pressed, the title opens its menu.
        QObject *file = menuTitled(BoardKeyCommand::menuTitle(BoardKeyCommand::FileMenu));
        QVERIFY(file);
        titleFace->actionInterface()->doAction(press);
        QTRY_VERIFY(file->property("opened").toBool());
        QQuickItem *backlogs = nullptr;
        for (const QVariant &value : BoardKeyCommand().menuEntries(BoardKeyCommand::FileMenu)) {
            const QVariantMap entry = value.toMap();
            QQuickItem *item = nullptr;
            QTRY_VERIFY((item = findItem(m_window->contentItem(), [&](QQuickItem *candidate) {
                return candidate->isVisible() && candidate->inherits("QQuickMenuItem")
                    && candidate->property("text").toString() == entry.value("text").toString();
            })));
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
            QVERIFY(face && face->actionInterface());
            QCOMPARE(face->text(QAccessible::Name), entry.value("text").toString().remove(u'&'));
            QVERIFY(face->actionInterface()->actionNames().contains(press));
            const QString keys = entry.value("keysText").toString();
            // An entry without keys must report an empty list, which is not the same as a list
            // holding one empty string.
            QCOMPARE(face->actionInterface()->keyBindingsForAction(press),
                keys.isEmpty() ? QStringList() : QStringList { keys });
            // Remembers the item that opens the backlog picker, recognised by its command and not
            // by its text; it is pressed at the end while the menu is still open.
            if (entry.value("command").toInt() == BoardKeyCommand::ChooseBacklog)
                backlogs = item;
        }

        // The menu holds the entries in the table's order, a separator where a row asks for one.
        QStringList held;
        // Separators count as items of the menu, so the loop meets them in place and writes each
        // as "-". An entry that wants a separator adds "-" ahead of its own text to the wanted
        // list: rows A and B, with the separator before B, must give A, -, B.
        for (int i = 0; i < file->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(file, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            QVERIFY(item);
            held << (item->inherits("QQuickMenuSeparator") ? QStringLiteral("-")
                                                           : item->property("text").toString());
        }
        QStringList wanted;
        for (const QVariant &value : BoardKeyCommand().menuEntries(BoardKeyCommand::FileMenu)) {
            if (value.toMap().value("separatorBefore").toBool())
                wanted << QStringLiteral("-");
            wanted << value.toMap().value("text").toString();
        }
        // Guards the comparison: if no row asked for a separator, two matching lists would say
        // nothing about where separators go.
        QVERIFY(wanted.contains("-"));
        QCOMPARE(held, wanted);

        // Pressed, an entry runs its command and the menu closes.
        QVERIFY(backlogs);
        QAccessible::queryAccessibleInterface(backlogs)->actionInterface()->doAction(press);
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = dialogTitled(m_window, "Backlogs")) && picker->property("opened").toBool());
        QTRY_VERIFY(!file->property("visible").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    void tabWalksTheBarsInReadingOrder()
    {
        startOnTheBoard();
        const QStringList expected { "Backlogs", "Keyboard shortcuts", "Auto reload", "Refresh", "Connection",
            "Hide done", "My tickets", "Assignee", "Search by ticket ID, key or title", "Board" };
        QStringList walked;
        // The walk stops at the board, or after 40 presses if the focus goes round without ever
        // reaching it, so a broken Tab order ends in a failed comparison and not in an endless
        // loop.
        for (int i = 0; i < 40 && (walked.isEmpty() || walked.last() != "Board"); ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *focus = m_window->activeFocusItem();
            QVERIFY(focus);
            const QString name = accessibleName(focus);
            // Setting DEBUG_TAB in the environment prints, for each stop, the focus item and its
            // parents with their accessible names, which helps to find the item that took the
            // focus unexpectedly.
            if (qEnvironmentVariableIsSet("DEBUG_TAB")) {
                QStringList up;
                for (QQuickItem *i = focus; i; i = i->parentItem())
                    up << QString::fromLatin1(i->metaObject()->className()) + "(" + accessibleName(i) + ")";
                qDebug() << up.join(" < ");
            }
            if (walked.isEmpty() && name != expected.first())
                continue; // wherever the walk begins, it counts from the top bar
            walked.append(name);
            // Every control on the bars shows that it has the keys.
            if (name != "Board") {
                // The focus frame is recognised as a visible rectangle below the focused control
                // that has a property named control. A control drawn without such a frame fails
                // here under its own name.
                QQuickItem *ring = findItem(focus, [](QQuickItem *item) {
                    return item->inherits("QQuickRectangle") && item->property("control").isValid()
                        && item->isVisible();
                });
                QVERIFY2(ring, qPrintable(name));
                if (name == "Auto reload")
                    screenshot("focus-top-bar");
                if (name == "My tickets")
                    screenshot("focus-header");
            }
        }
        QVERIFY2(walked == expected, qPrintable(walked.join(" | ")));
        QVERIFY(boardHasFocus());

        // Shift+Tab goes back the same way; Return on a bar button presses it.
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(accessibleName(m_window->activeFocusItem()), "Search by ticket ID, key or title");
        // The first step back went from "Board" at index 9 of the expected list to the search
        // field at index 8, so eight more lead to "Backlogs" at index 0. A control added to the
        // bars changes both the list and this number.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(accessibleName(m_window->activeFocusItem()), "Backlogs");
        const std::optional<qint64> highlighted = model().highlight().highlightedTicketID();
        QTest::keyClick(m_window, Qt::Key_Return);
        QObject *backlogs = dialogTitled(m_window, "Backlogs");
        QVERIFY(backlogs);
        QTRY_VERIFY(backlogs->property("opened").toBool());
        // Return must press the focused button and not open the highlighted card, which would
        // appear as a second window.
        QVERIFY(!otherWindow(m_window));
        QCOMPARE(model().highlight().highlightedTicketID(), highlighted);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!backlogs->property("visible").toBool());
    }

    // --- scrolling the board --------------------------------------------------------

    void theHighlightedColumnScrollsIntoView()
    {
        useTwelveStatuses();
        QQuickItem *strip = board();
        QVERIFY(strip);
        // With no highlight, the first Right has to pick the first column that holds cards. A
        // highlight left by an earlier test would make it move on from there instead.
        model().highlight().setHighlightedTicketAndColumn(std::nullopt);
        GuiTest::focusBoard(m_window);
        // The strip has a margin of 20 before its first column, so its leftmost position is -20
        // and not 0.
        QCOMPARE(strip->property("contentX").toReal(), -20.0);

        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(model().highlight().highlightedColumnKey(), "s1");
        // The columns s2 to s10 hold no tickets, so one press jumps from s1 to s11, which lies far
        // outside the window. The key is compared at once, while the scrolling is waited for
        // because it may take longer.
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(model().highlight().highlightedColumnKey(), "s11");
        QTRY_VERIFY(columnIsCentred(strip, "s11"));
        screenshot("board-scrolled-to-column");
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(model().highlight().highlightedColumnKey(), "s12");
        QTRY_VERIFY(columnIsShown(strip, "s12"));
        // Two presses go back the same way, s12 to s11 to s1, and the strip must return to its
        // start, margin included.
        QTest::keyClick(m_window, Qt::Key_Left);
        QTest::keyClick(m_window, Qt::Key_Left);
        QCOMPARE(model().highlight().highlightedColumnKey(), "s1");
        QTRY_COMPARE(strip->property("contentX").toReal(), -20.0);
    }

    void theBoardScrollsSideways()
    {
        useTwelveStatuses();
        QQuickItem *strip = board();
        QVERIFY(strip);
        // Matching the orientation as well keeps a vertical scroll bar inside the strip from being
        // taken for this one.
        QQuickItem *bar = findItem(strip, [](QQuickItem *item) {
            return item->inherits("QQuickScrollBar")
                && item->property("orientation").toInt() == Qt::Horizontal;
        });
        QVERIFY(bar);
        // Shown with the pointer far away from it.
        QTest::mouseMove(m_window, QPoint(700, 300));
        QTRY_VERIFY(bar->isVisible());
        QQuickItem *handle = bar->property("contentItem").value<QQuickItem *>();
        QVERIFY(handle);
        // Being visible is not enough, since a scroll bar may fade out through its opacity. The
        // handle must be more than half opaque and wide enough to be grabbed.
        QTRY_VERIFY(handle->isVisible() && handle->opacity() > 0.5 && handle->width() > 20);
        screenshot("board-scroll-bar");

        // A point of the window and not of a card, so it stays over the strip however far the
        // columns move below it.
        const QPoint overCards = strip->mapToScene(QPointF(400, 200)).toPoint();
        const auto contentX = [&] { return strip->property("contentX").toReal(); };
        const qreal start = contentX();
        // A sideways wheel, and a touchpad's sideways swipe.
        wheel(overCards, QPoint(-120, 0));
        QVERIFY(contentX() > start);
        const qreal afterWheel = contentX();
        wheel(overCards, QPoint(-30, 0), QPoint(-45, 0));
        // A touchpad's pixel delta is followed one to one: -45 moves the strip by exactly 45, and
        // the angle delta of -30 in the same event adds nothing.
        QCOMPARE(contentX(), afterWheel + 45);
        // Shift with the ordinary wheel.
        const qreal beforeShift = contentX();
        wheel(overCards, QPoint(0, -120), {}, Qt::ShiftModifier);
        QVERIFY(contentX() > beforeShift);
        // The ordinary wheel scrolls the column under the pointer, not the strip.
        const qreal beforeVertical = contentX();
        wheel(overCards, QPoint(0, -120));
        QCOMPARE(contentX(), beforeVertical);
        // Never beyond either end.
        for (int i = 0; i < 60; ++i)
            wheel(overCards, QPoint(-120, 0));
        const qreal end = contentX();
        QCOMPARE(end,
            strip->property("originX").toReal() + strip->property("contentWidth").toReal() + 20
                - strip->width());
        for (int i = 0; i < 60; ++i)
            wheel(overCards, QPoint(120, 0));
        QCOMPARE(contentX(), -20.0);
        // Ends the twelve-column board used by this test and the one before it; everything that
        // follows works on the original fixture.
        restoreFixture();

        // The demo board: five columns of at least 300 do not fit 1400.
        QTRY_COMPARE(model().content().columns()->rowCount(), 5);
        QTRY_VERIFY(bar->property("contentItem").value<QQuickItem *>()->isVisible());
        wheel(overCards, QPoint(-120, 0));
        QVERIFY(contentX() > -20.0);
        wheel(overCards, QPoint(120, 0));
        QCOMPARE(contentX(), -20.0);
        // and a plain wheel over a column still scrolls its cards.
        QQuickItem *backlog = column(strip, "backlog");
        QVERIFY(backlog);
        QQuickItem *cards
            = findItem(backlog, [](QQuickItem *item) { return item->inherits("QQuickListView"); });
        QVERIFY(cards);
        // The column needs more cards than fit its height, or contentY could not grow however well
        // the wheel worked.
        QTRY_VERIFY(cards->property("contentHeight").toReal() > cards->height());
        const qreal top = cards->property("contentY").toReal();
        wheel(cards->mapToScene(QPointF(cards->width() / 2, cards->height() / 2)).toPoint(), QPoint(0, -120));
        QTRY_VERIFY(cards->property("contentY").toReal() > top);
        QCOMPARE(contentX(), -20.0);

        // When the columns fit, there is no bar to show.
        m_window->resize(1700, 900);
        QTRY_COMPARE(strip->width(), 1700.0);
        QTRY_VERIFY(!handle->isVisible());
        m_window->resize(1400, 900);
        QTRY_VERIFY(handle->isVisible());
    }

    // --- the backlog picker ---------------------------------------------------------

    void theBacklogPickerAnswersTheKeyboard()
    {
        startOnTheBoard();
        QObject *picker = nullptr;
        // Opens the picker and returns only when its directory has loaded all 14 backlogs, so the
        // row numbers used afterwards refer to a complete list.
        const auto open = [&] {
            GuiTest::clickButton(m_window, "Backlogs");
            picker = dialogTitled(m_window, "Backlogs");
            QVERIFY(picker);
            QTRY_VERIFY(picker->property("opened").toBool());
            QTRY_VERIFY(!model().backlogDirectory()->loading());
            QTRY_COMPARE(model().backlogDirectory()->count(), 14);
        };
        const auto list = [&] { return picker->findChild<QQuickItem *>(QStringLiteral("backlogList")); };
        const auto search = [&] { return picker->findChild<QQuickItem *>(QStringLiteral("searchField")); };
        // A list view gives null for a row that has no item at the moment. That becomes -1 here,
        // which is why callers check that the ID is positive before they rely on it.
        const auto idAt = [&](int row) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(
                list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            return item ? item->property("backlogID").toLongLong() : -1;
        };
        // Waits for the dialog to close, for the setting to take the new ID and for the board to
        // load, in that order, so the next open() does not meet a reload in progress.
        const auto chosen = [&](qint64 id) {
            QTRY_VERIFY(!picker->property("visible").toBool());
            QTRY_COMPARE(model().settings().backlogID, id);
            QTRY_VERIFY(!model().loading());
        };

        // Return in the search field when one backlog matches.
        open();
        QVERIFY(search()->hasActiveFocus());
        typeText("dashb");
        QTRY_COMPARE(list()->property("count").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Return);
        chosen(61);

        // Down from the search field walks into the list; Return takes the focused row.
        open();
        QTest::keyClick(m_window, Qt::Key_Down);
        QVERIFY(list()->hasActiveFocus());
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(list()->property("currentIndex").toInt(), 1);
        QVERIFY(QTest::qWaitFor([&] { return GuiTest::imagesLoaded(list()); }));
        screenshot("focus-picker");
        // Read before Return, because the picker closes with the choice and its rows may no longer
        // be there to ask.
        const qint64 second = idAt(1);
        QVERIFY(second > 0);
        QTest::keyClick(m_window, Qt::Key_Return);
        chosen(second);

        // The first Tab into the list lands on its first row; Up goes back to the search.
        open();
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(list()->hasActiveFocus());
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        QTest::keyClick(m_window, Qt::Key_Up);
        QVERIFY(search()->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        const qint64 first = idAt(0);
        // The next Tab reaches that row's star, and only that row's.
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *star = m_window->activeFocusItem();
        QVERIFY(star);
        QCOMPARE(star->objectName(), "starButton");
        QVERIFY(star->property("visualFocus").toBool());
        QQuickItem *firstRow = nullptr;
        // The star is found through the focus and then checked to lie inside row 0, since each row
        // may have a button with the same object name.
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, firstRow), Q_ARG(int, 0));
        QVERIFY(firstRow && firstRow->isAncestorOf(star));
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(list()->hasActiveFocus());
        // The Enter key of the number pad has a key code of its own, so it is tested here in place
        // of Return.
        QTest::keyClick(m_window, Qt::Key_Enter, Qt::KeypadModifier);
        chosen(first);

        // Typing makes the first match current, shown as such, and Return takes it.
        const auto rowAt = [&](int row) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(
                list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            return item;
        };
        // The fill of a row's button, with the pointer away from the list.
        const auto fillOf = [&](int row) {
            // A missing row, button or background leads to an invalid colour, which shownAsCurrent
            // treats as not shown.
            QQuickItem *select = rowAt(row) ? rowAt(row)->findChild<QQuickItem *>("selectButton") : nullptr;
            QQuickItem *background = select ? select->property("background").value<QQuickItem *>() : nullptr;
            return background ? background->property("color").value<QColor>() : QColor();
        };
        // A row counts as current when its fill is not fully transparent and differs from another
        // row's: row 0 is compared with row 1, the others with row 0. With row 0 tinted and the
        // rest transparent, only row 0 passes.
        const auto shownAsCurrent = [&](int row) {
            const QColor fill = fillOf(row);
            return fill.isValid() && fill.alpha() > 0 && fill != fillOf(row == 0 ? 1 : 0);
        };
        open();
        // A row under the pointer may be tinted as hovered, which could be mistaken for the
        // current row, so the pointer goes to the bottom corner first.
        QTest::mouseMove(m_window, QPoint(5, m_window->height() - 5));
        // Typed in two parts so that the list is narrowed twice. After each part the first match
        // must be current, while the focus stays in the search field.
        typeText("Mob");
        QTRY_VERIFY(list()->property("count").toInt() > 1);
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        typeText("ile");
        QTRY_COMPARE(list()->property("count").toInt(), 3);
        QCOMPARE(list()->property("currentIndex").toInt(), 0);
        QVERIFY(search()->hasActiveFocus());
        QTRY_VERIFY(shownAsCurrent(0));
        QVERIFY(!shownAsCurrent(1) && !shownAsCurrent(2));
        screenshot("picker-first-match");
        const qint64 firstMatch = idAt(0);
        // A first match other than 53 means that the last step of this test really has to switch
        // the backlog.
        QVERIFY(firstMatch > 0 && firstMatch != 53);
        QTest::keyClick(m_window, Qt::Key_Return);
        chosen(firstMatch);

        // Back to the board the other tests know, by its name.
        open();
        typeText("Mobile App");
        QTRY_COMPARE(list()->property("count").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Return);
        chosen(53);
    }

private:
    // Twelve statuses of which only the first and the last two hold tickets.
    void useTwelveStatuses()
    {
        // Qt's JSON objects are values, so every toObject() gives a copy and m_fixture stays
        // untouched. Each changed level has to be put back into the one around it, from the inside
        // out: statuses into backlog, backlog into board, board into boards and boards into the
        // fixture. A level not put back would lose its change without any error.
        QJsonObject fixture = m_fixture;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonObject backlog = board.value("backlog").toObject();
        QJsonArray statuses;
        for (int i = 1; i <= 12; ++i)
            statuses.append(QJsonObject { { "key", QStringLiteral("s%1").arg(i) },
                { "name", QStringLiteral("Status %1").arg(i) }, { "color", "#0C66E4" }, { "position", i } });
        backlog.insert("ticket_statuses", statuses);
        board.insert("backlog", backlog);
        QJsonArray tickets;
        const QJsonArray all = board.value("tickets").toArray();
        // Five tickets are kept: two in s1, two in s11 and one in s12. The fixture needs at least
        // that many for this board, as they are the first ones with only their status changed.
        const QStringList keys { "s1", "s1", "s11", "s11", "s12" };
        for (int i = 0; i < keys.size(); ++i) {
            QJsonObject ticket = all.at(i).toObject();
            ticket.insert("status", keys.at(i));
            tickets.append(ticket);
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        // The service only holds the new data; the board shows it after the refresh. The model is
        // checked at once, while the column headers are waited for because the view builds them
        // later.
        m_service.setFixture(fixture);
        Await::result(model().refresh(false));
        QCOMPARE(model().content().columns()->rowCount(), 12);
        QTRY_VERIFY(itemWithText(m_window, "Status 1"));
    }

    void restoreFixture()
    {
        m_service.setFixture(m_fixture);
        Await::result(model().refresh(false));
    }

    QQuickItem *column(QQuickItem *strip, const QString &key)
    {
        // A column is recognised by its key together with the presence of a tickets property,
        // since a key alone might also be found on some other item in the strip.
        return findItem(strip, [&](QQuickItem *item) {
            return item->isVisible() && item->property("key").toString() == key
                && item->property("tickets").isValid();
        });
    }

    bool columnIsShown(QQuickItem *strip, const QString &key)
    {
        // A list view may have no item for a column far outside its visible range, so a missing
        // one simply counts as not shown and polling goes on.
        QQuickItem *item = column(strip, key);
        if (!item)
            return false;
        // Measured in the strip's own coordinates, where the visible part runs from 0 to its
        // width. In a strip of 1400, a column from 1100 to 1400 is shown, and one from 1101 to
        // 1401 is not.
        const QRectF seen = item->mapRectToItem(strip, QRectF(0, 0, item->width(), item->height()));
        return seen.left() >= 0 && seen.right() <= strip->width();
    }

    // Centred as far as the strip's range allows.
    bool columnIsCentred(QQuickItem *strip, const QString &key)
    {
        QQuickItem *item = column(strip, key);
        if (!item || !columnIsShown(strip, key))
            return false;
        const QRectF seen = item->mapRectToItem(strip, QRectF(0, 0, item->width(), item->height()));
        const qreal end = strip->property("originX").toReal() + strip->property("contentWidth").toReal() + 20
            - strip->width();
        // The middle of the column may be off by less than 1, so in a strip of 1400 it lies
        // between 699 and 701. A column near the end cannot reach the middle; there it is enough
        // that the strip stands at its right limit.
        return qAbs(seen.center().x() - strip->width() / 2) < 1
            || qFuzzyCompare(strip->property("contentX").toReal(), end);
    }
};

GUITEST_MAIN(TestKeyboardFocus)

#include "tst_keyboardfocus.moc"
