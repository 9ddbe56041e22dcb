/*
 * Tests the app's update check twice over: the AppUpdateModel alone, and the QML sheet that shows
 * it. Some tests give the model a FakeFetch, whose answers the test releases by hand; others build
 * the model with live() from an information map that names the feed of a local FakeOrvo service.
 * SheetWindow loads the sheet around either kind of model and reads its items by object name,
 * while UrlCatcher takes the links that would go to the browser. The service and the catcher are
 * shared by all tests, so init() resets them before each one. With FakeFetch a check has to be
 * waiting by the time the event loop delivers the answer, because an answer wakes only the fetches
 * waiting at that moment.
 */
#include "App/SystemPackage.h"
#include "Await.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/AppUpdateModel.h"
#include "Models/TaskScope.h"
#include "Release/AppRelease.h"
#include "Release/AppUpdateError.h"
#include "Release/AppVersion.h"
#include "Wire/DecodingError.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <stdexcept>

// The QML module is linked in as a static plugin. This macro refers to it by class name so that
// the linker keeps it; without that, "import OrvoKanban" in SheetWindow would find no module. It
// has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

// Before QTEST_MAIN makes the application: the sheet needs no display, and
// window grabs need the software renderer.
const bool headless = [] {
    // An unset and an empty variable both count as empty here, so a platform chosen by the caller
    // wins and the tests can still be run on a real display. The render backend below is set
    // whatever the environment says.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // The value itself carries nothing. The constant exists so that the lambda runs during static
    // initialisation, and initTestCase() reads it.
    return true;
}();

// The texts from here on are compared whole with what the model or the sheet shows, so a change of
// wording in the app has to be made here too.
const QString notConfigured = QStringLiteral("The update feed is not configured for this build.");
const QString upToDate = QStringLiteral("You're up to date.");
const QString instructions = QStringLiteral(
    "Download the new app, unzip it, and replace your installed copy. Your saved connection and cache "
    "stay on this computer.");
const QString packagedInstructions = QStringLiteral(
    "Update it with your system's package manager, as you update your other software. Your saved "
    "connection and cache stay on this computer.");
const QString updatedByThePackageManager = QStringLiteral(
    "Orvo Kanban is updated by your system's package manager, with the rest of your software.");
const QString checksNothing = QStringLiteral("This build of Orvo Kanban does not check for updates.");

AppRelease release(const QString &version, const QString &minimum = QStringLiteral("14.0"))
{
    return AppRelease { version,
        QUrl(QStringLiteral("https://updates.example/downloads/OrvoKanban-%1.zip").arg(version)), minimum };
}

// Takes the processor's name from AppRelease, so the same expectation holds on each architecture.
// On an ARM64 build requirement("13.5") gives "Requires 13.5+ · ARM64".
QString requirement(const QString &minimum)
{
    return QStringLiteral("Requires ") + minimum + QStringLiteral("+ \u00B7 ") + AppRelease::processorName();
}

// A feed record every rule accepts.
QByteArray feedBody(const QString &version)
{
    // The download address is only a path, so the model's side has to resolve it against the
    // feed's own address, which liveCheck() verifies. The architecture is this build's own, and
    // the checksum has 64 hex digits, the length of a SHA-256 value (256 bits at 4 bits a digit).
    const QJsonObject record { { "version", version },
        { "download_url", QStringLiteral("/downloads/OrvoKanban-%1.zip").arg(version) },
        { "minimum_macos", "12.4" }, { "architecture", AppRelease::buildArchitecture() },
        { "sha256", QString(64, u'c') }, { "size_bytes", 4194304 } };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Makes the dictionary that AppUpdateModel::live() reads. The installed version defaults to 1.4.0,
// the same as the feed's version set in init().
QVariantMap information(const QUrl &feed, const QString &version = QStringLiteral("1.4.0"))
{
    QVariantMap map { { "KanbanUpdateTimeout", 10.0 }, { "CFBundleShortVersionString", version } };
    // An empty address leaves the key out instead of storing an empty text, because live() goes by
    // whether the key is there at all. So information({}) describes a build without a feed.
    if (!feed.isEmpty())
        map.insert("KanbanReleaseURL", feed.toString());
    return map;
}

// The observable fields as one comparable text.
QString stateOf(const AppUpdateModel &model)
{
    // A dash stands for "no release" and for "no error". The texts go in through one arg() call,
    // which replaces the markers in a single pass, so an error message that holds a percent sign
    // and a digit is not filled in again.
    return QStringLiteral("checking=%1 checked=%2 latest=%3 error=%4")
        .arg(model.checking() ? QStringLiteral("true") : QStringLiteral("false"),
            model.checked() ? QStringLiteral("true") : QStringLiteral("false"),
            model.hasLatest() ? model.latestVersion() : QStringLiteral("-"),
            model.error().isEmpty() ? QStringLiteral("-") : model.error());
}

} // namespace

// Stands in for the release feed client: every fetch waits until the test
// answers, and the answer arrives from the event loop as a reply would. It
// ignores cancellation on purpose, so the model alone must drop late results.
class FakeFetch : public QObject {
    Q_OBJECT

public:
    // Raised as a fetch starts, before it waits, so a test can compare it right after check()
    // without running the event loop.
    int calls = 0;
    // Fetches that have taken their answer; QCoro resumes them from the event loop.
    int answeredCalls = 0;
    // Holds one token for each fetch, in the order of the calls: the first belongs to the first
    // check and the last to the newest. Tests read them to see whether a cancel reached the fetch,
    // since the fake itself never acts on it.
    QList<CancellationToken> tokens;

    [[nodiscard]] AppUpdateModel::Fetch fetch()
    {
        // The lambda only forwards to a static coroutine. A coroutine's parameters are copied into
        // its frame, whereas the captures of a lambda that was itself the coroutine would live
        // only as long as the lambda object. The QPointer lets the fetch notice that the fake was
        // destroyed while it waited.
        return [self = QPointer<FakeFetch>(this)](
                   CancellationToken cancel) { return waitForAnswer(self, std::move(cancel)); };
    }

    // An empty optional is the answer "nothing newer". The old failure has to be cleared because
    // waitForAnswer() looks at the failure first, and a fake that failed one check may have to
    // answer the next one.
    void answer(std::optional<AppRelease> release)
    {
        m_release = std::move(release);
        m_failure = nullptr;
        deliver();
    }

    // A template, so that the exception is stored under its own type. The model tells the error
    // types apart, and passing a common base class by value would cut the object down to that
    // base.
    template<typename Error> void fail(Error error)
    {
        m_release.reset();
        m_failure = std::make_exception_ptr(std::move(error));
        deliver();
    }

Q_SIGNALS:
    void answered();

private:
    // Queued, so that nothing resumes inside answer() or fail() and the test reaches its own wait
    // first. The stored outcome is read on resuming, so a second answer given before the event
    // loop runs replaces the first. If the fake is destroyed meanwhile, Qt drops the queued call.
    void deliver() { QMetaObject::invokeMethod(this, &FakeFetch::answered, Qt::QueuedConnection); }

