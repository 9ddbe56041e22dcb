/*
 * Drives a MarkdownPreview item in a shown window and checks it from both sides: C++ state through
 * its controller, and page state through scripts run in the page. One window, engine, controller
 * and image store are built in initTestCase and shared by the tests, so what one test renders is
 * still on the page when the next begins. Qt Test runs the slots in declaration order, and the
 * first tests depend on that. Documents go in as compact JSON through the item's properties, while
 * page results arrive asynchronously and are therefore polled or awaited through signals. The
 * payload table near the end calls the bridge's parser directly, without the page.
 */
#include "App/OrvoKanbanApp.h"
#include "GuiTest.h"
#include "Models/AttachmentImageStore.h"
#include "Models/AttachmentSelection.h"
#include "Preview/MarkdownPreviewController.h"
#include "Preview/PreviewBridge.h"
#include "Preview/PreviewImageHandler.h"
#include "Storage/ImageDiskCache.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A statically linked QML plugin has to be named in the executable, or the linker may drop it and
// the import in initTestCase would fail.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

// The image tests recognise a picture by its width alone, so the colour and the height carry no
// meaning.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Equal arguments give byte-identical text, because QJsonObject keeps its keys sorted and the
// output is compact. The tests that repeat a document count on this.
QString document(const QString &description, const QJsonArray &images = {})
{
    return QString::fromUtf8(QJsonDocument(
        QJsonObject { { "source", description }, { "format", "markdown" }, { "comments", QJsonArray {} },
            { "total", 0 }, { "partial", false }, { "loading", false },
            { "images",
                images } }).toJson(QJsonDocument::Compact));
}

} // namespace

