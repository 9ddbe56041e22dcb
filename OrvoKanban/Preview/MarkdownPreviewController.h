#pragma once

#include "PreviewBridge.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

class AttachmentImageStore;
class AttachmentSelection;
// The meta-object code needs both classes whole (their pointers are properties and signal arguments).
Q_MOC_INCLUDE("Models/AttachmentImageStore.h")
Q_MOC_INCLUDE("Models/AttachmentSelection.h")
class PreviewImageHandler;
class SerialQueue;

// The native half of the ticket preview. It holds what the page's web view
// runs with (an off-the-record profile whose kanban-image handler serves the
// ticket's store, and a web channel with one bridge object), hands each new
// document to the page once, and decides every navigation the page attempts.
//
// The previews of one QML engine share one profile and its image handler, so
// that opening ticket after ticket does not make a browser context each time;
// each page reaches only its own ticket's images, through a namespace of the
// handler that its address names and that goes with this object. A
// controller made outside any engine has a profile of its own.
//
// The view (MarkdownPreview.qml) runs the scripts this object asks for and
// reports the page's load, navigations and console back to it.
//
// A document may run to 8 M characters. Its scripts are written on the thread
// pool, and a long one reaches the page in pieces of pieceLength characters,
// each script its own call: handing the engine 16 MB in one call stalls the
// GUI thread for some 50 ms.
class MarkdownPreviewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)
    Q_PROPERTY(QQmlWebChannel *channel READ channel CONSTANT)
    Q_PROPERTY(QUrl pageURL READ pageURL CONSTANT)
    Q_PROPERTY(AttachmentImageStore *imageStore READ imageStore WRITE setImageStore NOTIFY imageStoreChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // The page's renderer process ended (killed for memory, crashed): the
    // view shows nothing until retry() and a reload of the page.
    Q_PROPERTY(bool stopped READ stopped NOTIFY stoppedChanged)

public:
    using Content = std::pair<QString, QString>; // source, format

    explicit MarkdownPreviewController(QObject *parent = nullptr);
    ~MarkdownPreviewController() override;

    // The page's folder: "Preview" in the application's resource bundle when
    // it holds index.html; empty when it does not. Without the bundle the
    // program stops (AppFolders::bundlePath()).
    [[nodiscard]] static QString previewDirectory();

    [[nodiscard]] QQuickWebEngineProfile *profile() const;
    [[nodiscard]] QQmlWebChannel *channel() const { return m_channel; }
    // The page's file, with this preview's image namespace in its query.
    [[nodiscard]] QUrl pageURL() const { return m_pageURL; }
    [[nodiscard]] PreviewImageHandler *imageHandler() const;
    [[nodiscard]] const QString &imageNamespace() const { return m_imageNamespace; }
    [[nodiscard]] AttachmentImageStore *imageStore() const;
    void setImageStore(AttachmentImageStore *store);
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool stopped() const { return m_stopped; }
    [[nodiscard]] const std::optional<Content> &rendered() const { return m_rendered; }
    [[nodiscard]] int renderCalls() const { return m_renderCalls; }

    // Characters of a document handed to the page in one script, at most.
    static constexpr qsizetype pieceLength = qsizetype(256) * 1024;
    // The scripts that hand the text to the page, the last one calling the
    // function whose JavaScript text takes it as its only argument and is
    // given the extra arguments after it, written as JavaScript literals.
    [[nodiscard]] static QStringList scripts(
        const QString &text, int delivery, const QString &function, const QStringList &arguments = {});
    // A JavaScript string literal of the text.
    [[nodiscard]] static QString literal(QStringView text);

    // Asks for the page to show this content; content already handed over is
    // not sent again.
    Q_INVOKABLE void show(const QString &source, const QString &format);

    // --- what the view reports -------------------------------------------------
    Q_INVOKABLE void pageLoadFinished(bool succeeded);
    // The renderer process is gone with what it showed: the content is
    // rendered again once the page has loaded anew.
    Q_INVOKABLE void renderProcessTerminated();
    // Before the view reloads the page after a termination.
    Q_INVOKABLE void retry();
    // Whether the web view may follow this navigation. Link activations never
    // load in the view: http and https go to the browser, the rest do nothing.
    Q_INVOKABLE bool acceptNavigation(const QUrl &url, bool mainFrame, bool linkActivated);
    // A page's request for a new window: a link the user opened that way.
    Q_INVOKABLE void newWindowRequested(const QUrl &url, bool userInitiated);
    Q_INVOKABLE void scriptFinished(int call, const QString &outcome);
    Q_INVOKABLE void consoleMessage(const QString &message);

    // From the bridge.
    void openImages(PreviewImageChoice choice);

Q_SIGNALS:
    void imageStoreChanged();
    void readyChanged();
    void stoppedChanged();
    // The view runs the script in the page's main frame and reports its
    // outcome to scriptFinished(call, …); call 0 wants no report.
    void runScript(const QString &script, int call);
    // The page took the newest document: its render call returned, or handed
    // back a promise (the page renders before its first await).
    void documentRendered();

    void loadMoreComments();
    void navigateTicket(BoardDirection direction);
    // The newest selection replaces the one before; this object owns it.
    void imagesChosen(AttachmentSelection *selection);

private:
    enum class Purpose { Render, Fallback };

    void renderPending();
    void renderFailed(int call, const Content &content);
    // Writes the scripts for this call on the pool, then asks for them in
    // turn, unless a newer document overtook it meanwhile.
    QCoro::Task<> deliver(int call, Content content, Purpose purpose);
    [[nodiscard]] bool current(int call, Purpose purpose) const;
    static void openInBrowser(const QUrl &url);
    // The profile and handler to use, found or made on first need: by then
    // the engine that made this object is known.
    void attachProfile() const;

    mutable QPointer<QQuickWebEngineProfile> m_profile;
    mutable QPointer<PreviewImageHandler> m_imageHandler;
    QString m_imageNamespace;
    QQmlWebChannel *m_channel = nullptr;
    PreviewBridge *m_bridge = nullptr;
    QUrl m_pageURL;
    QString m_pagePath; // standardised, for the navigation policy

    bool m_ready = false;
    bool m_stopped = false;
    std::optional<Content> m_pending;
    std::optional<Content> m_rendered;
    int m_renderCalls = 0;
    QElapsedTimer m_renderTime; // since the latest render call, for the log
    // The page reports a rejected render through the console with this mark,
    // unguessable by anything else that writes there.
    QString m_failureMark;
    // The newest render still to hear from; only it may still fail visibly.
    std::optional<std::pair<int, Content>> m_awaited;
    QPointer<AttachmentSelection> m_selection;
    int m_nextCall = 1;
    int m_latestCall = 0; // the newest render asked for
    std::shared_ptr<SerialQueue> m_work;
};
