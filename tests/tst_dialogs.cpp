/*
 * Drives the QML dialogs with synthetic keys and clicks and checks what they show, what reaches
 * the board model and what is written to disk. load() wraps one dialog in a small window and
 * returns a Scene, through which a test opens it, types, clicks and takes screenshots. Models come
 * from makeModel(), talk to one fake service and live until cleanup(), after the scene that uses
 * them is gone. initMain() has to set the platform's variables before the application object
 * exists. The first tests need no dialog: they check the order and ids of the displays and the
 * placing of a window on them.
 */
#include "App/AppTranslations.h"
#include "App/DisplayChoice.h"
#include "App/WindowPlacement.h"
#include "Await.h"
#include "BoardTest.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "IsolatedHome.h"
#include "Models/BacklogDirectory.h"
#include "Models/BacklogListModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardKeyCommand.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>

// The QML module is linked in statically; without this line the linker may drop its plugin and
// "import OrvoKanban" would fail at run time.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

// Made before the application object: it holds the offscreen screens' layout and
// the preference and data folders.
IsolatedHome &home()
{
    // Made at the first call and kept until the process ends. On the offscreen platform that first
    // call is made in initMain(), as the screen layout has to be a file there before the
    // application starts.
    static IsolatedHome dir;
    return dir;
}

QString preferencesPath()
{
    return home().filePath("config/Orvo Kanban/preferences.json");
}