    static QCoro::Task<std::optional<AppRelease>> waitForAnswer(
        QPointer<FakeFetch> self, CancellationToken cancel)
    {
        // The call and its token are recorded before the first suspension, which makes them part
        // of the synchronous start of check(). The fake has to be alive at this point; it may go
        // away only during the wait.
        ++self->calls;
        self->tokens.append(cancel);
        co_await qCoro(self.data(), &FakeFetch::answered);
        // The pointer turns null if the fake was destroyed during the wait, and no member may be
        // touched then.
        if (!self)
            throw std::runtime_error("the fake feed went away");
        // Counted before the failure is rethrown, so failed fetches count as well.
        // modelGoneDuringCheck() relies on this number, because with the model gone it is the only
        // sign that the fetch resumed.
        ++self->answeredCalls;
        if (self->m_failure)
            std::rethrow_exception(self->m_failure);
        co_return self->m_release;
    }

    std::optional<AppRelease> m_release;
    std::exception_ptr m_failure;
};

// Takes what QDesktopServices::openUrl would hand to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to be a slot or otherwise invokable: QDesktopServices calls the handler by the name
    // given in initTestCase().
    void open(const QUrl &url) { opened.append(url); }
};

// A small window holding the sheet, the model given as its initial property.
class SheetWindow {
public:
    // Has to succeed before the other methods are used, since open(), close(), isOpen() and the
    // lookups use the sheet pointer unchecked. Returns false when the QML does not load, when the
    // sheet is not found or when the window is never exposed. The tests declare the model before
    // the SheetWindow, so the engine and its bindings are gone before the model is destroyed.
    bool load(AppUpdateModel *model, bool dark = false)
    {
        // The model lives on a test's stack or in a unique_ptr, so the QML engine must never
        // regard it as an object it may collect.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        QByteArray qml = "import QtQuick\n"
                         "import QtQuick.Controls\n"
                         "import OrvoKanban\n"
                         "ApplicationWindow {\n"
                         "    id: window\n"
                         "    property var updateModel\n"
                         "    width: 600\n"
                         "    height: 400\n"
                         "    visible: true\n";
        if (dark) {
            // The controls inherit their palette from the window, so this alone turns the sheet
            // dark, with the same style and no system setting. The disabled colours are needed
            // too, because "Check Again" is disabled while a check runs.
            qml += "    palette.window: '#262626'\n"
                   "    palette.windowText: '#ececec'\n"
                   "    palette.base: '#1e1e1e'\n"
                   "    palette.alternateBase: '#2c2c2c'\n"
                   "    palette.text: '#ececec'\n"
                   "    palette.button: '#3a3a3a'\n"
                   "    palette.buttonText: '#ececec'\n"
                   "    palette.brightText: '#ffffff'\n"
                   "    palette.light: '#505050'\n"
                   "    palette.midlight: '#444444'\n"
                   "    palette.mid: '#303030'\n"
                   "    palette.dark: '#1a1a1a'\n"
                   "    palette.shadow: '#000000'\n"
                   "    palette.highlight: '#3b7ddd'\n"
                   "    palette.highlightedText: '#ffffff'\n"
                   "    palette.placeholderText: '#8a8a8a'\n"
                   "    palette.disabled.windowText: '#7c7c7c'\n"
                   "    palette.disabled.buttonText: '#7c7c7c'\n"
                   "    palette.disabled.text: '#7c7c7c'\n";
        }
        // The object name is what load() searches for below. The model reaches the sheet through
        // the window's property, as initial properties go to the root object and the sheet is not
        // the root.
        qml += "    AppUpdateView {\n"
               "        objectName: 'updateSheet'\n"
               "        model: window.updateModel\n"
               "    }\n"
               "}\n";
        // The module's qmldir lives in the library's resources.
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        // Has to come before loadData(), which creates the window at once and applies these
        // properties while doing so. Set later, the sheet would first be built with no model.
        m_engine.setInitialProperties({ { "updateModel", QVariant::fromValue<QObject *>(model) } });
        // The address only gives the inline text a base and a name for error messages; the QML
        // itself comes from the string.
        m_engine.loadData(qml, QUrl(QStringLiteral("qrc:/tst_appupdate/SheetWindow.qml")));
        if (m_engine.rootObjects().isEmpty())
            return false;
        // The cast gives null if the root is not a window, and the search for the sheet is skipped
        // then, so both cases end as a false result.
        window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
        sheet = window ? window->findChild<QObject *>("updateSheet") : nullptr;
        return sheet && QTest::qWaitForWindowExposed(window);
    }

    // The sheet is held as a plain QObject, so its methods are called through the meta-object.
    // Tests wait for isOpen() afterwards instead of assuming that the sheet has opened or closed
    // on return.
    void open() const { QMetaObject::invokeMethod(sheet, "open"); }
    void close() const { QMetaObject::invokeMethod(sheet, "close"); }
    [[nodiscard]] bool isOpen() const { return sheet->property("visible").toBool(); }

    // Finds hidden items as well as shown ones, and gives null when no item has the name. Callers
    // that need a visible item use shows().
    [[nodiscard]] QQuickItem *item(const char *name) const { return sheet->findChild<QQuickItem *>(name); }
    [[nodiscard]] bool shows(const char *name) const
    {
        // isVisible() takes the parents into account, so a label in a hidden row is not shown. An
        // item that does not exist counts as not shown, too.
        const QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    [[nodiscard]] QString text(const char *name) const
    {
        const QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    [[nodiscard]] QString status() const { return sheet->property("status").toString(); }
    [[nodiscard]] bool shownLabel(const QString &text) const
    {
        // Looks through all items below the sheet, whatever their object names, for a visible one
        // with exactly this text. An item without a text property yields an empty text, which does
        // not match the non-empty texts asked for here.
        const QList<QQuickItem *> items = sheet->findChildren<QQuickItem *>();
        return std::any_of(items.begin(), items.end(), [&](const QQuickItem *item) {
            return item->isVisible() && item->property("text").toString() == text;
        });
    }
    void click(const char *name) const
    {
        QQuickItem *button = item(name);
        // Emitting the signal would work on a hidden or disabled button as well, so this check
        // supplies what a real click would need. On failure QVERIFY2 returns from click() only:
        // the test is marked as failed but its next lines still run.
        QVERIFY2(button && button->isVisible() && button->isEnabled(), name);
        QMetaObject::invokeMethod(button, "clicked");
    }

    void screenshot(const QString &name) const
    {
        // The progress indicator fades in; grab it once it is fully drawn.
        if (shows("progressIndicator")) {
            // The opacity is read from the indicator's content item, not from the control. Waiting
            // for exactly 1.0 keeps the image from depending on how far the fade had come.
            const auto *spinner = item("progressIndicator")->property("contentItem").value<QQuickItem *>();
            QVERIFY(spinner);
            QTRY_COMPARE(spinner->opacity(), 1.0);
        }
        QVERIFY(GuiTest::saveScreenshot(window, name));
    }

    // Both pointers are set by load() and belong to the engine below, so nothing may delete them.
    QQuickWindow *window = nullptr;
    QObject *sheet = nullptr;

private:
    // Owns the window and the sheet, and destroys them together with this object at the end of
    // each test.
    QQmlApplicationEngine m_engine;
};

class TestAppUpdate : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    // QDesktopServices keeps a plain pointer to this object from initTestCase() until
    // cleanupTestCase().
    UrlCatcher m_browser;

    [[nodiscard]] qsizetype feedRequests()
    {
        // Counts the requests the service has logged for the feed since init() cleared the log, so
        // each test counts from zero.
        return m_service.log(QStringLiteral("/feed/release.json")).size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(headless);
        // The style has to be chosen before any QML that imports the controls is loaded. Naming
        // one also keeps the sheet's look the same on every desktop.
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        // Only links with this scheme are caught. It covers the addresses made by release() and
        // those the service's own feed leads to.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        // A failure here ends the run, as QTest runs no test function after a failed
        // initTestCase().
        QVERIFY(m_service.start());
    }

    // Removes the handler while the catcher still exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        m_browser.opened.clear();
        m_service.clearFaults();
        // The feed offers the version that information() calls installed, so a test that changes
        // nothing here gets the answer "up to date". Tests that need another answer replace the
        // feed after this.
        m_service.setReleaseFeed(200, feedBody(QStringLiteral("1.4.0")));
        m_service.clearLog();
    }

