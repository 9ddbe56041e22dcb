#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class FakeOrvo;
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

// Preferences for backlog 53 of the service and its session in a file, under
// XDG folders in home, which the process then uses. Returns the session file.
[[nodiscard]] QString signInHome(const QTemporaryDir &home, FakeOrvo &service);

// The application started with --session-file against the service in that
// home, and its board window once it is on screen (null when it is not).
[[nodiscard]] QQuickWindow *startSignedIn(
    const QTemporaryDir &home, FakeOrvo &service, std::unique_ptr<OrvoKanbanApp> &app);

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