// What is on disk now, not what a store holds in memory.
std::optional<qint64> storedInteger(const QString &key)
{
    // Empty as long as the key was never written, which is how the tests tell "nothing stored"
    // from a stored number.
    return PreferencesStore(preferencesPath()).integer(key);
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return GuiTest::findItem(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

QQuickItem *contentOf(QObject *popup)
{
    // A popup is a plain QObject and not an item, so the search for a control has to start at its
    // content item. The cast gives null if the property holds no item.
    return qvariant_cast<QQuickItem *>(popup->property("contentItem"));
}

QPoint centreOf(QQuickItem *item)
{
    // Scene coordinates are those of the window, which is what QTest's mouse functions expect. An
    // unscaled item of 100 by 30 whose corner is at (40, 20) gives (90, 35).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Typing, one key event per character, as a keyboard does.
void typeText(QWindow *window, const QString &text)
{
    // toLatin1() turns a character outside Latin-1 into 0, so the texts typed here have to stay
    // within that set.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// A dark system palette, as a desktop in dark mode hands it to the window.
const QByteArray darkPalette
    = "palette.window: '#2b2b2e'; palette.windowText: '#f2f2f2'; "
      "palette.base: '#1f1f22'; palette.alternateBase: '#28282b'; "
      "palette.text: '#f2f2f2'; palette.placeholderText: '#8e8e93'; "
      "palette.button: '#3a3a3d'; palette.buttonText: '#f2f2f2'; "
      "palette.brightText: '#ffffff'; palette.highlight: '#2f7fe0'; "
      "palette.highlightedText: '#ffffff'; palette.light: '#4a4a4e'; "
      "palette.midlight: '#404044'; palette.mid: '#2a2a2d'; palette.dark: '#1a1a1c'; "
      "palette.shadow: '#000000'; palette.toolTipBase: '#3a3a3d'; "
      "palette.toolTipText: '#f2f2f2'; palette.disabled.buttonText: '#7c7c80'; "
      "palette.disabled.windowText: '#7c7c80'; palette.disabled.text: '#7c7c80'";

// A board window stand-in holding one dialog, with the board model handed in
// the way the application hands it to its views.
struct Scene {
    // Owns the window and through it the dialog. Both pointers below dangle once the engine is
    // gone, so a Scene has to outlive each item taken from it.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Null when the QML did not load, and so is the dialog; tests verify the dialog before
    // anything else.
    QQuickWindow *window = nullptr;
    QObject *dialog = nullptr;

    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItem(contentOf(dialog), name); }
    // "opened" turns true after the opening transition has ended, while "visible" stays true until
    // the closing one has ended. The tests therefore wait for isOpen() after opening and for
    // !isVisible() after closing.
    [[nodiscard]] bool isOpen() const { return dialog->property("opened").toBool(); }
    [[nodiscard]] bool isVisible() const { return dialog->property("visible").toBool(); }

    // Called by name, as the type of the dialog is known to QML alone.
    void open() const { QMetaObject::invokeMethod(dialog, "open"); }
    // Clicks the middle of the target as it lies at this moment, so an item in a list has to be
    // scrolled into view first.
    void click(QQuickItem *target) const { QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(target)); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(window, key, modifiers);
    }
    // Replaces the text of a field the way a user does: focus, select all, type.
    void type(QQuickItem *field, const QString &text) const
    {
        // The selected text is replaced by the first key typed. An empty text has no such key, so
        // Backspace deletes the selection instead. Focus stays in the field, and later calls of
        // typeText() go on at its end.
        field->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(window, Qt::Key_Backspace);
        else
            typeText(window, text);
    }
    void screenshot(const QString &name) const
    {
        // A failure in here is recorded but returns from this helper alone; the calling test goes
        // on.
        QTRY_VERIFY(GuiTest::imagesLoaded(window->contentItem()));
        QVERIFY(GuiTest::saveScreenshot(window, name));
    }
};

} // namespace

// The dialogs are driven with keys and clicks on a real X server; the tests
// of the displays and of placing the window on them need several screens,
// which the offscreen platform describes (tst_dialogs_screens runs them there).
#define REQUIRE_THREE_SCREENS()                                                                              \
    do {                                                                                                     \
        if (QGuiApplication::screens().size() != 3)                                                          \
            QSKIP("needs the offscreen platform's three screens (tst_dialogs_screens)");                     \
    } while (false)

// The service and the session text are shared by all tests, the models are not. init() clears what
// a test may have left in the stores and in the service, so that a test does not depend on which
// ones ran before it.
class TestDialogs : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    // The text a user would paste into the dialog, not the path of a file.
    QString m_session;
    // Holds pointers and not models, so a model keeps its address when the vector grows. Scenes
    // are local to the test functions and are destroyed before cleanup() empties this.
    std::vector<std::unique_ptr<BoardModel>> m_models;

    [[nodiscard]] ConnectionSettings serviceSettings() const { return BoardTest::serviceSettings(m_service); }

    // Sessions are filed by host, so this is the key for looking up or removing the stored one.
    [[nodiscard]] QString host() const { return m_service.apiURL().host(); }

    // Returns a model set up for the fake service and owned by m_models; the pointer is good until
    // the end of the current test. It uses the standard preferences store, the one whose file
    // storedInteger() reads.
    BoardModel *makeModel()
    {
        m_models.push_back(std::make_unique<BoardModel>(std::nullopt, false, serviceSettings(),
            BoardModel::PersistSettings {}, &PreferencesStore::standard()));
        return m_models.back().get();
    }

    // Builds a QML document around the named type and loads it. On failure the window and the
    // dialog of the returned scene stay null. The type need not be a dialog: BoardView is loaded
    // the same way and also gets the object name "dialog".
    static Scene load(const QByteArray &dialog, BoardModel *model, const QByteArray &windowPalette = {})
    {
        Scene scene;
        scene.engine = std::make_unique<QQmlApplicationEngine>();
        scene.engine->addImportPath("qrc:/");
        // Initial properties are applied while the root object is created, so this has to come
        // before loadData(). The window declares boardModel in order to receive it, and the
        // dialog's binding then sees the model from the start.
        scene.engine->setInitialProperties({ { "boardModel", QVariant::fromValue<QObject *>(model) } });
        QByteArray qml = "import QtQuick\nimport OrvoKanban\n"
                         "Window {\n"
                         "    width: 900; height: 720; visible: true; title: \"Board\"\n"
                         "    property var boardModel\n";
        // An empty palette leaves a blank line. Otherwise the assignments land on the window, and
        // the controls inside inherit them.
        qml += "    " + windowPalette + "\n";
        // For ConnectionView with a model this writes: ConnectionView { objectName: "dialog";
        // model: boardModel }. Without a model the binding is left out, because
        // KeyboardShortcutsView is loaded without one.
        qml += "    " + dialog + " { objectName: \"dialog\"; " + (model ? "model: boardModel " : "") + "}\n";
        qml += "}\n";
        scene.engine->loadData(qml);
        // A QML error leaves no root object, and constFirst() must not be called on an empty list.
        if (scene.engine->rootObjects().isEmpty())
            return scene;
        scene.window = qobject_cast<QQuickWindow *>(scene.engine->rootObjects().constFirst());
        if (scene.window)
            scene.dialog = scene.window->findChild<QObject *>("dialog");
        return scene;
    }

public:
    // Before the application object: the renderer that grabWindow() needs and,
    // on the offscreen platform, three screens.
    static void initMain()
    {
        // Read when Qt Quick starts, so it is set for each platform, before the early return
        // below.
        qputenv("QT_QUICK_BACKEND", "software");
        // On a real X server the screens are whatever that server has, and the tests that need
        // three skip themselves.
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        // The platform lists its screens by name and makes the first the main one.
        const QJsonArray screens {
            QJsonObject { { "name", "LG HDR 4K" }, { "x", 2304 }, { "y", 0 }, { "width", 800 },
                { "height", 600 }, { "logicalDpi", 96 }, { "logicalBaseDpi", 96 }, { "dpr", 1 } },
            QJsonObject { { "name", "Built-in Display" }, { "x", 0 }, { "y", 0 }, { "width", 1280 },
                { "height", 800 }, { "logicalDpi", 96 }, { "logicalBaseDpi", 96 }, { "dpr", 1 } },
            QJsonObject { { "name", "DELL U2720Q" }, { "x", 1280 }, { "y", 0 }, { "width", 1024 },
                { "height", 768 }, { "logicalDpi", 96 }, { "logicalBaseDpi", 96 }, { "dpr", 1 } },
        };
        // The three screens lie side by side without a gap: 0 to 1280, then 1280 + 1024 = 2304,
        // where the last begins. They are listed in neither their geometric nor their alphabetical
        // order, so the order the tests expect cannot come from this file by accident.
        QFile config(home().filePath("screens.json"));
        if (config.open(QIODevice::WriteOnly))
            config.write(QJsonDocument(QJsonObject { { "screens", screens } }).toJson());
        // Closing flushes the text to disk; the platform plugin reads the file by name when the
        // application is constructed.
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home().isValid());
        // Shows at once whether the platform took the layout. Without this check a rejected file
        // would merely make the tests for three screens skip.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QCOMPARE(QGuiApplication::screens().size(), 3);
        // The style has to be chosen before the first QML that imports Qt Quick Controls is
        // loaded, hence here and not in load().
        QQuickStyle::setStyle("Fusion");
        QVERIFY(m_service.start());
        m_session = m_service.sessionText();
    }

    void init()
    {
        // Removes what an earlier test may have saved: the chosen display, the session of the fake
        // service's host and any fault not yet used up. Bookmarks are not reset here, so the
        // picker test clears them itself.
        PreferencesStore::standard().remove("preferredDisplayID");
        CredentialStore().remove(host());
        m_service.clearFaults();
    }

    // Runs after the test function has returned, when its Scene and the views bound to the model
    // are gone.
    void cleanup() { m_models.clear(); }

    void cleanupTestCase() { QVERIFY(GuiTest::flushRendererTextures()); }

    // --- DisplayChoice -------------------------------------------------------

    void displayChoicesPutTheMainDisplayFirstThenSortByName_data()
    {
        // A screen is given as id, name and whether it is the main one. The number in an expected
        // name is the position in the finished list and has nothing to do with the id.
        QTest::addColumn<QList<DisplayChoice::Screen>>("screens");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("ids");

        // The main screen, id 1, comes first although B was listed before it; the other two follow
        // by name, so the ids read 1, 2, 3.
        QTest::newRow("built-in main, externals B and A")
            << QList<DisplayChoice::Screen> { { 3, "B", false }, { 1, "Built-in Display", true },
                   { 2, "A", false } }
            << QStringList { "1 · Built-in Display", "2 · A", "3 · B" } << QList<int> { 1, 2, 3 };
        // Compared by character code, where "C" (67) comes before "b" (98). An order that ignores
        // case or follows the locale would swap them.
        QTest::newRow("plain character order: capitals first")
            << QList<DisplayChoice::Screen> { { 1, "Main", true }, { 2, "b", false }, { 3, "C", false } }
            << QStringList { "1 · Main", "2 · C", "3 · b" } << QList<int> { 1, 3, 2 };
        // The sort has to be stable: 7 was listed before 5 and stays before it, although its id is
        // greater.
        QTest::newRow("equal names keep their order")
            << QList<DisplayChoice::Screen> { { 7, "Same", false }, { 5, "Same", false },
                   { 9, "Main", true } }
            << QStringList { "1 · Main", "2 · Same", "3 · Same" } << QList<int> { 9, 7, 5 };
        QTest::newRow("no screens") << QList<DisplayChoice::Screen> {} << QStringList {} << QList<int> {};
    }

    void displayChoicesPutTheMainDisplayFirstThenSortByName()
    {
        QFETCH(QList<DisplayChoice::Screen>, screens);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, ids);
        QStringList gotNames;
        QList<int> gotIDs;
        for (const DisplayChoice &choice : DisplayChoice::arranged(screens)) {
            gotNames.append(choice.name);
            gotIDs.append(choice.id);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotIDs, ids);
    }

    void displayChoicesListTheOffscreenScreens()
    {
        // A macro and not a function, because QSKIP has to return from the test itself.
        REQUIRE_THREE_SCREENS();
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(QGuiApplication::primaryScreen()->name(), QString("Built-in Display"));
        const QList<DisplayChoice> choices = DisplayChoice::available();
        QCOMPARE(choices.size(), 3);
        QCOMPARE(choices.at(0).name, QString("1 · Built-in Display"));
        QCOMPARE(choices.at(1).name, QString("2 · DELL U2720Q"));
        QCOMPARE(choices.at(2).name, QString("3 · LG HDR 4K"));
        // The same index serves both lists because the platform puts the main screen first and the
        // others by name, which is the order of the choices too. With other screen names the two
        // orders could part.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(choices.at(i).id > 0);
            QCOMPARE(choices.at(i).id, DisplayChoice::displayID(screens.at(i)));
            QCOMPARE(
                DisplayChoice::screenName(screens.at(i)), screens.at(i)->name()); // no manufacturer or model
        }

        // The same list once more through the object meant for QML, which hands out maps with
        // "name" and "id" instead of the C++ type.
        Displays displays;
        const QVariantList listed = displays.available();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.at(1).toMap().value("name").toString(), QString("2 · DELL U2720Q"));
        QCOMPARE(listed.at(1).toMap().value("id").toInt(), choices.at(1).id);
        QCOMPARE(displays.mainDisplayID(), choices.at(0).id);
    }

    void displayIDsAreStablePositiveAndZeroWithoutAName()
    {
        // Zero stands for "no display", which is why real ids have to be greater than zero.
        QCOMPARE(DisplayChoice::displayID(QString()), 0);
        QCOMPARE(DisplayChoice::displayID(static_cast<const QScreen *>(nullptr)), 0);
        // Fixed values: the id must not change between runs of the program.
        QCOMPARE(DisplayChoice::displayID(QString("DP-1")), 498784119);
        QCOMPARE(DisplayChoice::displayID(QString("Built-in Display")), 173884871);
        // Connectors that differ in their last character must not share an id, or a stored choice
        // could open the window on the wrong screen.
        QVERIFY(
            DisplayChoice::displayID(QString("HDMI-A-1")) != DisplayChoice::displayID(QString("HDMI-A-2")));
    }

    // --- WindowPlacement -----------------------------------------------------

    void placementShrinksALargeWindowAndCentresIt()
    {
        // The main screen is enough here, so this test also runs on an X server with a single
        // screen.
        QScreen *main = QGuiApplication::primaryScreen();
        QQuickWindow window;
        window.resize(2000, 1500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowPlacement placement;
        // The spy exists before the properties are set, so a placement made at once would be
        // counted and would fail the check for 0 below.
        QSignalSpy placed(&placement, &WindowPlacement::placed);
        placement.setDisplayID(DisplayChoice::displayID(main));
        placement.setWindow(&window);
        QCOMPARE(placed.size(), 0); // on the next turn of the event loop, not at once
        QTRY_COMPARE(placed.size(), 1);
        // The frame and not the bare window has to fill the available area: title bar and borders
        // count towards the size.
        QTRY_COMPARE(window.frameGeometry(), main->availableGeometry());
    }

    void placementKeepsASmallWindowsSizeAndCentresIt()
    {
        REQUIRE_THREE_SCREENS();
        QScreen *main = QGuiApplication::primaryScreen();
        QQuickWindow window;
        window.setGeometry(5, 5, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowPlacement placement;
        QSignalSpy placed(&placement, &WindowPlacement::placed);
        // Window first and display second, the reverse of the test before, so both orders are
        // covered.
        placement.setWindow(&window);
        placement.setDisplayID(DisplayChoice::displayID(main));
        QTRY_COMPARE(placed.size(), 1); // both properties set in one go: placed once
        QTRY_COMPARE(window.size(), QSize(400, 300));
        // The centre of the frame is compared, so borders of unequal width do not disturb the
        // result.
        QTRY_COMPARE(window.frameGeometry().center(), main->availableGeometry().center());

        // Moving the window by hand is not undone.
        window.setPosition(20, 30);
        QTRY_COMPARE(window.position(), QPoint(20, 30));
        // Gives a placement that might have been queued its turn; without this the count below
        // would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(placed.size(), 1);
        QCOMPARE(window.position(), QPoint(20, 30));

        // A new display moves it at once; an unknown one falls back to the first screen.
        QScreen *dell = QGuiApplication::screens().at(1);
        // The spy now has to reach 2: a change of display on a placed window places it again,
        // while moving it by hand did not.
        placement.setDisplayID(DisplayChoice::displayID(dell));
        QTRY_COMPARE(placed.size(), 2);
        QTRY_COMPARE(window.frameGeometry().center(), dell->availableGeometry().center());
        QCOMPARE(window.size(), QSize(400, 300));
        // An id that belongs to none of the three screens, as when a stored display has been
        // unplugged.
        placement.setDisplayID(12345);
        QTRY_COMPARE(placed.size(), 3);
        QTRY_COMPARE(
            window.frameGeometry().center(), QGuiApplication::screens().at(0)->availableGeometry().center());
    }

    void placementOnASmallerDisplayFitsItsVisibleArea()
    {
        REQUIRE_THREE_SCREENS();
        // The 800 by 600 screen: main first, then DELL, then LG, so it has index 2.
        QScreen *lg = QGuiApplication::screens().at(2);
        QQuickWindow window;
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowPlacement placement;
        QSignalSpy placed(&placement, &WindowPlacement::placed);
        placement.setDisplayID(DisplayChoice::displayID(lg));
        placement.setWindow(&window);
        QTRY_COMPARE(placed.size(), 1);
        const QRect available = lg->availableGeometry();
        // Width and height are limited separately. 1000 is more than the 800 available, so the
        // frame takes the full width; 500 fits, so the height stays as it was, plus the frame's
        // margins.
        QTRY_COMPARE(window.frameGeometry().width(), available.width());
        QCOMPARE(window.frameGeometry().height(),
            500 + window.frameMargins().top() + window.frameMargins().bottom());
        QCOMPARE(window.frameGeometry().center(), available.center());

        // Gone before its turn: nothing happens.
        auto late = std::make_unique<QQuickWindow>();
        // The placement is queued and the window is destroyed before the event loop gets to it, so
        // the queued step must not touch the old pointer. The count stays at 1.
        placement.setWindow(late.get());
        late.reset();
        QCoreApplication::processEvents();
        QCOMPARE(placed.size(), 1);
    }

    // --- Connection dialog ---------------------------------------------------

    void connectionDialogOpensFromTheModelAndTheStoredDisplay()
    {
        REQUIRE_THREE_SCREENS();
        BoardModel *model = makeModel();
        ConnectionSettings settings = serviceSettings();
        // The backlog here is not the usual 53 and the page size not the usual 10, so the fields
        // cannot pass by showing defaults.
        settings.backlogID = 61;
        settings.pageSize = 25;
        settings.timeout = 12.5;
        model->source().setSettings(settings);
        const QList<DisplayChoice> choices = DisplayChoice::available();
        // Stored before the dialog is loaded, as by an earlier run; the last of the three is taken
        // because the main display would also be chosen with nothing stored.
        PreferencesStore::standard().setInteger("preferredDisplayID", choices.at(2).id);

        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QCOMPARE(scene.item("apiURLField")->property("text").toString(), settings.apiURL);
        QCOMPARE(scene.item("websiteURLField")->property("text").toString(), settings.websiteURL);
        QCOMPARE(scene.item("backlogIDField")->property("text").toString(), QString("61"));
        QCOMPARE(scene.item("timeoutField")->property("text").toString(), QString("12.5"));
        QCOMPARE(scene.item("pageSizeLabel")->property("text").toString(), QString("Tickets per column: 25"));
        // The session is a secret and is not filled in from anywhere; the field opens empty and
        // masks what is typed.
        QCOMPARE(scene.item("sessionField")->property("text").toString(), QString());
        QCOMPARE(scene.item("sessionField")->property("echoMode").toInt(), 2); // TextInput.Password
        QVERIFY(!scene.item("errorText")->isVisible());
        QQuickItem *picker = scene.item("displayPicker");
        QCOMPARE(picker->property("count").toInt(), 3);
        QCOMPARE(picker->property("currentText").toString(), QString("3 · LG HDR 4K"));
        QCOMPARE(scene.dialog->property("displayID").toInt(), choices.at(2).id);
    }

    // The start-up task runs before the board's views are made (its request is
    // then under way while they are built), so it may already have found that
    // there is no session to sign in with: the board still opens the dialog.
    void connectionDialogOpensForANeedFoundBeforeTheBoardWasMade()
    {
        BoardModel *model = makeModel();
        // init() has removed the stored session, so the refresh ends in the need for a connection.
        // It is awaited before BoardView is loaded: no change signal can reach the view
        // afterwards, so it has to look at the state itself.
        Await::result(model->refresh(false));
        QVERIFY(model->source().needsConnection());
        Scene scene = load("BoardView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        QTRY_VERIFY(scene.dialog->property("dialogOpen").toBool());
        // The loaded object is the board, so the title of its dialog is searched for in the whole
        // window.
        QVERIFY(GuiTest::itemWithText(scene.window, "Orvo Connection"));
    }

    void connectSucceedsStoresTheDisplayAndReloadsTheBoard()
    {
        BoardModel *model = makeModel();
        QVERIFY(!model->source().isConnected());
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        const QList<DisplayChoice> choices = DisplayChoice::available();
        // With nothing stored the first choice is selected, and that is the main display.
        QCOMPARE(scene.dialog->property("displayID").toInt(),
            choices.at(0).id); // nothing stored: the main display

        // The second entry, chosen with the keyboard (the only one where the
        // display has a single screen).
        const qint64 chosen = choices.at(qMin(1, int(choices.size()) - 1)).id;
        // With three screens the chosen index is qMin(1, 2) = 1, one step down from the first.
        // With a single screen it is qMin(1, 0) = 0, where the Down key has nowhere to go and the
        // comparison still holds.
        QQuickItem *picker = scene.item("displayPicker");
        picker->forceActiveFocus();
        scene.key(Qt::Key_Down);
        QTRY_COMPARE(scene.dialog->property("displayID").toInt(), chosen);

        // The session is pasted, and shown masked.
        QQuickItem *session = scene.item("sessionField");
        // Pasting goes through the clipboard and the key shortcut, as a user would do with a long
        // session text.
        QGuiApplication::clipboard()->setText(m_session);
        session->forceActiveFocus();
        scene.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(session->property("text").toString(), m_session);
        // "uid" is part of the session text, so finding it in the displayed text would mean that
        // the field is not masked.
        QVERIFY(!session->property("displayText").toString().contains("uid"));
        scene.screenshot("connection-dialog");

        // Choosing a display in the picker must not write it yet; the value reaches the disk with
        // the connection, as checked below.
        QVERIFY(!storedInteger("preferredDisplayID"));
        scene.key(Qt::Key_Return); // the default button
        QTRY_VERIFY(!scene.isVisible());
        QCOMPARE(scene.dialog->property("error").toString(), QString());
        QCOMPARE(storedInteger("preferredDisplayID"), std::optional<qint64>(chosen));
        QVERIFY(model->source().isConnected());
        // The field is emptied after success, so the secret does not stay behind in a hidden
        // dialog.
        QCOMPARE(session->property("text").toString(), QString());
        QVERIFY(QFile::exists(CredentialStore().file(host())));
        // The refresh outlives the dialog's closing.
        QTRY_VERIFY(model->content().backlog().has_value());
        QCOMPARE(model->content().backlog()->id, 53);
        QVERIFY(!model->source().loading());
    }

    void connectUsesTheLastValidNumbers()
    {
        BoardModel *model = makeModel();
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());

        QQuickItem *backlog = scene.item("backlogIDField");
        scene.type(backlog, "61");
        QCOMPARE(scene.dialog->property("backlogID").toLongLong(), 61);
        // The field still has the focus and its cursor stands at the end, so the text becomes
        // "61x". It does not parse, and the dialog keeps the last number that did.
        typeText(scene.window, "x");
        QCOMPARE(backlog->property("text").toString(), QString("61x"));
        QCOMPARE(backlog->property("parses").toBool(), false);
        QCOMPARE(scene.dialog->property("backlogID").toLongLong(), 61);
        // An empty field is no number either: 61 stays in force and does not turn into 0.
        scene.type(backlog, "");
        QCOMPARE(scene.dialog->property("backlogID").toLongLong(), 61);
        typeText(scene.window, ".5");
        QCOMPARE(scene.dialog->property("backlogID").toLongLong(), 61); // not an integer

        QQuickItem *timeout = scene.item("timeoutField");
        // Moving the focus to the timeout field ends the editing of the backlog field, which then
        // shows the number in force again.
        scene.type(timeout, "7.5");
        QCOMPARE(backlog->property("text").toString(), QString("61")); // put back when editing ended
        QCOMPARE(scene.dialog->property("timeout").toDouble(), 7.5);
        // Makes "7.5.2", which is not a number, so 7.5 stays.
        typeText(scene.window, ".2");
        QCOMPARE(scene.dialog->property("timeout").toDouble(), 7.5);
        scene.screenshot("connection-dialog-invalid-number");

        scene.type(scene.item("sessionField"), m_session);
        scene.click(scene.item("connectButton"));
        QTRY_VERIFY(!scene.isVisible());
        // What reaches the model are the last valid numbers and not the texts that were left in
        // the fields.
        QCOMPARE(model->source().settings().backlogID, 61);
        QCOMPARE(model->source().settings().timeout, 7.5);
    }

    void connectFailureShowsTheReasonAndRestoresTheSettings_data()
    {
        // An empty API URL means that the field is left as the dialog filled it. In the last row
        // both the field and the credential store are without a session.
        QTest::addColumn<QString>("apiURL");
        QTest::addColumn<QString>("backlogID");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<QString>("message");
        QTest::newRow("http API URL")
            << "http://127.0.0.1/api/v1"
            << "53" << true << "Enter a valid HTTPS API URL and a positive backlog ID.";
        QTest::newRow("backlog 0") << QString() << "0" << true
                                   << "Enter a valid HTTPS API URL and a positive backlog ID.";
        QTest::newRow("no session anywhere")
            << QString() << "53" << false << "Paste the auth_cookie value or its decoded JSON object.";
    }

    void connectFailureShowsTheReasonAndRestoresTheSettings()
    {
        QFETCH(QString, apiURL);
        QFETCH(QString, backlogID);
        QFETCH(bool, withSession);
        QFETCH(QString, message);
        BoardModel *model = makeModel();
        // A copy, so that the later comparisons notice if the failed attempt left any part of the
        // draft in the model.
        const ConnectionSettings before = model->source().settings();
        QSignalSpy settingsChanged(model, &BoardModel::settingsChanged);
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());

        // The service's own URL stays in the field for the rows that test something else.
        if (!apiURL.isEmpty())
            scene.type(scene.item("apiURLField"), apiURL);
        scene.type(scene.item("backlogIDField"), backlogID);
        if (withSession)
            scene.type(scene.item("sessionField"), m_session);
        scene.click(scene.item("connectButton"));

        QQuickItem *error = scene.item("errorText");
        // Waited for, because the result of the click may arrive after it. An error element that
        // exists but is hidden is not enough.
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), message);
        // Together with readOnly this lets the user select and copy the message but not change it.
        QCOMPARE(error->property("selectByMouse").toBool(), true);
        QCOMPARE(error->property("readOnly").toBool(), true);
        QVERIFY(scene.isOpen());
        QCOMPARE(model->source().settings(), before);
        QVERIFY(!model->source().isConnected());
        QVERIFY(!storedInteger("preferredDisplayID"));
        // The form stays as it was, session included.
        QCOMPARE(
            scene.item("sessionField")->property("text").toString(), withSession ? m_session : QString());
        QCOMPARE(scene.item("backlogIDField")->property("text").toString(), backlogID);
        if (QTest::currentDataTag() == QByteArray("http API URL"))
            scene.screenshot("connection-dialog-error");

        // The message stays on a second try, and goes with the dialog.
        scene.click(scene.item("connectButton"));
        // Compared right after the click, without waiting: the message must not vanish and come
        // back during the second attempt.
        QCOMPARE(error->property("text").toString(), message);
        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        // The error belongs to one opening of the dialog. Closing drops it together with the typed
        // session, and the next opening starts from the model's settings.
        QVERIFY(!scene.item("errorText")->isVisible());
        QCOMPARE(scene.item("sessionField")->property("text").toString(), QString());
        QCOMPARE(model->source().settings(), before);
    }

    void escapeClosesWithoutWriting()
    {
        BoardModel *model = makeModel();
        const ConnectionSettings before = model->source().settings();
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());

        // Changes a URL, a display and a session, one for each place that "Connect" would write
        // to: the settings, the preferences and the credential store.
        scene.type(scene.item("apiURLField"), "https://elsewhere.example/api/v1");
        scene.item("displayPicker")->forceActiveFocus();
        scene.key(Qt::Key_Down);
        scene.type(scene.item("sessionField"), m_session);
        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
        QCOMPARE(model->source().settings(), before);
        QVERIFY(!model->source().isConnected());
        QVERIFY(!storedInteger("preferredDisplayID"));
        // init() removed the file before the test, so its presence would mean that the dialog had
        // written it.
        QVERIFY(!QFile::exists(CredentialStore().file(host())));

        // The next opening starts from the settings in force.
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QCOMPARE(scene.item("apiURLField")->property("text").toString(), before.apiURL);
        QCOMPARE(scene.item("sessionField")->property("text").toString(), QString());
        // Back at the main display: the choice made before Esc was neither stored nor remembered
        // by the dialog.
        QCOMPARE(scene.dialog->property("displayID").toInt(), DisplayChoice::available().at(0).id);

        // "Cancel" does the same.
        scene.type(scene.item("apiURLField"), "https://elsewhere.example/api/v1");
        scene.click(scene.item("cancelButton"));
        QTRY_VERIFY(!scene.isVisible());
        QCOMPARE(model->source().settings(), before);
    }

    void stepperMovesInFivesFromFiveToAHundred()
    {
        BoardModel *model = makeModel();
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QQuickItem *label = scene.item("pageSizeLabel");
        QQuickItem *up = scene.item("stepUp");
        QQuickItem *down = scene.item("stepDown");
        QVERIFY(up && down);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 10);

        // One step is five: 10 becomes 15.
        scene.click(up);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 15);
        QCOMPARE(label->property("text").toString(), QString("Tickets per column: 15"));
        // From 15 it takes 17 clicks to reach 100; the other 13 land on a disabled button and must
        // change nothing.
        for (int i = 0; i < 30; ++i)
            scene.click(up);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 100);
        QVERIFY(!up->isEnabled());
        QCOMPARE(label->property("text").toString(), QString("Tickets per column: 100"));
        scene.click(down);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 95);
        // From 95 it takes 18 clicks to reach 5, and the remaining 12 have no effect.
        for (int i = 0; i < 30; ++i)
            scene.click(down);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 5);
        QVERIFY(!down->isEnabled());

        // The keyboard steps the same way.
        scene.item("pageSizeStepper")->forceActiveFocus();
        // Down at the lower limit stays at 5; two steps up then give 15.
        scene.key(Qt::Key_Down);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 5);
        scene.key(Qt::Key_Up);
        scene.key(Qt::Key_Up);
        QCOMPARE(scene.dialog->property("pageSize").toInt(), 15);
        QCOMPARE(model->source().settings().pageSize, 10); // only "Connect" hands it over
    }

    void forgetSessionDeletesTheStoredSession()
    {
        BoardModel *model = makeModel();
        // Connects without the dialog in order to have a stored session; the next check makes sure
        // that its file is really there before its removal is tested.
        model->connect(m_session);
        const QString file = CredentialStore().file(host());
        QVERIFY(QFile::exists(file));
        const ConnectionSettings before = model->source().settings();
        Scene scene = load("ConnectionView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());

        // Two drafts that must fare differently: forgetting clears the session field but leaves
        // the URL the user is still editing.
        scene.type(scene.item("apiURLField"), "https://draft.example/api/v1");
        scene.type(scene.item("sessionField"), "typed");
        scene.click(scene.item("forgetSessionButton"));
        // Takes effect with the click. The file is gone and the model disconnected while the
        // dialog is still open.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!model->source().isConnected());
        QVERIFY(model->source().needsConnection());
        QVERIFY(scene.isOpen());
        QCOMPARE(scene.item("sessionField")->property("text").toString(), QString());
        QCOMPARE(scene.dialog->property("apiURL").toString(), QString("https://draft.example/api/v1"));

        // "Cancel" drops the draft URL but does not bring the forgotten session back.
        scene.click(scene.item("cancelButton"));
        QTRY_VERIFY(!scene.isVisible());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(model->source().settings(), before);
    }

    // --- Backlog picker ------------------------------------------------------

    void pickerListsBookmarksFirstAndSwitchesTheBoard()
    {
        BoardModel *model = makeModel();
        model->connect(m_session);
        BacklogDirectory *directory = model->source().backlogDirectory();
        // Bookmarks may be left over from elsewhere, and toggling a known one removes it. After
        // the loop 72 is the single starred backlog.
        for (const qint64 id : directory->bookmarkedIDs())
            directory->toggleBookmark(id);
        directory->toggleBookmark(72); // "Data Pipeline"

        Scene scene = load("BacklogPickerView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QQuickItem *list = scene.item("backlogList");
        // The model behind the list view, already filtered and sorted, so its rows are in the
        // order the user sees.
        auto *rows = qvariant_cast<QAbstractItemModel *>(list->property("model"));
        QVERIFY(rows);
        // Watches the model for the rest of the test and reports a failure if its change signals
        // do not match its rows, for instance during the searches below.
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Loading is waited for first, so that the error and the row count are those of a finished
        // load.
        QTRY_VERIFY(!directory->loading());
        QCOMPARE(directory->error(), QString());
        QTRY_COMPARE(rows->rowCount(), 14);
        QVERIFY(!scene.item("noResults")->isVisible());
        QVERIFY(scene.item("reloadButton")->isEnabled());
        QVERIFY(!scene.item("loadingIndicator")->isVisible());

        // Both helpers read the model and not the delegates, because a list view keeps items just
        // for the rows in or near its visible part.
        const auto idAt
            = [rows](int row) { return rows->index(row, 0).data(BacklogListModel::IdRole).toLongLong(); };
        const auto names = [rows] {
            QStringList list;
            for (int i = 0; i < rows->rowCount(); ++i)
                list.append(rows->index(i, 0).data(BacklogListModel::NameRole).toString());
            return list;
        };
        // The starred backlog leads although its name would come third; the others follow by name.
        QCOMPARE(names().mid(0, 4),
            (QStringList { "Data Pipeline", "Android Widgets", "Customer Support", "Design System" }));
        // Returns the visible item of a backlog, or null if no row has this id. The row is
        // scrolled into view first, as a row far away has no item. Items can be destroyed when the
        // view moves on, so the item is fetched anew after each change and not kept.
        const auto delegateFor = [&](qint64 id) -> QQuickItem * {
            for (int i = 0; i < rows->rowCount(); ++i) {
                if (idAt(i) != id)
                    continue;
                // The enum of the view is not available in C++, so its number is passed.
                QMetaObject::invokeMethod(
                    list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 2 /* Contain */));
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(
                    list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                return item;
            }
            return nullptr;
        };

        // The backlog in use carries the checkmark; captions and counts.
        QQuickItem *current = delegateFor(53);
        QVERIFY(current);
        QVERIFY(findItem(current, "inUseMark")->isVisible());
        QCOMPARE(
            findItem(current, "backlogCaption")->property("text").toString(), QString("#53 · Orvo Mobile"));
        QCOMPARE(findItem(current, "ticketCountLabel")->property("text").toString(), QString("45 tickets"));
        QVERIFY(!findItem(delegateFor(54), "inUseMark")->isVisible());
        // Called for its scrolling alone: the look at 54 may have moved 53 out of the picture.
        delegateFor(53);
        scene.screenshot("backlog-picker-in-use");
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        scene.screenshot("backlog-picker");

        // A star moves the row among the starred ones and does not switch the board.
        QQuickItem *web = delegateFor(61);
        QVERIFY(web);
        QTRY_VERIFY(findItem(web, "starButton")->isVisible());
        scene.click(findItem(web, "starButton"));
        // Among the two starred rows "Data Pipeline" keeps row 0 and the new one gets row 1. The
        // row is waited for, as the list is sorted again after the click.
        QTRY_COMPARE(idAt(1), 61);
        QVERIFY(directory->isBookmarked(61));
        QVERIFY(scene.isOpen());
        QCOMPARE(model->source().settings().backlogID, 53);
        // The delegate is looked up again because its row has moved. A second click removes the
        // star, and the row leaves the starred group.
        scene.click(findItem(delegateFor(61), "starButton"));
        QTRY_VERIFY(!directory->isBookmarked(61));
        QVERIFY(idAt(1) != 61);

        // A search without results shows the placeholder naming the text.
        QQuickItem *search = scene.item("searchField");
        // The search field has the focus from the opening on, so the text can be typed without a
        // click.
        QVERIFY(search->hasActiveFocus());
        typeText(scene.window, "zzz");
        QTRY_COMPARE(rows->rowCount(), 0);
        QTRY_VERIFY(scene.item("noResults")->isVisible());
        QCOMPARE(scene.item("noResultsTitle")->property("text").toString(), QString("No Results for “zzz”"));
        scene.screenshot("backlog-picker-no-results");
        scene.type(search, "platform");
        // Neither "Data Pipeline" nor "Infrastructure" contains the word, so the search covers
        // more than the name. The starred row still comes first among the results.
        QTRY_COMPARE(names(), (QStringList { "Data Pipeline", "Infrastructure", "Platform Services" }));
        QVERIFY(!scene.item("noResults")->isVisible());
        scene.type(search, "");
        QTRY_COMPARE(rows->rowCount(), 14);

        // Choosing a row closes the dialog, then switches the board.
        QQuickItem *android = delegateFor(54);
        scene.click(findItem(android, "selectButton"));
        QTRY_VERIFY(!scene.isVisible());
        // The dialog is gone before the model has switched, so the new id is waited for as well.
        QTRY_COMPARE(model->source().settings().backlogID, 54);

        // Reopened: the search starts empty and the checkmark has moved.
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QCOMPARE(scene.item("searchField")->property("text").toString(), QString());
        QTRY_VERIFY(!directory->loading());
        QTRY_COMPARE(rows->rowCount(), 14);
        // Both rows are checked: the mark has to appear on the new backlog and disappear from the
        // old one.
        QVERIFY(findItem(delegateFor(54), "inUseMark")->isVisible());
        QVERIFY(!findItem(delegateFor(53), "inUseMark")->isVisible());

        // Esc closes without changing the board.
        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
        QCOMPARE(model->source().settings().backlogID, 54);
    }

    // A backlog of one ticket reads in the singular, through Qt's plural forms.
    void pickerCountsTheTickets_data()
    {
        // English uses the plural for zero too, so "0 tickets" needs a row besides one and two.
        QTest::addColumn<qint64>("backlog");
        QTest::addColumn<QString>("count");
        QTest::newRow("one") << qint64(72) << "1 ticket";
        QTest::newRow("none") << qint64(85) << "0 tickets";
        QTest::newRow("two") << qint64(54) << "2 tickets";
    }

    void pickerCountsTheTickets()
    {
        QFETCH(qint64, backlog);
        QFETCH(QString, count);
        // Qt takes plural forms from an installed translation, in English as well.
        AppTranslations::install(QStringLiteral("en")); // as the application does in English
        BoardModel *model = makeModel();
        model->connect(m_session);
        Scene scene = load("BacklogPickerView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QQuickItem *list = scene.item("backlogList");
        auto *rows = qvariant_cast<QAbstractItemModel *>(list->property("model"));
        QVERIFY(rows);
        QTRY_VERIFY(!model->source().backlogDirectory()->loading());
        QTRY_VERIFY(rows->rowCount() > 0);
        // Stays -1 when no row has this id, and the check after the loop then stops the test
        // before a wrong row is asked for.
        int row = -1;
        for (int i = 0; i < rows->rowCount(); ++i) {
            if (rows->index(i, 0).data(BacklogListModel::IdRole).toLongLong() == backlog)
                row = i;
        }
        QVERIFY(row >= 0);
        // A list view creates items for rows near its visible part, so the row has to be scrolled
        // to before itemAtIndex() can return it.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 2 /* Contain */));
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        QVERIFY(item);
        QCOMPARE(findItem(item, "ticketCountLabel")->property("text").toString(), count);
    }

    void pickerHidesTheNoResultsPlaceholderWhileLoading()
    {
        BoardModel *model = makeModel();
        model->connect(m_session);
        // Holds back the next answer for the list of backlogs by one second, long enough to look
        // at the loading state. It is used up after one request.
        m_service.addFault({ { "path", "/api/v1/backlogs" }, { "delay", 1.0 }, { "times", 1 } });
        Scene scene = load("BacklogPickerView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        // Checked without waiting: the load begins with the opening, and a wait could run past the
        // second that the answer is delayed.
        QVERIFY(model->source().backlogDirectory()->loading());
        QVERIFY(scene.item("loadingIndicator")->isVisible());
        QVERIFY(!scene.item("reloadButton")->isEnabled());
        // The list has no rows yet, which after a finished load would show the placeholder; while
        // loading it would wrongly claim that there is nothing.
        QVERIFY(!scene.item("noResults")->isVisible());
        // Closing ends the load of this opening.
        scene.click(scene.item("closeButton"));
        QTRY_VERIFY(!scene.isVisible());
        // Loading ends because of the closing. The count of 0 shows that the delayed answer did
        // not fill the directory.
        QTRY_VERIFY(!model->source().backlogDirectory()->loading());
        QCOMPARE(model->source().backlogDirectory()->count(), 0);
    }

    void pickerShowsALoadErrorAndReloads()
    {
        BoardModel *model = makeModel();
        model->connect(m_session);
        // Fails a single request, so the reload further down gets a good answer without any change
        // to the service.
        m_service.addFault({ { "path", "/api/v1/backlogs" }, { "status", 500 }, { "times", 1 } });
        Scene scene = load("BacklogPickerView", model);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QQuickItem *error = scene.item("errorText");
        QTRY_VERIFY(error->isVisible());
        QVERIFY(!error->property("text").toString().isEmpty());
        // Loading is over and there are no rows, so the placeholder appears beside the error. With
        // no search text its title has no quoted part.
        QVERIFY(scene.item("noResults")->isVisible());
        QCOMPARE(scene.item("noResultsTitle")->property("text").toString(), QString("No Results"));
        scene.screenshot("backlog-picker-error");
        QVERIFY(scene.isOpen());
        scene.click(scene.item("reloadButton"));
        // The reload both fills the directory and clears the message of the failed load.
        QTRY_COMPARE(model->source().backlogDirectory()->count(), 14);
        QTRY_VERIFY(!error->isVisible());
    }

    // --- Keyboard shortcuts --------------------------------------------------

    void shortcutsListTheTableOfCommands()
    {
        // No model is passed: the rows come from the fixed table of commands and not from a board.
        Scene scene = load("KeyboardShortcutsView", nullptr);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());

        // Every help line of the table of commands, in its order.
        QStringList keys;
        QStringList descriptions;
        // The expected texts are taken from the table itself, so a new command needs no change
        // here.
        for (const QVariant &line : BoardKeyCommand().helpRows()) {
            keys << line.toMap().value("keys").toString();
            descriptions << line.toMap().value("description").toString();
        }
        QVERIFY(!keys.isEmpty());
        // The keys and the descriptions are two separate sets of items that belong together by
        // index, hence the comparisons of count and position below.
        QObject *caps = scene.dialog->findChild<QObject *>("keyCaps");
        QObject *texts = scene.dialog->findChild<QObject *>("descriptions");
        QVERIFY(caps && texts);
        QCOMPARE(caps->property("count").toInt(), keys.size());
        QCOMPARE(texts->property("count").toInt(), keys.size());
        qreal widestCap = 0;
        qreal descriptionX = -1;
        for (int i = 0; i < keys.size(); ++i) {
            QQuickItem *cap = nullptr;
            QQuickItem *text = nullptr;
            QMetaObject::invokeMethod(caps, "itemAt", Q_RETURN_ARG(QQuickItem *, cap), Q_ARG(int, i));
            QMetaObject::invokeMethod(texts, "itemAt", Q_RETURN_ARG(QQuickItem *, text), Q_ARG(int, i));
            QVERIFY(cap && text);
            QCOMPARE(cap->property("text").toString(), keys.at(i));
            QCOMPARE(text->property("text").toString(), descriptions.at(i));
            // Layout may take place after the opening, so the width is waited for before any
            // position is read.
            QTRY_VERIFY(text->width() > 0);
            widestCap = std::max(widestCap, cap->width());
            QCOMPARE(cap->x(), 0.0);
            // The first row sets the column; the others have to match it exactly.
            if (descriptionX < 0)
                descriptionX = text->x();
            QCOMPARE(text->x(), descriptionX); // every description starts at the same place
            // True when the vertical extents of cap and text overlap, meaning that both stand in
            // the same row. A cap from 0 to 20 and a text from 2 to 18 overlap; a text that
            // slipped one row down does not.
            QVERIFY(cap->y() < text->y() + text->height() && text->y() < cap->y() + cap->height());
        }
        // The descriptions begin 24 after the widest cap: with a widest cap of 100 they stand at
        // 124. A fixed column width would fail here as soon as a cap grew.
        QCOMPARE(descriptionX, widestCap + 24);
        scene.screenshot("keyboard-shortcuts");

        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        scene.click(scene.item("closeButton"));
        QTRY_VERIFY(!scene.isVisible());

        // In a window of the board's smallest size the rows scroll, down to the last.
        scene.window->resize(900, 560);
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        // The popup's own item includes its frame and buttons, so its height is what has to fit
        // into the window.
        QQuickItem *panel = GuiTest::popupItemOf(scene.dialog);
        QVERIFY(panel);
        QTRY_VERIFY(panel->height() <= 560);
        QQuickItem *rows = scene.item("shortcutRows");
        QVERIFY(rows);
        // Makes sure that there is something to scroll; otherwise the drag below would prove
        // nothing.
        QTRY_VERIFY(rows->property("contentHeight").toReal() > rows->height());
        QQuickItem *last = nullptr;
        QMetaObject::invokeMethod(
            texts, "itemAt", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, int(keys.size() - 1)));
        QVERIFY(last);
        // Maps the last row into the coordinates of the scrolling area, where the visible part
        // runs from 0 to its height. The result changes as the content moves, so it is worked out
        // at each call.
        const auto shown = [&] {
            const QRectF box = last->mapRectToItem(rows, QRectF(0, 0, last->width(), last->height()));
            return box.top() >= 0 && box.bottom() <= rows->height();
        };
        QVERIFY(!shown());
        // Dragged up, as a pointer drags a list.
        const QPoint from = rows->mapToScene(QPointF(rows->width() / 2, rows->height() - 10)).toPoint();
        QTest::mousePress(scene.window, Qt::LeftButton, {}, from);
        // Moves in steps of 10 because a list starts to follow the pointer only after it has moved
        // some way; a single jump would not look like a drag.
        for (int dy = 10; dy <= 300; dy += 10)
            QTest::mouseMove(scene.window, from - QPoint(0, dy));
        QTest::mouseRelease(scene.window, Qt::LeftButton, {}, from - QPoint(0, 300));
        // The list may still glide after the release, so its end position is waited for.
        QTRY_VERIFY(shown());
        scene.screenshot("keyboard-shortcuts-small-window");
        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
    }

    // --- Dark palette --------------------------------------------------------

    // The arrows of the key caps are drawn as tall as the capitals beside them,
    // standing on the same line; the sideways ones as long as a capital is tall.
    void keyCapArrowsAreAsLargeAsTheLetters()
    {
        Scene scene = load("KeyboardShortcutsView", nullptr);
        QVERIFY(scene.dialog);
        QVERIFY(QTest::qWaitForWindowExposed(scene.window));
        scene.open();
        QTRY_VERIFY(scene.isOpen());
        QObject *caps = scene.dialog->findChild<QObject *>("keyCaps");
        QVERIFY(caps);
        // Returns null while the cap does not exist yet, which the wait below relies on.
        const auto capAt = [&](int row) {
            QQuickItem *cap = nullptr;
            QMetaObject::invokeMethod(caps, "itemAt", Q_RETURN_ARG(QQuickItem *, cap), Q_ARG(int, row));
            return cap;
        };
        // Row 3 is the furthest row this test measures. It has to be laid out before the picture
        // is taken, as everything after that works on this one image.
        QTRY_VERIFY(capAt(3) && capAt(3)->width() > 0);
        scene.screenshot("keyboard-shortcuts-arrows");
        const QImage image = scene.window->grabWindow();
        QVERIFY(!image.isNull());
        // The picture is in device pixels and the items are in logical ones, so positions are
        // multiplied by this before a pixel is read.
        const qreal ratio = image.devicePixelRatio();

        // Each glyph of a cap's ink, left to right, relative to the cap's top.
        const auto glyphs = [&](int row) {
            // Finds the glyphs by their ink. It scans the cap column by column, joins neighbouring
            // columns that contain ink into one box and starts a new box after a column without
            // any. The x values are those of the image, the y values count from the cap's top, so
            // that boxes of different rows can be compared.
            QQuickItem *cap = capAt(row);
            const QRect area = cap->mapRectToScene(QRectF(0, 0, cap->width(), cap->height())).toAlignedRect();
            const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
            // The background is sampled in the middle of the cap just below its upper edge, above
            // the glyphs, so the test does not depend on the palette.
            const int fill = qGray(image.pixel(pixels.center().x(), pixels.top() + 2));
            QList<QRect> boxes;
            QRect glyph;
            // Leaves out a few pixels on each side, here and in the loop over y, so that the cap's
            // border does not count as ink.
            for (int x = pixels.left() + 3; x < pixels.right() - 2; ++x) {
                int top = -1;
                int bottom = -1;
                for (int y = pixels.top() + 2; y < pixels.bottom() - 1; ++y) {
                    // Grey values run from 0 to 255. With a background of 240 a pixel of 150 is
                    // ink (difference 90) and one of 170 is not (70), which drops the faint edges
                    // of smoothed glyphs.
                    if (qAbs(qGray(image.pixel(x, y)) - fill) > 80) {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
                }
                if (top >= 0) {
                    // Reaches from the first to the last ink pixel of the column, gaps included.
                    // With the cap's top at 4 and ink from 12 to 21 this gives y = 8 and a height
                    // of 10.
                    const QRect column(x, top - pixels.top(), 1, bottom - top + 1);
                    glyph = glyph.isNull() ? column : glyph.united(column);
                } else if (!glyph.isNull()) {
                    // A column without ink ends the current glyph; further blank columns find it
                    // null and add nothing.
                    boxes.append(glyph);
                    glyph = QRect();
                }
            }
            // A glyph that reaches the last scanned column has no blank column after it and is
            // added here.
            if (!glyph.isNull())
                boxes.append(glyph);
            return boxes;
        };

        // "J / ↓" and "K / ↑": the letter, the slash, the arrow.
        for (const int row : { 0, 1 }) {
            const QList<QRect> ink = glyphs(row);
            // Exactly three boxes are needed, or first() and last() would not be the letter and
            // the arrow.
            QCOMPARE(ink.size(), 3);
            const QRect letter = ink.first();
            const QRect arrow = ink.last();
            // For a letter of 10 pixels the arrow may be 9 to 12 high: ten percent either way,
            // plus one pixel for rounding at the top.
            QVERIFY2(arrow.height() >= 0.9 * letter.height() && arrow.height() <= 1.1 * letter.height() + 1,
                qPrintable(QStringLiteral("row %1: arrow %2 px, letter %3 px")
                               .arg(row)
                               .arg(arrow.height())
                               .arg(letter.height())));
            // Both must stand on the same line, within one logical pixel; at a ratio of 2 that is
            // two pixels of the image.
            QVERIFY(qAbs(arrow.bottom() - letter.bottom()) <= ratio);
        }
        // "← / →", against the capital K of the row above.
        const QRect capital = glyphs(1).first();
        // The slash is in the middle here as well, so the arrows are the first and the last box.
        const QList<QRect> sideways = glyphs(3);
        QCOMPARE(sideways.size(), 3);
        for (const QRect &arrow : { sideways.first(), sideways.last() }) {
            // A sideways arrow is measured by its length, since it is naturally flatter than a
            // letter; its height needs to be just half that of the capital.
            QVERIFY2(arrow.width() >= 0.9 * capital.height(),
                qPrintable(QStringLiteral("arrow %1 px long, capital %2 px tall")
                               .arg(arrow.width())
                               .arg(capital.height())));
            QVERIFY(arrow.height() >= 0.5 * capital.height());
            // The arrow must not stick out above or below the capital, again within one logical
            // pixel. This works across rows because the y values count from each cap's own top.
            QVERIFY(arrow.top() >= capital.top() - ratio && arrow.bottom() <= capital.bottom() + ratio);
        }
        scene.key(Qt::Key_Escape);
        QTRY_VERIFY(!scene.isVisible());
    }

    void dialogsFollowADarkPalette()
    {
        // One model serves the three scenes in turn. Each scene ends with its pass through the
        // loop and the model after the test.
        BoardModel *model = makeModel();
        model->connect(m_session);
        for (const QByteArray &type : { QByteArray("ConnectionView"), QByteArray("BacklogPickerView"),
                 QByteArray("KeyboardShortcutsView") }) {
            Scene scene = load(type, type == "KeyboardShortcutsView" ? nullptr : model, darkPalette);
            QVERIFY(scene.dialog);
            QVERIFY(QTest::qWaitForWindowExposed(scene.window));
            scene.open();
            QTRY_VERIFY(scene.isOpen());
            // The picker is the one dialog here that shows backlogs, so the screenshot has to wait
            // until all 14 are there.
            if (type == "BacklogPickerView")
                QTRY_COMPARE(model->source().backlogDirectory()->count(), 14);
            // A load still under way would put the busy indicator into the picture.
            QTRY_VERIFY(!model->source().backlogDirectory()->loading());
            scene.screenshot(QString::fromLatin1(type) + "-dark");
            scene.key(Qt::Key_Escape);
            QTRY_VERIFY(!scene.isVisible());
        }
    }
};

// Calls initMain() before it creates the application object, which the choice of renderer and the
// screen layout depend on.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