    // --- the model, with a fake feed ---------------------------------------------

    void startsIdle()
    {
        FakeFetch feed;
        const AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        QCOMPARE(model.currentVersion(), QStringLiteral("1.4.0"));
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=false latest=- error=-"));
        QCOMPARE(model.latestDownloadURL(), QUrl());
        QCOMPARE(model.latestRequirement(), QString());
        // Building the model asks nothing of the feed; the first request comes from check().
        QCOMPARE(feed.calls, 0);
    }

    void successfulCheck_data()
    {
        QTest::addColumn<std::optional<AppRelease>>("found");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("newer release") << std::optional(release(QStringLiteral("2.1.0")))
                                       << QStringLiteral("checking=true checked=false latest=- error=-")
                                       << QStringLiteral("checking=false checked=true latest=2.1.0 error=-");
        // Here latest stays empty before and after the check. Only the checked flag tells "nothing
        // newer" from "never asked".
        QTest::newRow("installed version is current")
            << std::optional<AppRelease>() << QStringLiteral("checking=true checked=false latest=- error=-")
            << QStringLiteral("checking=false checked=true latest=- error=-");
    }

    void successfulCheck()
    {
        QFETCH(std::optional<AppRelease>, found);
        QFETCH(QString, during);
        QFETCH(QString, after);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        // What a view sees at each notification: the result is in place before checking ends.
        QStringList seen;
        // All four signals have the same type, so one loop can connect them to one recorder. Each
        // emission adds the whole state as it is at that moment, which exposes any field that is
        // updated too late.
        for (const auto signal : { &AppUpdateModel::checkingChanged, &AppUpdateModel::checkedChanged,
                 &AppUpdateModel::latestChanged, &AppUpdateModel::errorChanged })
            connect(&model, signal, this, [&] { seen.append(stateOf(model)); });

        // The call runs up to the fake's wait before it returns, so the state "during" and the
        // call count can be compared without running the event loop.
        QCoro::Task<> check = model.check();
        QCOMPARE(stateOf(model), during);
        QCOMPARE(feed.calls, 1);
        feed.answer(found);
        Await::result(std::move(check));
        QCOMPARE(stateOf(model), after);
        // The last notification already carries the complete result, and the first one already
        // shows the complete starting state. A view that reads all fields on any one of these two
        // signals is therefore never left with an outdated mix.
        QCOMPARE(seen.constLast(), after);
        QCOMPARE(seen.constFirst(), during);
        if (found) {
            QCOMPARE(model.latest(), found);
            QCOMPARE(model.latestDownloadURL(), found->downloadURL);
            QCOMPARE(model.latestRequirement(), requirement(found->minimumMacos));
        } else {
            QCOMPARE(model.latestDownloadURL(), QUrl());
        }
    }

    // Compares the helper with literal text. The helper and the model take the processor's name
    // from the same class, so without this test a wrong name would match itself everywhere else.
    void requirementNamesThisProcessor()
    {
#if defined(Q_PROCESSOR_X86_64)
        QCOMPARE(requirement(QStringLiteral("14.0")), QStringLiteral("Requires 14.0+ \u00B7 x86-64"));
#else
        QCOMPARE(requirement(QStringLiteral("14.0")), QStringLiteral("Requires 14.0+ \u00B7 ARM64"));
#endif
    }

    void failedCheck_data()
    {
        // The number selects the exception in the switch of failedCheck(), so the two lists have
        // to be kept in step. The last row is the one that reaches the default case.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("http") << 0
                              << QStringLiteral("The update server returned HTTP 503. Please try again.");
        QTest::newRow("not configured") << 1 << notConfigured;
        QTest::newRow("invalid metadata")
            << 2 << QStringLiteral("The update server returned invalid release information.");
        // The message is put together from the error's two parts: the path "version" and the
        // reason "expected a string".
        QTest::newRow("decoding") << 3
                                  << QStringLiteral(
                                         "The data couldn’t be read at version: expected a string.");
        QTest::newRow("transport") << 4 << QStringLiteral("Connection refused");
        QTest::newRow("other exception") << 5 << QStringLiteral("something else broke");
    }

    void failedCheck()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        QCoro::Task<> check = model.check();
        switch (failure) {
        case 0:
            feed.fail(AppUpdateError::http(503));
            break;
        case 1:
            feed.fail(AppUpdateError::unavailableFeed());
            break;
        case 2:
            feed.fail(AppUpdateError::invalidMetadata());
            break;
        case 3:
            feed.fail(DecodingError(QStringLiteral("version"), QStringLiteral("expected a string")));
            break;
        case 4:
            feed.fail(
                TransportError(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")));
            break;
        default:
            // An exception that is none of the update types. The model has to show its what() text
            // unchanged instead of letting it escape.
            feed.fail(std::runtime_error("something else broke"));
        }
        Await::result(std::move(check)); // never throws
        // A failed check leaves checked at false, so an error can never be read as "up to date".
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=false latest=- error=") + message);
    }

    void secondCheckWhileOneRunsMakesNoRequest()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        QCoro::Task<> first = model.check();
        // Created after the first check began, so the spy does not count that start. Any signal it
        // sees before the answer would come from the refused calls below.
        QSignalSpy checking(&model, &AppUpdateModel::checkingChanged);
        // Returns at once: the guard ends it before any wait.
        Await::result(model.check());
        // The call that hands no task back is held off by the same guard as check().
        model.checkIn(nullptr);
        QCOMPARE(feed.calls, 1);
        QCOMPARE(checking.count(), 0);
        QVERIFY(model.checking());
        feed.answer(release(QStringLiteral("2.0.0")));
        Await::result(std::move(first));
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=true latest=2.0.0 error=-"));
        QCOMPARE(feed.calls, 1);
    }

