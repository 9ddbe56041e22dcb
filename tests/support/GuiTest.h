#pragma once

#include "FakeOrvo.h"
#include "IsolatedHome.h"

#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class OrvoKanbanApp;
class QQuickItem;
class QQuickWindow;
class QTemporaryDir;

// What the window tests share: finding items, running script in the preview
// page, a stand-in for the browser, and a home folder signed in to fake-orvo.
namespace GuiTest {

[[nodiscard]] QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);
// A visible item showing exactly this text.
[[nodiscard]] QQuickItem *itemWithText(QQuickWindow *window, const QString &text);

// The software renderer frees a destroyed window's textures on its next frame:
// draws one small window, so none is left behind at exit.
[[nodiscard]] bool flushRendererTextures();

// Before the application object: software rendering, so window grabs work on
// the offscreen platform, and one 1920 x 1200 screen as a desktop has it,
// described in a file in `folder`.
void useOffscreenDesktop(const QTemporaryDir &folder);

// Clicks, as a user would, the button showing exactly this text.
void clickButton(QQuickWindow *window, const QString &text);

// The visible top-level window other than the board's (the detail window).
[[nodiscard]] QQuickWindow *otherWindow(QQuickWindow *board);

// The window's dialog with this title, and the item that draws it.
[[nodiscard]] QObject *dialogTitled(QQuickWindow *window, const QString &title);
[[nodiscard]] QQuickItem *popupItemOf(QObject *dialog);

// No visible image under item still loading (data and theme URLs load on a
// reader thread).
[[nodiscard]] bool imagesLoaded(QQuickItem *item);

// As a click on the board does: the field that had focus lets it go, and the
// board window is the active one.
void focusBoard(QQuickWindow *window);

// Grabs the window into screenshots/NAME.png in the working folder.
[[nodiscard]] bool saveScreenshot(QQuickWindow *window, const QString &name);

// What the script evaluates to in the page of a MarkdownPreview item; invalid
// when the page does not answer.
[[nodiscard]] QVariant evaluateInPage(QQuickItem *preview, const QString &script);

// Preferences for backlog 53 of the service in the home's XDG config folder,
// and its session in a file. Returns the session file.
[[nodiscard]] QString signInHome(const IsolatedHome &home, FakeOrvo &service);

// The application started with --session-file against the service in that
// home, and its board window once it is on screen (null when it is not).
[[nodiscard]] QQuickWindow *startSignedIn(
    const IsolatedHome &home, FakeOrvo &service, std::unique_ptr<OrvoKanbanApp> &app);

// The application object of a window test, with what must come before it:
// on the offscreen platform the software renderer and one 1920 x 1200 screen
// (useOffscreenDesktop), the web engine, then the Fusion style.
class Application {
public:
    Application(int &argc, char **argv);

private:
    QTemporaryDir m_screens;
    bool m_prepared; // made before m_app, from what it needs then
    QGuiApplication m_app;
};

} // namespace GuiTest

// Takes the place of the browser for http, https and mailto while it lives: a
// test never leaves loopback.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn();
    ~BrowserStandIn() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// What the window tests share: a home of their own signed in to fake-orvo, the
// application started with --session-file, its board window, and the
// browser's stand-in. A test class derives from QObject and from this.
class SignedInWindow {
protected:
    SignedInWindow();
    ~SignedInWindow();
    SignedInWindow(const SignedInWindow &) = delete;
    SignedInWindow &operator=(const SignedInWindow &) = delete;

    // The service started and the board window on screen; false when either failed.
    [[nodiscard]] bool startSignedIn();
    // After the start-up task: the columns on screen, the board no longer loading.
    [[nodiscard]] bool showBoard();
    // The board window is the active one, as after a click on it.
    [[nodiscard]] bool activateWindow();
    // Quits the running application and starts it again as a user would: no
    // arguments, the stored session; false when its window does not show.
    [[nodiscard]] bool restartApp();
    // Quits the application; false when the renderer kept textures of its windows.
    [[nodiscard]] bool stopApp();

    IsolatedHome m_home;
    FakeOrvo m_service;
    std::unique_ptr<OrvoKanbanApp> m_app;
    QQuickWindow *m_window = nullptr;
    BrowserStandIn m_browser;
};

namespace GuiTest {

// main() of a window test. A static initMain() of the test class runs first,
// as with QTEST_MAIN; a static initApplication() runs once the application
// object exists, and a false from it ends the run.
template<typename Test> int exec(int argc, char **argv)
{
    if constexpr (requires { Test::initMain(); })
        Test::initMain();
    Application app(argc, argv);
    if constexpr (requires { Test::initApplication(); }) {
        if (!Test::initApplication())
            return 1;
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace GuiTest

#define GUITEST_MAIN(TestClass)                                                                              \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        return GuiTest::exec<TestClass>(argc, argv);                                                         \
    }