// The preview's native half with the real web engine and the real page: what
// reaches the page, what the page may do, and where its images come from.
class TestMarkdownPreview : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;
    // Members are initialised in declaration order, so this runs right after m_engine exists and
    // before any component is created from it. Keep it below m_engine.
    bool m_imports = [this] {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        return true;
    }();
    std::unique_ptr<QQuickWindow> m_window;
    // Held as a plain pointer and deleted by hand in cleanupTestCase: setParentItem() sets the
    // visual parent, not the owner.
    QQuickItem *m_preview = nullptr;
    MarkdownPreviewController *m_controller = nullptr;
    BrowserStandIn m_browser;
    QTemporaryDir m_folder;
    std::unique_ptr<AttachmentImageStore> m_store;
    // Addresses the store's loader was asked for, in order and with repeats, so a count above one
    // shows a second download.
    QStringList m_fetched;

    QVariant evaluate(const QString &script) { return GuiTest::evaluateInPage(m_preview, script); }

    // Takes the route through the QML properties. Tests that must hand over an identical document
    // call the controller's show() instead, so that the repeat reaches it whether or not an
    // unchanged property is signalled.
    void show(const QString &source, const QString &format = QStringLiteral("ticket"))
    {
        m_preview->setProperty("format", format);
        m_preview->setProperty("source", source);
    }

    QString contentText() { return evaluate("document.getElementById('content').innerText").toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_store = std::make_unique<AttachmentImageStore>(
            [this](TicketAttachment attachment) -> QCoro::Task<QByteArray> {
                const QString url = attachment.url.value_or(QString());
                // Recorded before the failure below, so downloads that fail are listed too.
                m_fetched.append(url);
                if (url.contains("missing"))
                    throw std::runtime_error("gone");
                // Two sizes are served: 3200 by 1000 for an address containing "wide", which the
                // preview has to shrink, and 40 by 30 for the others, which should keep their
                // size.
                co_return png(url.contains("wide") ? 3200 : 40, url.contains("wide") ? 1000 : 30);
            },
            std::make_shared<ImageDiskCache>(m_folder.filePath("images")), QStringLiteral("test"));

        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(900, 700);
        QQmlComponent component(&m_engine);
        component.setData("import OrvoKanban.Preview\nMarkdownPreview { width: 900; height: 700 }", QUrl());
        m_preview = qobject_cast<QQuickItem *>(component.create());
        // create() returns null when the import or the markup fails, and the component's error
        // string then says why.
        QVERIFY2(m_preview, qPrintable(component.errorString()));
        m_preview->setParentItem(m_window->contentItem());
        // Set before any test shows a document, so image requests find the store in place.
        m_preview->setProperty("imageStore", QVariant::fromValue(m_store.get()));
        m_controller = m_preview->property("controller").value<MarkdownPreviewController *>();
        QVERIFY(m_controller);
        QVERIFY(!m_controller->pageURL().isEmpty());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The item goes before the window that displays it. No event loop runs after this slot to
        // carry out deleteLater() calls, so the pending deletions are delivered by hand while the
        // engine and the store still exist.
        delete m_preview;
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Has to stay the first test. It expects a total of exactly one render, which holds only if
    // nothing was rendered earlier and the page was still loading during both calls.
    void onlyTheNewestContentWaitsForThePage()
    {
        show(document("first"));
        show(document("second"));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready(), 20000);
        QTRY_VERIFY(contentText().contains("second"));
        QCOMPARE(m_controller->renderCalls(), 1);
    }

    // Starts from the "second" document left by the test above; without it the first repeat would
    // count as new content.
    void eachDistinctDocumentIsRenderedOnce()
    {
        const int before = m_controller->renderCalls();
        m_controller->show(document("second"), "ticket");
        QCOMPARE(m_controller->renderCalls(), before);
        show(document("third"));
        // Compared without waiting, so the count has to rise within the call itself and not when
        // the page answers.
        QCOMPARE(m_controller->renderCalls(), before + 1);
        QTRY_VERIFY(contentText().contains("third"));
        m_controller->show(document("third"), "ticket");
        QCOMPARE(m_controller->renderCalls(), before + 1);
    }

    // The text is not JSON, so the page refuses it. A refused text is not remembered as shown: the
    // first call adds one render and the identical second call adds another, hence before + 2.
    void aFailedRenderShowsTheRawTextAndIsTriedAgain()
    {
        const int before = m_controller->renderCalls();
        show("not a document");
        QTRY_COMPARE(contentText(), QString("not a document"));
        QVERIFY(!m_controller->rendered());
        m_controller->show("not a document", "ticket");
        QCOMPARE(m_controller->renderCalls(), before + 2);
    }

    // The page's word that it took the newest document: once for each new
    // document, with its text already in the page, never for one it refused
    // or for one a newer document overtook.
    void documentRenderedComesOncePerDocumentThePageTook()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready(), 20000);
        QSignalSpy rendered(m_controller, &MarkdownPreviewController::documentRendered);
        show(document("fourth"));
        QVERIFY(rendered.wait(20000));
        QVERIFY(contentText().contains("fourth"));
        m_controller->show(document("fourth"), "ticket");
        show("refused as a document");
        // Waits until the refused text is on the page, so that its outcome is settled before the
        // next documents are sent.
        QTRY_COMPARE(contentText(), QString("refused as a document"));
        // Nothing returns to the event loop between these two calls, so "sixth" replaces "fifth"
        // before the page can confirm it. The expected total is two signals: "fourth" and "sixth".
        show(document("fifth"));
        show(document("sixth"));
        QTRY_COMPARE(rendered.size(), 2);
        QVERIFY(contentText().contains("sixth"));
        // Repeated on purpose: reading the text above took a round trip through the page, which
        // gave a surplus signal time to arrive.
        QCOMPARE(rendered.size(), 2);
    }

    // A long text reaches the page whole, in pieces of its own scripts:
    // quotes, backslashes, line separators, a character whose halves fall in
    // two pieces, and lone halves of one, code unit for code unit.
    void longTextsReachThePageWholeInPieces()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready(), 20000);
        const qsizetype piece = MarkdownPreviewController::pieceLength;
        QString text = QStringLiteral("\"quoted\" \\ back\u2028line\u2029para\n\t\r\x01");
        // Pads the 29 units above to piece - 1, so the first half of the next character lands on
        // the last position of piece one and its second half opens piece two.
        text += QString(piece - text.size() - 1, u'a');
        text += QStringLiteral("\U0001F600");
        text += QChar(0xD800);
        text += u'b';
        text += QChar(0xDC00);
        // The text is now 2 * piece + 19 units long: piece - 1 of padding, 2 for the paired
        // character, 3 for the lone halves and the letter between them, then piece + 15. That
        // fills three pieces, and one closing script makes the four expected below.
        text += QString(piece, u'c') + QStringLiteral("</script>');end");
        // The function receives the joined text as s and the extra literal as tail, which is why
        // the expected value below is the text followed by an exclamation mark.
        const QStringList scripts = MarkdownPreviewController::scripts(text, 9,
            QStringLiteral("function (s, tail) { window.__received = s + tail; return true; }"),
            { MarkdownPreviewController::literal(u"!") });
        QCOMPARE(scripts.size(), 4);
        // Escaping and the surrounding code make a script longer than the piece it carries, so the
        // limit is twice the piece length and not the length itself.
        for (const QString &script : scripts)
            QVERIFY(script.size() < 2 * piece);
        // Order matters: the closing script joins what the earlier ones left in the page.
        for (const QString &script : scripts)
            evaluate(script);
        // Compared as decimal code units, because a lone half is not valid Unicode and could be
        // altered if the text itself travelled back as a string.
        QStringList units;
        for (const QChar c : QString(text + u'!'))
            units.append(QString::number(c.unicode()));
        QCOMPARE(evaluate("Array.prototype.map.call(window.__received, function (c, i) {"
                          " return window.__received.charCodeAt(i); }).join(',')")
                     .toString(),
            units.join(u','));
        // The buffer of pieces has to be empty after the join, or each long text would leave its
        // copy in the page.
        QCOMPARE(evaluate("Object.keys(window.__orvoPieces).length").toInt(), 0);

        // A document of that length renders as any other, once.
        const int before = m_controller->renderCalls();
        QSignalSpy rendered(m_controller, &MarkdownPreviewController::documentRendered);
        show(document(QString(3 * piece, u'x') + QStringLiteral(" LONG-DOCUMENT-END")));
        // One document counts as one render, however many scripts carry it.
        QCOMPARE(m_controller->renderCalls(), before + 1);
        QVERIFY(rendered.wait(20000));
        QVERIFY(contentText().contains(u"x LONG-DOCUMENT-END"));
    }

    void linksGoToTheBrowserOnly_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://wiki.orvo.example/a?b=1" << true;
        QTest::newRow("http") << "http://wiki.orvo.example/" << true;
        QTest::newRow("mailto") << "mailto:team@orvo.example" << false;
    }

    void linksGoToTheBrowserOnly()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        // The list is shared by all tests, so entries from earlier rows have to go first.
        m_browser.opened.clear();
        show(document(QStringLiteral("[the link](%1)").arg(link)));
        QTRY_VERIFY(evaluate("document.querySelectorAll('#content a').length").toInt() == 1);
        const QUrl page = m_preview->property("webView").value<QObject *>()->property("url").toUrl();
        evaluate("document.querySelector('#content a').click(); true");
        if (opened)
            QTRY_COMPARE(m_browser.opened.value(0), QUrl(link));
        // The page itself never leaves; a round trip through it proves it is still there.
        QCOMPARE(evaluate("document.getElementById('content').getAttribute('data-rendered')").toString(),
            "ticket");
        QCOMPARE(m_preview->property("webView").value<QObject *>()->property("url").toUrl(), page);
        // An address that must not open cannot be waited for, so this is checked last, after the
        // round trips above have given the click time to take effect.
        if (!opened)
            QVERIFY(m_browser.opened.isEmpty());
    }

    void thePageCannotNavigateAway_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("another file") << "location.href = 'file:///etc/hostname'";
        QTest::newRow("a remote page") << "location.href = 'https://127.0.0.1:9/'";
        QTest::newRow("a frame")
            << "document.body.appendChild(Object.assign(document.createElement('iframe'),"
               " { src: 'file:///etc/hostname' }))";
    }

    void thePageCannotNavigateAway()
    {
        QFETCH(QString, script);
        m_browser.opened.clear();
        const QUrl page = m_controller->pageURL();
        evaluate(script + "; true");
        // The page's own address passes with true as the second argument and is refused with
        // false, so the address alone does not decide. A different file is refused even with true.
        QVERIFY(m_controller->acceptNavigation(page, true, false));
        QVERIFY(!m_controller->acceptNavigation(page, false, false));
        QVERIFY(!m_controller->acceptNavigation(QUrl("file:///etc/hostname"), true, false));
        QCOMPARE(evaluate("document.getElementById('content').getAttribute('data-rendered')").toString(),
            "ticket");
        QCOMPARE(m_preview->property("webView").value<QObject *>()->property("url").toUrl(), page);
        // Chromium reports a script's change of location as a link navigation,
        // so a remote address may reach the browser; it never loads here.
        if (QTest::currentDataTag() != QByteArray("a remote page"))
            QVERIFY(m_browser.opened.isEmpty());
    }

    void messagesReachTheNativeSide()
    {
        // These signals are looked up by their text signature because they belong to a QML item,
        // which offers no C++ member to point to.
        QSignalSpy more(m_preview, SIGNAL(loadMoreComments()));
        QSignalSpy navigate(m_preview, SIGNAL(navigateTicket(int)));
        QSignalSpy images(m_preview, SIGNAL(imagesChosen(QVariant)));
        // Through the channel object itself, as the page's own script hands them over.
        evaluate("var b = window.orvoBridge.native;"
                 "b.loadComments('loadMore'); b.loadComments('more'); b.loadComments(1);"
                 "b.navigateTicket('down'); b.navigateTicket('sideways'); b.navigateTicket(['up']);"
                 "b.openImages({ selected: 'b.png', images: [{ source: 'a.png' }, { source: 'b.png', title: "
                 "'B' }] });"
                 "b.openImages({ selected: 'b.png', images: [{ source: 'b.png', title: 3 }] });"
                 "b.openImages('b.png'); true");
        QTRY_COMPARE(more.size(), 1);
        QTRY_COMPARE(navigate.size(), 1);
        // The word "down" arrives as a step of 1.
        QCOMPARE(navigate.first().first().toInt(), 1);
        QTRY_COMPARE(images.size(), 1);
        auto *selection = images.first().first().value<AttachmentSelection *>();
        QVERIFY(selection);
        // Images chosen in the page get negative ids made from their position: "b.png" is at
        // position 1, so its id is -(1 + 1) = -2.
        QCOMPARE(selection->id(), -2);
        QCOMPARE(selection->index(), 1);
        QCOMPARE(selection->title(), "B");
        // Nothing else of the process is reachable from the page: the rest are the
        // channel script's own helpers, and the channel refuses deleteLater on
        // an object it did not make.
        const QStringList exposed = evaluate("Object.keys(window.orvoBridge.native).filter(function (k) {"
                                             " return typeof window.orvoBridge.native[k] === 'function'; })")
                                        .toStringList();
        QVERIFY2(exposed.contains("loadComments") && exposed.contains("navigateTicket")
                && exposed.contains("openImages"),
            qPrintable(exposed.join(',')));
        for (QString name : exposed) {
            // The channel may list a method together with its parameter types, so the name is cut
            // at the first bracket before it is looked up.
            name = name.section(u'(', 0, 0);
            QVERIFY2(QStringList({ "loadComments", "navigateTicket", "openImages", "deleteLater",
                                     "unwrapQObject", "unwrapProperties", "propertyUpdate", "signalEmitted" })
                         .contains(name),
                qPrintable(exposed.join(u',')));
        }
        // And the page cannot take the bridge away.
        evaluate("window.orvoBridge.native.deleteLater(); window.orvoBridge.native.loadComments('loadMore'); "
                 "true");
        // The count can reach two only if the bridge outlived the page's deleteLater() call and
        // still delivered the message after it.
        QTRY_COMPARE(more.size(), 2);
    }

    void imagesComeFromTheStoreThroughTheScheme()
    {
        m_fetched.clear();
        const QByteArray inlinePNG = png(12, 8);
        const QString dataURL = "data:image/png;base64," + QString::fromLatin1(inlinePNG.toBase64());
        show(document(
            QStringLiteral(
                "![one](https://files.orvo.example/wide.png) ![two](https://files.orvo.example/wide.png)"
                " ![three](%1) ![four](https://files.orvo.example/missing.png)")
                .arg(dataURL),
            QJsonArray { QJsonObject { { "source", "/files/small.png" }, { "title", "small.png" } } }));
        // Maps the first 40 characters of each image's source to its natural width, or to -1 while
        // it is loading. The https addresses here are shorter than 40 and stay whole, while the
        // data URL is cut and has to be looked up by the same prefix. A failed image counts as
        // complete with width 0.
        const QString loaded
            = "(function () { var r = {};"
              " document.querySelectorAll('#content img[data-kanban-source]').forEach(function (i) {"
              "  r[i.getAttribute('data-kanban-source').slice(0, 40)] = i.complete ? i.naturalWidth : -1; });"
              " return JSON.stringify(r); })()";
        QTRY_VERIFY_WITH_TIMEOUT(!evaluate(loaded).toString().contains("-1"), 20000);
        const QJsonObject widths = QJsonDocument::fromJson(evaluate(loaded).toString().toUtf8()).object();
        // The 3200 pixel original arrives reduced to the handler's limit, while the 40 pixel one
        // below is not enlarged.
        QCOMPARE(
            widths.value("https://files.orvo.example/wide.png").toInt(), PreviewImageHandler::maximumPixels);
        QCOMPARE(widths.value("/files/small.png").toInt(), 40);
        QCOMPARE(widths.value(dataURL.left(40)).toInt(), 12);
        // The loader threw for this address, and the page sees that as an ordinary broken image.
        QCOMPARE(widths.value("https://files.orvo.example/missing.png").toInt(), 0);
        // One download per distinct image, none for the data URL.
        QCOMPARE(m_fetched.count("https://files.orvo.example/wide.png"), 1);
        QCOMPARE(m_fetched.count("/files/small.png"), 1);
        QVERIFY(!m_fetched.join(' ').contains("data:"));
        // The failed request has to be released as well, or the count would never return to zero.
        QTRY_COMPARE(m_controller->imageHandler()->requestsInFlight(), 0);
    }

    void aSchemeRequestWithoutASourceFails()
    {
        // The address uses the right scheme but its query has no source, so the handler has to
        // answer with an error and not leave the image waiting.
        const QString probe = "(function () { var img = new Image(); window.probeState = 'waiting';"
                              " img.onload = function () { window.probeState = 'loaded'; };"
                              " img.onerror = function () { window.probeState = 'failed'; };"
                              " img.src = 'kanban-image://preview/image?other=1'; return true; })()";
        // Inline handlers are refused by the page's policy: assign them from a script instead.
        evaluate(probe);
        QTRY_COMPARE(evaluate("window.probeState").toString(), "failed");
    }

    // An empty id list means the whole payload has to be refused; the index of -1 in those rows is
    // a filler that is not compared.
    void bridgePayloads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("index");
        QTest::newRow("second of two")
            << QByteArray(R"({"selected":"b","images":[{"source":"a"},{"source":"b"}]})")
            << QList<qint64> { -1, -2 } << qint64(1);
        // Ids keep the original position while the index counts only the entries that were kept:
        // "d" is fourth in the list, so its id is -4, but third among those with a source, so its
        // index is 2.
        QTest::newRow("third has no source") << QByteArray(
            R"({"selected":"d","images":[{"source":"a"},{"source":"b"},{"title":"c"},{"source":"d"}]})")
                                             << QList<qint64> { -1, -2, -4 } << qint64(2);
        QTest::newRow("empty source skipped")
            << QByteArray(R"({"selected":"b","images":[{"source":""},{"source":"b"}]})")
            << QList<qint64> { -2 } << qint64(0);
        // One value of the wrong type refuses the whole payload, unlike a missing or empty source,
        // which drops just that entry.
        QTest::newRow("number among the values")
            << QByteArray(R"({"selected":"a","images":[{"source":"a","title":1}]})") << QList<qint64> {}
            << qint64(-1);
        QTest::newRow("selected matches nothing")
            << QByteArray(R"({"selected":"z","images":[{"source":"a"}]})") << QList<qint64> {} << qint64(-1);
        QTest::newRow("selected not text")
            << QByteArray(R"({"selected":1,"images":[{"source":"a"}]})") << QList<qint64> {} << qint64(-1);
        QTest::newRow("images not a list")
            << QByteArray(R"({"selected":"a","images":{"source":"a"}})") << QList<qint64> {} << qint64(-1);
        QTest::newRow("entry not an object")
            << QByteArray(R"({"selected":"a","images":["a"]})") << QList<qint64> {} << qint64(-1);
    }

    void bridgePayloads()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, index);
        const auto choice = PreviewImageBridge::choice(QJsonDocument::fromJson(body).object());
        QCOMPARE(choice.has_value(), !ids.isEmpty());
        if (!choice)
            return;
        QList<qint64> got;
        for (const TicketAttachment &a : choice->attachments)
            got.append(a.id);
        QCOMPARE(got, ids);
        QCOMPARE(qint64(choice->index), index);
        // The chosen id has to be the one at the chosen index, so the two ways of naming the
        // selection agree.
        QCOMPARE(choice->id, ids.at(index));
    }
};

int main(int argc, char *argv[])
{
    // Qt WebEngine needs its setup done before the application object is created, so this call has
    // to stay first. The test object comes after the application and, as a later local, is
    // destroyed before it.
    OrvoKanbanApp::prepareWebEngine();
    QGuiApplication app(argc, argv);
    TestMarkdownPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_markdownpreview.moc"