    void cancelledCheckDropsItsOutcome_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("late release") << false;
        QTest::newRow("late failure") << true;
    }

    void cancelledCheckDropsItsOutcome()
    {
        QFETCH(bool, fails);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        CancellationSource source;
        QCoro::Task<> check = model.check(source.token());
        // The final state alone would not show an error or a release that was set and then cleared
        // again. The spies do, and as they are created after the start they count only what
        // follows it.
        QSignalSpy errors(&model, &AppUpdateModel::errorChanged);
        QSignalSpy latest(&model, &AppUpdateModel::latestChanged);
        QSignalSpy checked(&model, &AppUpdateModel::checkedChanged);
        source.cancel();
        // The token the fetch received shares its state with the source, so the cancel is visible
        // there at once. The fake answers all the same, which leaves it to the model to drop the
        // outcome.
        QVERIFY(feed.tokens.constFirst().isCancelled());
        if (fails)
            feed.fail(AppUpdateError::http(500));
        else
            feed.answer(release(QStringLiteral("3.0.0")));
        Await::result(std::move(check));
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=false latest=- error=-"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(latest.count(), 0);
        QCOMPARE(checked.count(), 0);
    }

    void scopeCancelsOnlyItsOwnCheck()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        TaskScope scope;
        // There is no task to await on this path, so the test polls the model's flags until the
        // check has ended.
        model.checkIn(&scope);
        scope.cancel();
        feed.answer(release(QStringLiteral("2.0.0")));
        QTRY_VERIFY(!model.checking());
        QVERIFY(!model.checked());
        // The scope is ready at once for the next check, which runs to its end.
        model.checkIn(&scope);
        // A new check gets a token of its own. The earlier cancel touched only the check that was
        // running then, so the scope can be used again without a reset.
        QVERIFY(!feed.tokens.constLast().isCancelled());
        feed.answer(release(QStringLiteral("2.0.0")));
        QTRY_VERIFY(model.checked());
        QCOMPARE(model.latestVersion(), QStringLiteral("2.0.0"));
        QCOMPARE(feed.calls, 2);
    }

    void newCheckClearsTheLastOutcome()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        QCoro::Task<> check = model.check();
        feed.fail(AppUpdateError::http(502));
        Await::result(std::move(check));
        QVERIFY(!model.error().isEmpty());

        check = model.check();
        // Compared before any answer is given, which proves that the old outcome is cleared as the
        // check starts and not when the new one arrives. This round starts with an error left over
        // from HTTP 502, and the next with release 2.0.0.
        QCOMPARE(stateOf(model), QStringLiteral("checking=true checked=false latest=- error=-"));
        feed.answer(release(QStringLiteral("2.0.0")));
        Await::result(std::move(check));
        QVERIFY(model.hasLatest());

        check = model.check();
        QCOMPARE(stateOf(model), QStringLiteral("checking=true checked=false latest=- error=-"));
        feed.answer(std::nullopt);
        Await::result(std::move(check));
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=true latest=- error=-"));
    }

    void notifiesOnlyRealChanges()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        QSignalSpy checking(&model, &AppUpdateModel::checkingChanged);
        QSignalSpy checked(&model, &AppUpdateModel::checkedChanged);
        QSignalSpy latest(&model, &AppUpdateModel::latestChanged);
        QSignalSpy errors(&model, &AppUpdateModel::errorChanged);
        for (int round = 0; round < 2; ++round) {
            QCoro::Task<> check = model.check();
            feed.answer(std::nullopt);
            Await::result(std::move(check));
        }
        QCOMPARE(checking.count(), 4); // on and off, twice
        // Three and not four: the model starts unchecked, so clearing the flag in the first round
        // changes nothing and is not announced. The second round turns it off and on again.
        QCOMPARE(checked.count(), 3); // on; off and on again
        QCOMPARE(latest.count(), 0);
        QCOMPARE(errors.count(), 0);
    }

    void modelGoneDuringCheck()
    {
        FakeFetch feed;
        // Held by pointer so that it can be destroyed in the middle of a check. The fake has to
        // outlive it, because the fetch is still waiting there and must be answered afterwards.
        auto model = std::make_unique<AppUpdateModel>(QStringLiteral("1.4.0"), feed.fetch());
        model->checkIn(nullptr);
        model.reset();
        feed.answer(release(QStringLiteral("2.0.0")));
        // The check resumes with nothing to touch; the sanitizers would catch it otherwise.
        QTRY_COMPARE(feed.answeredCalls, 1);
    }

    void openDownloadHandsTheAddressToTheBrowser()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        // With no release found there is no address to open, and the call has to do nothing.
        model.openDownload();
        QVERIFY(m_browser.opened.isEmpty());
        QCoro::Task<> check = model.check();
        feed.answer(release(QStringLiteral("2.0.0")));
        Await::result(std::move(check));
        model.openDownload();
        QCOMPARE(m_browser.opened, QList<QUrl> { release(QStringLiteral("2.0.0")).downloadURL });
    }

    void liveInstalledVersion_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("installed");
        QTest::newRow("text") << QVariant(QStringLiteral("3.2.1")) << QStringLiteral("3.2.1");
        QTest::newRow("missing") << QVariant() << QStringLiteral("0.0.0");
        // A number could be converted to the text "321", but only a real text value is accepted,
        // so the version falls back to 0.0.0.
        QTest::newRow("not text") << QVariant(321) << QStringLiteral("0.0.0");
    }

    void liveInstalledVersion()
    {
        QFETCH(QVariant, version);
        QFETCH(QString, installed);
        QVariantMap map = information(m_service.releaseFeedURL());
        map.remove("CFBundleShortVersionString");
        // An invalid QVariant stands for "no such key". Inserting it would make the key present,
        // which is a different case.
        if (version.isValid())
            map.insert("CFBundleShortVersionString", version);
        const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(map, nullptr));
        QCOMPARE(model->currentVersion(), installed);
    }

    void buildInformationIsCompiledIn()
    {
        const QVariantMap map = AppUpdateModel::buildInformation();
        const QVariant version = map.value("CFBundleShortVersionString");
        QCOMPARE(version.typeId(), QMetaType::QString);
        AppVersion::make(version.toString()); // the project version is a valid version text
        const QVariant timeout = map.value("KanbanUpdateTimeout");
        QCOMPARE(timeout.typeId(), QMetaType::Double);
        QVERIFY(timeout.toDouble() > 0);
        // Unset by default; when a build names a feed it is text.
        if (map.contains("KanbanReleaseURL")) {
            QCOMPARE(map.value("KanbanReleaseURL").typeId(), QMetaType::QString);
            QVERIFY(!map.value("KanbanReleaseURL").toString().isEmpty());
        }
        // Passes the same map through live(), so the keys written at build time are checked
        // against the keys the model reads.
        const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(map, nullptr));
        QCOMPARE(model->currentVersion(), version.toString());
        QCOMPARE(model->hasFeed(), map.contains("KanbanReleaseURL"));
        QVERIFY(!model->packaged());
    }

    // A feed named at all is one the build has; a bad one is the check's error.
    void liveHasAFeedWhenTheDictionaryNamesOne_data()
    {
        QTest::addColumn<QVariant>("feed");
        QTest::addColumn<bool>("hasFeed");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("https") << QVariant(QStringLiteral("https://updates.example/feed.json")) << true;
        QTest::newRow("not https") << QVariant(QStringLiteral("http://updates.example/feed.json")) << true;
        // hasFeed() asks only whether the key exists. A number is no usable address, yet it counts
        // as a feed, so the mistake comes up as an error of the check and is not hidden as "no
        // feed".
        QTest::newRow("not text") << QVariant(42) << true;
    }

    void liveHasAFeedWhenTheDictionaryNamesOne()
    {
        QFETCH(QVariant, feed);
        QFETCH(bool, hasFeed);
        QVariantMap map = information({});
        if (feed.isValid())
            map.insert("KanbanReleaseURL", feed);
        // The two properties are independent: each kind of feed is tried with and without the
        // packaged flag, and neither may influence the other.
        for (const bool packaged : { false, true }) {
            const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(map, packaged, nullptr));
            QCOMPARE(model->hasFeed(), hasFeed);
            QCOMPARE(model->packaged(), packaged);
        }
    }

    // dpkg's list of the package's files names the program, under any path to it.
    void installedByThePackageManager_data()
    {
        QTest::addColumn<QString>("listName"); // empty: no list at all
        QTest::addColumn<QString>("listed"); // the line naming the program, relative to the folder
        QTest::addColumn<bool>("installed");
        QTest::newRow("listed") << "orvo-kanban.list"
                                << "usr/bin/orvo-kanban" << true;
        // The list says bin/orvo-kanban while the program is asked for as usr/bin/orvo-kanban. The
        // linked folder created in the test makes both the same file, so the text of the path
        // cannot decide.
        QTest::newRow("listed through a linked folder") << "orvo-kanban.list"
                                                        << "bin/orvo-kanban" << true;
        // This file exists and has the program's name, but it is a different file. A comparison by
        // file name alone would wrongly accept it.
        QTest::newRow("another file of that name") << "orvo-kanban.list"
                                                   << "opt/orvo-kanban" << false;
        // The right program stands in the list of another package. Only the list named after the
        // package asked for may count.
        QTest::newRow("another package's list") << "other-package.list"
                                                << "usr/bin/orvo-kanban" << false;
        QTest::newRow("not listed") << "orvo-kanban.list"
                                    << "usr/share/doc/orvo-kanban/copyright" << false;
        QTest::newRow("no list") << ""
                                 << "" << false;
    }

    void installedByThePackageManager()
    {
        QFETCH(QString, listName);
        QFETCH(QString, listed);
        QFETCH(bool, installed);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString program = root.filePath("usr/bin/orvo-kanban");
        QVERIFY(QDir().mkpath(root.filePath("usr/bin")) && QDir().mkpath(root.filePath("opt")));
        QVERIFY(QDir().mkpath(root.filePath("usr/share/doc/orvo-kanban")));
        // Both programs are created as empty files, since telling whether two paths lead to one
        // file needs files that exist.
        for (const QString &file : { program, root.filePath("opt/orvo-kanban") }) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // As a merged /usr has it.
        QVERIFY(QFile::link(root.filePath("usr/bin"), root.filePath("bin")));
        // The package database is a folder inside the temporary root, passed as the third
        // argument, so the result does not depend on what is installed on this computer.
        const QString database = root.filePath("var/lib/dpkg/info");
        QVERIFY(QDir().mkpath(database));
        if (!listName.isEmpty()) {
            // The file is closed and its text flushed at the end of this block, before installed()
            // reads the folder.
            QFile list(database + u'/' + listName);
            QVERIFY(list.open(QIODevice::WriteOnly));
            // With the root /tmp/x and the entry bin/orvo-kanban, the list reads "/.",
            // "/tmp/x/usr", "/tmp/x/usr/share/doc/orvo-kanban" and "/tmp/x/bin/orvo-kanban", one
            // path to a line. As in a real list, folders stand among the files.
            list.write(QStringLiteral("/.\n%1/usr\n%1/usr/share/doc/orvo-kanban\n%1/%2\n")
                           .arg(root.path(), listed)
                           .toUtf8());
        }
        QCOMPARE(SystemPackage::installed(program, "orvo-kanban", database), installed);
        // Started through the link, the program is the same file.
        QCOMPARE(
            SystemPackage::installed(root.filePath("bin/orvo-kanban"), "orvo-kanban", database), installed);
        // Holds in every row: a program that does not exist is not installed, whatever the list
        // says.
        QVERIFY(!SystemPackage::installed(root.filePath("usr/bin/missing"), "orvo-kanban", database));
    }

    // --- the model against fake-orvo's feed ------------------------------------------

    void liveCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<QString>("after");
        // Versions are compared part by part as numbers: 10 is greater than 4, so 1.10.0 is newer
        // than 1.4.0. Compared as text it would come first and be taken for older.
        QTest::newRow("newer") << 200 << "1.10.0"
                               << "checking=false checked=true latest=1.10.0 error=-";
        QTest::newRow("same") << 200 << "1.4.0"
                              << "checking=false checked=true latest=- error=-";
        // An older release in the feed counts as up to date; the user is never offered a step
        // back.
        QTest::newRow("older") << 200 << "1.3.9"
                               << "checking=false checked=true latest=- error=-";
        // The body names a newer release, but the status decides: nothing of the record is used.
        QTest::newRow("http 503") << 503 << "2.0.0"
                                  << "checking=false checked=false latest=- error=The update server returned "
                                     "HTTP 503. Please try again.";
    }

    void liveCheck()
    {
        QFETCH(int, status);
        QFETCH(QString, feedVersion);
        QFETCH(QString, after);
        m_service.setReleaseFeed(status, feedBody(feedVersion));
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), nullptr));
        Await::result(model->check());
        QCOMPARE(stateOf(*model), after);
        // One check makes exactly one request, also after HTTP 503: nothing is retried.
        QCOMPARE(feedRequests(), 1);
        if (model->hasLatest()) {
            // Only the "newer" row gets here. The record gave just a path, so the expected address
            // keeps the feed's scheme, host and port and replaces the path.
            QUrl download = m_service.releaseFeedURL();
            download.setPath(QStringLiteral("/downloads/OrvoKanban-1.10.0.zip"));
            QCOMPARE(model->latestDownloadURL(), download);
            QCOMPARE(model->latestRequirement(), requirement(QStringLiteral("12.4")));
        }
    }

    void liveReadsTheInformationAtEveryCheck()
    {
        // Calls check() directly on a model without a feed. This gives an error, whereas the sheet
        // starts no check at all for such a model.
        const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(information({}), nullptr));
        Await::result(model->check());
        QCOMPARE(model->error(), notConfigured);
        Await::result(model->check());
        QCOMPARE(model->error(), notConfigured);
        // The missing address is noticed before anything is sent, on the second check as well as
        // on the first.
        QCOMPARE(feedRequests(), 0);
    }

    void liveCancellationAbortsTheRequest()
    {
        // Holds the answer back so that the cancel falls while the request is still open.
        m_service.addFault({ { "path", "/feed/release.json" }, { "delay", 30 } });
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), nullptr));
        CancellationSource source;
        QCoro::Task<> check = model->check(source.token());
        // Waits until the service has logged the request. A cancel before that could stop the
        // check before anything was sent and would not test an abort.
        QTRY_COMPARE(feedRequests(), 1);
        source.cancel();
        Await::result(std::move(check));
        // An aborted request is a kind of network error, but a cancelled check must not report it:
        // the error stays empty.
        QCOMPARE(stateOf(*model), QStringLiteral("checking=false checked=false latest=- error=-"));
    }

    // --- the sheet -------------------------------------------------------------------

    void sheetStates_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("outcome"); // also the sheet's name of its state
        // Five outcomes in two palettes make ten rows, with names such as "failed dark".
        for (const bool dark : { false, true }) {
            for (const char *outcome : { "checking", "failed", "available", "upToDate", "idle" })
                QTest::addRow("%s %s", outcome, dark ? "dark" : "light")
                    << dark << QString::fromLatin1(outcome);
        }
    }

    // Every state of the status area, in both palettes, with the fake feed.
    void sheetStates()
    {
        QFETCH(bool, dark);
        QFETCH(QString, outcome);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model, dark));
        QVERIFY(!sheet.isOpen());
        // Loading the sheet starts nothing. The request comes with opening it.
        QCOMPARE(feed.calls, 0);

        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        QCOMPARE(feed.calls, 1);
        QVERIFY(model.checking());
        if (outcome == u"failed") {
            feed.fail(AppUpdateError::http(503));
        } else if (outcome == u"available") {
            feed.answer(release(QStringLiteral("2.0.0"), QStringLiteral("13.5")));
        } else if (outcome == u"upToDate") {
            feed.answer(std::nullopt);
        } else if (outcome == u"idle") {
            // The sheet's own check cancelled while it stays open.
            TaskScope *scope = sheet.sheet->findChild<TaskScope *>();
            QVERIFY(scope);
            // The cancel comes before the answer, which makes 2.0.0 a late result. The sheet has
            // to fall back to "idle", showing neither a release nor an error.
            scope->cancel();
            feed.answer(release(QStringLiteral("2.0.0")));
        }
        // In the "checking" row nothing has been answered, so this wait would only run into its
        // timeout.
        if (outcome != u"checking")
            QTRY_VERIFY(!model.checking());
        QCOMPARE(sheet.status(), outcome);

        QCOMPARE(sheet.text("titleLabel"), QStringLiteral("Check for Updates"));
        QCOMPARE(sheet.text("installedVersionLabel"), QStringLiteral("Installed version: 1.4.0"));
        // Each line compares what is shown with a condition on the outcome, so every row also
        // checks that the items of the other states are hidden.
        QCOMPARE(sheet.shows("checkingRow"), outcome == u"checking");
        QCOMPARE(sheet.shows("progressIndicator"), outcome == u"checking");
        QCOMPARE(sheet.shownLabel(QStringLiteral("Checking for updates…")), outcome == u"checking");
        QCOMPARE(sheet.shows("failureRow"), outcome == u"failed");
        QCOMPARE(sheet.shows("availableLabel"), outcome == u"available");
        QCOMPARE(sheet.shows("instructionsLabel"), outcome == u"available");
        QCOMPARE(sheet.shows("requirementLabel"), outcome == u"available");
        QCOMPARE(sheet.shows("downloadButton"), outcome == u"available");
        QCOMPARE(sheet.shows("upToDateRow"), outcome == u"upToDate");
        QCOMPARE(sheet.shownLabel(upToDate), outcome == u"upToDate");
        QVERIFY(sheet.shows("closeButton"));
        // The button is disabled only while a check runs. After a cancel it is enabled, so the
        // user can start again.
        QCOMPARE(sheet.item("checkAgainButton")->isEnabled(), outcome != u"checking");
        if (outcome == u"failed") {
            QCOMPARE(sheet.text("errorLabel"),
                QStringLiteral("The update server returned HTTP 503. Please try again."));
        } else if (outcome == u"available") {
            QCOMPARE(sheet.text("availableLabel"), QStringLiteral("Orvo Kanban 2.0.0 is available."));
            QCOMPARE(sheet.text("instructionsLabel"), instructions);
            QCOMPARE(sheet.text("requirementLabel"), requirement(QStringLiteral("13.5")));
            QVERIFY(sheet.item("downloadButton")->property("highlighted").toBool());
        }
        // The width and the padding are the same in each state, so the sheet does not change its
        // width when a result arrives.
        QCOMPARE(sheet.sheet->property("width").toReal(), 520.0);
        QCOMPARE(sheet.sheet->property("padding").toReal(), 28.0);
        sheet.screenshot(QStringLiteral("appupdate-%1-%2").arg(outcome, dark ? "dark" : "light"));

        // Let the pending fake check end before the model goes.
        if (outcome == u"checking") {
            feed.answer(std::nullopt);
            QTRY_VERIFY(!model.checking());
        }
    }

    // The icon theme's symbols, where the system has one, in place of the drawn ones.
    void themeSymbols_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("failed") << "failed";
        QTest::newRow("available") << "available";
        QTest::newRow("upToDate") << "upToDate";
    }

    void themeSymbols()
    {
        QFETCH(QString, outcome);
        // The icon theme belongs to the whole process, so the old values are kept to be put back.
        const QString previousTheme = QIcon::themeName();
        const QStringList previousPaths = QIcon::themeSearchPaths();
        // The offscreen platform looks in no system folder of its own.
        QIcon::setThemeSearchPaths(previousPaths
            + QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                QStandardPaths::LocateDirectory));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        // Runs on every way out, including QSKIP and a failed check, both of which return from the
        // function early. Without it, later sheets would be drawn with this theme's symbols.
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeName(previousTheme);
            QIcon::setThemeSearchPaths(previousPaths);
        });
        // One known symbol serves as the probe for the theme. On a system without it the test is
        // skipped, as there is nothing to draw in place of the built-in symbols.
        if (!QIcon::hasThemeIcon(QStringLiteral("dialog-warning-symbolic")))
            QSKIP("No Adwaita icon theme on this system");
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        if (outcome == u"failed")
            feed.fail(AppUpdateError::unavailableFeed());
        else
            feed.answer(
                outcome == u"available" ? std::optional(release(QStringLiteral("2.0.0"))) : std::nullopt);
        QTRY_COMPARE(sheet.status(), outcome);
        sheet.screenshot(QStringLiteral("appupdate-theme-%1").arg(outcome));
    }

    void longFailureTextWraps()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        feed.fail(TransportError(QNetworkReply::SslHandshakeFailedError,
            QStringLiteral(
                "SSL handshake failed: The issuer certificate of a locally looked up certificate could "
                "not be found. The root CA certificate is not trusted for this purpose.")));
        QTRY_VERIFY(sheet.shows("failureRow"));
        // The long text must not widen the sheet; it has to wrap within the usual width.
        QCOMPARE(sheet.sheet->property("width").toReal(), 520.0);
        const QQuickItem *label = sheet.item("errorLabel");
        // Laid out on the next frame.
        QTRY_VERIFY(label->property("lineCount").toInt() > 1);
        // Compares the right edges of the label and the Close button in window coordinates. Half a
        // pixel is allowed for rounding: with the button ending at 532, a label ending at 532.4
        // passes and one ending at 532.6 does not.
        QVERIFY(label->mapToScene(QPointF(label->width(), 0)).x()
            <= sheet.item("closeButton")->mapToScene(QPointF(sheet.item("closeButton")->width(), 0)).x()
                + 0.5);
        sheet.screenshot(QStringLiteral("appupdate-failed-long"));
    }

    void checkAgainRunsOnAfterClosing()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        feed.answer(release(QStringLiteral("2.0.0")));
        QTRY_VERIFY(sheet.shows("downloadButton"));

        // Unlike the check made on opening, this one is not tied to the sheet: its token stays
        // uncancelled below, even after the sheet has closed.
        sheet.click("checkAgainButton");
        QCOMPARE(feed.calls, 2);
        // latest is cleared as the check starts, and the button with it.
        QVERIFY(!sheet.shows("downloadButton"));
        QVERIFY(!sheet.item("checkAgainButton")->isEnabled());
        QVERIFY(sheet.shows("progressIndicator"));

        sheet.close();
        QTRY_VERIFY(!sheet.isOpen());
        QVERIFY(!feed.tokens.constLast().isCancelled());
        feed.answer(std::nullopt);
        QTRY_VERIFY(!model.checking());
        QVERIFY(model.checked());

        // Reopening after it ended starts a new check of the sheet's own.
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        // One call came from the first opening, one from "Check Again", and the third from this
        // reopening.
        QCOMPARE(feed.calls, 3);
        QVERIFY(sheet.shows("progressIndicator"));
        feed.answer(std::nullopt);
        QTRY_VERIFY(sheet.shownLabel(upToDate));
    }

    void reopeningDuringARunningCheckMakesNoRequest()
    {
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        sheet.open();
        // Opened twice with no event loop in between; together the two calls may cause only one
        // request.
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        QCOMPARE(feed.calls, 1);
        // A check of "Check Again" outlives the sheet; reopening then joins it.
        feed.answer(std::nullopt);
        QTRY_VERIFY(!model.checking());
        sheet.click("checkAgainButton");
        sheet.close();
        QTRY_VERIFY(!sheet.isOpen());
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        // The first opening made one call and "Check Again" the second. The reopening adds none,
        // because the model accepts no new check while one runs.
        QCOMPARE(feed.calls, 2);
        QVERIFY(sheet.shows("progressIndicator"));
        feed.answer(release(QStringLiteral("2.0.0")));
        QTRY_VERIFY(sheet.shows("downloadButton"));
    }

    void escapeAndCloseButtonCloseTheSheet_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Close button") << false;
    }

    void escapeAndCloseButtonCloseTheSheet()
    {
        QFETCH(bool, escape);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        // A key press goes to the item with focus, and only an active window has one. Without this
        // the Escape row could fail without the sheet being at fault.
        sheet.window->requestActivate();
        QTRY_VERIFY(sheet.window->isActive());
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        if (escape)
            QTest::keyClick(sheet.window, Qt::Key_Escape);
        else
            sheet.click("closeButton");
        QTRY_VERIFY(!sheet.isOpen());
        // Closing cancels the sheet's check, which then reports nothing.
        QVERIFY(feed.tokens.constFirst().isCancelled());
        feed.answer(release(QStringLiteral("2.0.0")));
        QTRY_VERIFY(!model.checking());
        QCOMPARE(stateOf(model), QStringLiteral("checking=false checked=false latest=- error=-"));
    }

    // What the sheet declares itself; buttons and the sheet publish their
    // text and title, which the offscreen platform cannot show.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << "titleLabel" << int(QAccessible::StaticText) << "Check for Updates";
        QTest::newRow("installed version")
            << "installedVersionLabel" << int(QAccessible::StaticText) << "Installed version: 1.4.0";
        // The spoken name has no ellipsis, unlike the label beside it, "Checking for updates…".
        QTest::newRow("progress") << "progressIndicator" << int(QAccessible::Indicator)
                                  << "Checking for updates";
        QTest::newRow("warning") << "warningSymbol" << int(QAccessible::Graphic) << "Warning";
    }

    void accessibleNames()
    {
        QFETCH(QString, item);
        QFETCH(int, role);
        QFETCH(QString, name);
        FakeFetch feed;
        AppUpdateModel model(QStringLiteral("1.4.0"), feed.fetch());
        SheetWindow sheet;
        QVERIFY(sheet.load(&model));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        // The check is still waiting at this point, so the warning symbol is hidden. The interface
        // can be queried for it all the same, and no failure has to be set up for that row.
        QAccessibleInterface *accessible
            = QAccessible::queryAccessibleInterface(sheet.item(qPrintable(item)));
        QVERIFY(accessible);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);

        QCOMPARE(sheet.sheet->property("title").toString(), QStringLiteral("Check for Updates"));
        QCOMPARE(sheet.text("checkAgainButton"), QStringLiteral("Check Again"));
        // The text is read from a button that is hidden in this state; text() needs the item only
        // to exist.
        QCOMPARE(sheet.text("downloadButton"), QStringLiteral("Download Update"));
        QCOMPARE(sheet.text("closeButton"), QStringLiteral("Close"));
        feed.answer(std::nullopt);
        QTRY_VERIFY(!model.checking());
    }

    // --- the sheet against fake-orvo's feed -------------------------------------------

    // A build without a feed has nothing to check and nothing has failed: the
    // sheet says calmly where updates come from, and offers only Close.
    void sheetWithoutAFeedSetting_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("text");
        QTest::newRow("installed from a package") << true << updatedByThePackageManager;
        QTest::newRow("not packaged") << false << checksNothing;
    }

    void sheetWithoutAFeedSetting()
    {
        QFETCH(bool, packaged);
        QFETCH(QString, text);
        const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(information({}), packaged, nullptr));
        SheetWindow sheet;
        QVERIFY(sheet.load(model.get()));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        // A state of its own, apart from "failed" and "idle", which the sheet takes when the model
        // has no feed.
        QCOMPARE(sheet.status(), QStringLiteral("noFeed"));
        QVERIFY(sheet.shows("noFeedLabel"));
        QCOMPARE(sheet.text("noFeedLabel"), text);
        // In the text colour, as the title is, never the error's.
        QCOMPARE(sheet.item("noFeedLabel")->property("color"), sheet.item("titleLabel")->property("color"));
        for (const char *name : { "failureRow", "warningSymbol", "checkingRow", "upToDateRow",
                 "availableLabel", "downloadButton", "checkAgainButton" })
            QVERIFY2(!sheet.shows(name), name);
        QVERIFY(sheet.shows("closeButton"));
        // Opening the sheet must not start a check here: one that ran would leave the "not
        // configured" error in the model.
        QVERIFY(!model->checking());
        QCOMPARE(model->error(), QString());
        QCOMPARE(feedRequests(), 0);
        sheet.screenshot(
            QStringLiteral("appupdate-live-no-feed-%1").arg(packaged ? "packaged" : "unpackaged"));
        sheet.close();
        QTRY_VERIFY(!sheet.isOpen());
        QCOMPARE(feedRequests(), 0);
    }

    // Installed from a package, the newer release comes through the package
    // manager: no download of the app to unzip.
    void packagedSheetWithANewerRelease()
    {
        m_service.setReleaseFeed(200, feedBody(QStringLiteral("1.10.0")));
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), true, nullptr));
        SheetWindow sheet;
        QVERIFY(sheet.load(model.get()));
        sheet.open();
        // The sheet is ready only once the service's answer is in, so the test waits for the label
        // that shows it.
        QTRY_VERIFY(sheet.shows("availableLabel"));
        QCOMPARE(sheet.text("availableLabel"), QStringLiteral("Orvo Kanban 1.10.0 is available."));
        QCOMPARE(sheet.text("instructionsLabel"), packagedInstructions);
        QCOMPARE(sheet.text("requirementLabel"), requirement(QStringLiteral("12.4")));
        // The model still knows the release, but for a packaged build the sheet offers no
        // download, only the hint at the package manager.
        QVERIFY(!sheet.shows("downloadButton"));
        QVERIFY(sheet.shows("checkAgainButton"));
        QCOMPARE(feedRequests(), 1);
        sheet.screenshot(QStringLiteral("appupdate-live-available-packaged"));
    }

    void sheetWithTheInstalledVersionInTheFeed()
    {
        // The feed is left as init() set it, at 1.4.0, which is also the installed version.
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), nullptr));
        SheetWindow sheet;
        QVERIFY(sheet.load(model.get()));
        sheet.open();
        QTRY_VERIFY(sheet.shownLabel(upToDate));
        QVERIFY(sheet.shows("upToDateRow"));
        QVERIFY(!sheet.shows("downloadButton"));
        QCOMPARE(feedRequests(), 1);
        sheet.screenshot(QStringLiteral("appupdate-live-up-to-date"));
    }

    void sheetWithANewerRelease()
    {
        m_service.setReleaseFeed(200, feedBody(QStringLiteral("1.10.0")));
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), nullptr));
        SheetWindow sheet;
        QVERIFY(sheet.load(model.get()));
        sheet.open();
        QTRY_VERIFY(sheet.shows("downloadButton"));
        QCOMPARE(sheet.text("availableLabel"), QStringLiteral("Orvo Kanban 1.10.0 is available."));
        QCOMPARE(sheet.text("instructionsLabel"), instructions);
        QCOMPARE(sheet.text("requirementLabel"), requirement(QStringLiteral("12.4")));
        sheet.screenshot(QStringLiteral("appupdate-live-available"));

        // Follows the whole way of a download: the button, the model, QDesktopServices and the
        // catcher, which must receive the resolved address exactly once.
        sheet.click("downloadButton");
        QUrl download = m_service.releaseFeedURL();
        download.setPath(QStringLiteral("/downloads/OrvoKanban-1.10.0.zip"));
        QCOMPARE(m_browser.opened, QList<QUrl> { download });
        // Starting the download leaves the sheet open, with its instructions still in view.
        QVERIFY(sheet.isOpen());
    }

    void closingDuringACheckAndReopening()
    {
        // The first two requests hang until their sheet closes; the third is answered.
        for (int rule = 0; rule < 2; ++rule)
            m_service.addFault({ { "path", "/feed/release.json" }, { "delay", 30 }, { "times", 1 } });
        const std::unique_ptr<AppUpdateModel> model(
            AppUpdateModel::live(information(m_service.releaseFeedURL()), nullptr));
        SheetWindow sheet;
        QVERIFY(sheet.load(model.get()));
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        QVERIFY(sheet.shows("progressIndicator"));
        // Each delay rule applies to one request. Closing only after the request has arrived makes
        // sure that it has used up its rule; otherwise the later requests would meet the wrong
        // rule and the counts would not fit.
        QTRY_COMPARE(feedRequests(), 1);

        sheet.close();
        QTRY_VERIFY(!sheet.isOpen());
        // Closing cancels the check, so this becomes true without waiting for the delayed answer.
        QTRY_VERIFY(!model->checking());
        QCOMPARE(stateOf(*model), QStringLiteral("checking=false checked=false latest=- error=-"));

        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        QVERIFY(sheet.shows("progressIndicator"));
        QVERIFY(sheet.shownLabel(QStringLiteral("Checking for updates…")));
        QVERIFY(!sheet.shownLabel(upToDate));
        QVERIFY(!sheet.shows("failureRow"));
        QVERIFY(!sheet.shows("downloadButton"));
        QTRY_COMPARE(feedRequests(), 2);
        sheet.screenshot(QStringLiteral("appupdate-live-reopened-checking"));

        sheet.close();
        // The old check has to be over before the sheet opens again. While it ran, the model would
        // accept no new one and the third request would never be made.
        QTRY_VERIFY(!model->checking());
        sheet.open();
        QTRY_VERIFY(sheet.isOpen());
        QVERIFY(sheet.shows("progressIndicator"));
        // The third request meets no delay rule and gets version 1.4.0 from init(), so the sheet
        // ends as up to date with nothing left over from the two cancelled checks.
        QTRY_VERIFY(sheet.shownLabel(upToDate));
        QCOMPARE(feedRequests(), 3);
    }
};

// The include that follows is needed because the classes with Q_OBJECT are declared in this .cpp,
// and their generated code has to be compiled where they are visible.
QTEST_MAIN(TestAppUpdate)
#include "tst_appupdate.moc"
