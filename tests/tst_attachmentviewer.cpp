/*
 * Tests the attachment viewer from opening to closing: loading, stepping, zooming, failure with
 * retry, and an index outside the list. A test calls open(), which builds a selection, loads a
 * small QML window holding the viewer and returns a Scene; the Scene then finds items by
 * objectName, reads their state and sends clicks and keys. The store and the selection belong to
 * the test class, and the viewer gets plain pointers to them, so the Scene has to go before
 * cleanup() resets them. Loading, opening and window activation finish later, so the tests poll
 * for them before they rely on them.
 */
#include "Await.h"
#include "Client/OrvoClient.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"
#include "Models/AttachmentSelection.h"
#include "Records/TicketAttachment.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonObject>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Pulls in the statically linked QML plugin; without it the import of OrvoKanban in open() would
// not resolve.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

// Matches the QML objectName, which has to be set in the QML; a QML id is not visible here.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return GuiTest::findItem(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

// Scene coordinates are what QTest::mouseClick() on the window expects. An item of 40 by 20 placed
// at (100, 50) gives (120, 60).
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A picture worth looking at in a screenshot: a gradient, a grid and a circle,
// so stretching, cropping and a lost aspect ratio all show.
QString drawnPictureURL(int width, int height)
{
    // A new QImage has undefined pixels; the gradient below covers the whole rectangle, so none of
    // them stays unset.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1f, 0x6f, 0xd0));
    gradient.setColorAt(1, QColor(0x9b, 0x4d, 0xca));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // A width of 1600 gives a step of 200 and lines at 0, 200 and so on up to 1400. The width must
    // be at least 8: below that the integer division gives 0 and the loop would not end.
    for (int x = 0; x < width; x += width / 8)
        painter.drawLine(x, 0, x, height);
    // The same rule for rows: the height must be at least 5. A height of 1000 gives lines at 0,
    // 200, 400, 600 and 800.
    for (int y = 0; y < height; y += height / 5)
        painter.drawLine(0, y, width, y);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 8));
    painter.setBrush(QColor(0xff, 0xb3, 0x40));
    // Half the shorter side, so the circle fits in both directions. For 1600 by 1000 it is 500
    // wide and is moved by (550, 250) to the middle.
    const int diameter = std::min(width, height) / 2;
    painter.drawEllipse(
        QRect(0, 0, diameter, diameter).translated((width - diameter) / 2, (height - diameter) / 2));
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    // The picture travels inside its own address, so showing it takes no request to the service.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A ticket detail window stand-in with the viewer in it, as the detail window
// holds it: the store and the selection handed in, then opened.
struct Scene {
    // Owns the window made from the QML, and with it the objects behind the raw pointers below.
    // They are valid for as long as this Scene lives.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The pointers stay null from the point where open() gave up, which is why the tests check
    // viewer first.
    QQuickWindow *window = nullptr;
    QObject *viewer = nullptr;
    // The object whose loading and error properties and imageChanged signal the tests watch.
    QObject *content = nullptr;

    // The viewer is held as a plain QObject, so the search for visible parts starts at the item in
    // its contentItem property.
    [[nodiscard]] QQuickItem *item(const QString &name) const
    {
        return findItem(qvariant_cast<QQuickItem *>(viewer->property("contentItem")), name);
    }
    // The item must exist, as the result of the search is used at once. Use shows() where it may
    // be absent.
    [[nodiscard]] QString text(const QString &name) const { return item(name)->property("text").toString(); }
    // A missing item counts as not shown. isVisible() also takes the parents into account, so an
    // item in a hidden group is not shown either.
    [[nodiscard]] bool shows(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Includes the parents too: a button in a disabled group reports false.
    [[nodiscard]] bool isEnabled(const QString &name) const { return item(name)->isEnabled(); }
    // Relative to the fitted size: 1.0 means the picture fits the area, not that one image pixel
    // covers one screen pixel.
    [[nodiscard]] qreal zoom() const { return viewer->property("zoom").toReal(); }
    // The implicit size is that of the decoded picture and does not change with the zoom. The
    // tests give their files different sizes, so it also tells which picture is loaded.
    [[nodiscard]] QSize pictureSize() const
    {
        QQuickItem *picture = item("picture");
        return QSize(int(picture->implicitWidth()), int(picture->implicitHeight()));
    }
    // Visibility alone would also hold for the picture shown before a step; the size makes sure it
    // is the expected one.
    [[nodiscard]] bool showsPicture(QSize size) const
    {
        return shows("pictureView") && pictureSize() == size;
    }

    // The click goes to the window and finds its target by position, as a real one does, so an
    // item covering the target would receive it instead.
    void click(const QString &name) const
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item(name)));
    }
    // Sent to the window, which hands it to whichever item has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(window, key, modifiers);
    }
    // Drags nothing: a click on the slider's far end, as a user would jump there.
    void clickZoomSliderEnd() const
    {
        // One pixel inside the right edge, since a point at the full width would lie outside the
        // slider. The tests expect a zoom of 4.0 from it.
        QQuickItem *slider = item("zoomSlider");
        QTest::mouseClick(window, Qt::LeftButton, {},
            slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2)).toPoint());
    }
    // QVERIFY returns from this function alone: a failed screenshot is recorded as a failure, but
    // the calling test runs on.
    void screenshot(const QString &name) const { QVERIFY(GuiTest::saveScreenshot(window, name)); }
};

} // namespace

// The image viewer as the user meets it: the real QML over a window, pictures
// from fake-orvo, driven with clicks and keys.
class TestAttachmentViewer : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    // Filled in initTestCase(). client() dereferences it, so it has to hold a value before init()
    // builds the first store.
    std::optional<SessionCredential> m_credential;
    // Made anew by init(). It has to outlive the window that uses it.
    std::unique_ptr<AttachmentImageStore> m_store;
    // Made by open(); the tests also read it directly to see where a step has led.
    std::unique_ptr<AttachmentSelection> m_selection;

    [[nodiscard]] OrvoClient client() const
    {
        return OrvoClient(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 20), *m_credential);
    }

    // Files of fake-orvo; a relative address is resolved against the service.
    static TicketAttachment image(const QString &name, int width, int height, qint64 id)
    {
        // The size goes into the query and the name into the path, so a fault can pick out one
        // file. image("only.png", 320, 200, 7) asks for /files/only.png?w=320&h=200.
        return TicketAttachment::inlineImage(
            QStringLiteral("/files/%1?w=%2&h=%3").arg(name).arg(width).arg(height), name, id);
    }

    // Counts the whole log, which init() has emptied, so the number covers the current test.
    [[nodiscard]] qsizetype fileRequests() { return m_service.log().size(); }

    // Returns with viewer or content still null if the QML did not load or lacks a named object.
    // On success the viewer has been told to open but may still be on its way.
    Scene open(QList<TicketAttachment> attachments, qint64 index)
    {
        // Read before the list is moved away on the next line. An index outside the list has no
        // attachment to take an id from and gets 0.
        const qint64 id = index >= 0 && index < attachments.size() ? attachments.at(index).id : 0;
        m_selection = std::make_unique<AttachmentSelection>(id, std::move(attachments), index);
        Scene scene;
        scene.engine = std::make_unique<QQmlApplicationEngine>();
        scene.engine->addImportPath("qrc:/");
        scene.engine->loadData("import QtQuick\nimport OrvoKanban\n"
                               "Window {\n"
                               "    width: 1000; height: 760; visible: true; title: \"Ticket\"\n"
                               "    AttachmentViewer { objectName: \"viewer\" }\n"
                               "}\n");
        // QML that fails to load leaves no root object.
        if (scene.engine->rootObjects().isEmpty())
            return scene;
        scene.window = qobject_cast<QQuickWindow *>(scene.engine->rootObjects().constFirst());
        if (!scene.window)
            return scene;
        scene.viewer = scene.window->findChild<QObject *>("viewer");
        scene.content = scene.window->findChild<QObject *>("content");
        if (!scene.viewer || !scene.content)
            return scene;
        // Both are set before open() is invoked, so the viewer has its data when it appears.
        // Ownership stays with the test class.
        QQmlProperty::write(scene.viewer, "store", QVariant::fromValue(m_store.get()));
        QQmlProperty::write(scene.viewer, "selection", QVariant::fromValue(m_selection.get()));
        // Activation is a request that the window system answers later; tests that depend on it
        // wait with qWaitForWindowActive().
        scene.window->requestActivate();
        // Called by name, as the viewer is known here as a QObject. Tests that need it fully open
        // poll the opened property.
        QMetaObject::invokeMethod(scene.viewer, "open");
        return scene;
    }

public:
    // Before the application object: the renderer that grabWindow() needs.
    static void initMain() { qputenv("QT_QUICK_BACKEND", "software"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first QML with controls is loaded; afterwards it
        // can't be changed.
        QQuickStyle::setStyle("Fusion");
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
        QVERIFY(m_credential);
    }

    // Runs before each test and each data row. The new store keeps what one test fetched from
    // serving the next: two tests use small.png with the same id.
    void init()
    {
        // A test that stopped halfway can leave its faults behind, so they are cleared here and
        // not at the end of the test.
        m_service.clearFaults();
        m_service.clearLog();
        m_store = std::make_unique<AttachmentImageStore>(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
    }

    // The Scene is a local of the test function, so the window is gone by now, even after a failed
    // check returned early.
    void cleanup()
    {
        m_selection.reset();
        m_store.reset();
    }

    void cleanupTestCase() { QVERIFY(GuiTest::flushRendererTextures()); }

    void singleImageCannotStep()
    {
        const Scene scene = open({ image("only.png", 320, 200, 7) }, 0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        QCOMPARE(scene.text("titleText"), "only.png");
        QCOMPARE(scene.text("positionLabel"), "1 / 1");
        QVERIFY(scene.shows("progressIndicator"));
        QTRY_VERIFY(scene.showsPicture(QSize(320, 200)));
        QVERIFY(!scene.shows("progressIndicator"));
        QVERIFY(!scene.isEnabled("previousButton"));
        QVERIFY(!scene.isEnabled("nextButton"));
        QCOMPARE(scene.text("zoomLabel"), "100%");
        // One download is enough for opening, decoding and showing.
        QCOMPARE(fileRequests(), 1);
    }

    void steppingWhileLoadingDiscardsTheOlderPicture()
    {
        // Holds back the answer for slow.png, which leaves time to step to the second file while
        // the first is still loading.
        m_service.addFault(QJsonObject { { "path", "/files/slow.png" }, { "delay", 2.0 } });
        // Kept in a variable because the store is asked for the same attachment again further
        // down.
        const TicketAttachment slow = image("slow.png", 40, 30, 1);
        const Scene scene = open({ slow, image("fast.png", 60, 20, 2) }, 0);
        QVERIFY(scene.viewer);
        QVERIFY(QTest::qWaitForWindowActive(scene.window));
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        // Made before the step, so it counts picture changes from both files. The signal is named
        // by string because content is known here as a plain QObject.
        QSignalSpy pictures(scene.content, SIGNAL(imageChanged()));
        // Waits until the slow request has reached the service; stepping earlier might mean that
        // it is not sent at all.
        QTRY_COMPARE(fileRequests(), 1);
        QVERIFY(scene.content->property("loading").toBool());
        // Moves the zoom away from its start value, so that the reset to 100% after the step can
        // be seen.
        scene.clickZoomSliderEnd();
        QCOMPARE(scene.text("zoomLabel"), "400%");

        scene.click("nextButton");
        QCOMPARE(scene.text("positionLabel"), "2 / 2");
        QCOMPARE(scene.text("titleText"), "fast.png");
        QCOMPARE(scene.zoom(), 1.0);
        QCOMPARE(scene.text("zoomLabel"), "100%");
        QTRY_VERIFY(scene.showsPicture(QSize(60, 20)));
        // The single change belongs to fast.png. The slow picture must not add a second one, which
        // is checked again below once its bytes are in.
        QCOMPARE(pictures.size(), 1);

        // Joining the slow download ends when the viewer's first load gets its bytes.
        QVERIFY(!Await::result(m_store->data(slow)).isEmpty());
        // Draws a frame after the late bytes have come in, before checking that the picture, the
        // count and the state still belong to fast.png.
        QVERIFY(!scene.window->grabWindow().isNull());
        QVERIFY(scene.showsPicture(QSize(60, 20)));
        QCOMPARE(pictures.size(), 1);
        QVERIFY(!scene.content->property("loading").toBool());
        QCOMPARE(scene.content->property("error").toString(), QString());
    }

    void smallPictureIsEnlargedToFitAndScrollsWhenZoomed()
    {
        const Scene scene = open({ image("small.png", 100, 50, 3) }, 0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.showsPicture(QSize(100, 50)));
        QQuickItem *view = scene.item("pictureView");
        QQuickItem *picture = scene.item("picture");

        // Fitted: as large as the area allows, the aspect ratio kept, nothing to scroll.
        QVERIFY(picture->width() > 100);
        // 100 by 50 gives a ratio of 2, which enlarging must keep.
        QCOMPARE(picture->width() / picture->height(), 2.0);
        QVERIFY(picture->width() <= view->width() + 0.5);
        QVERIFY(picture->height() <= view->height() + 0.5);
        // One of the two sides has to touch the view, otherwise the picture could be larger; the
        // other may leave a margin.
        QVERIFY(
            qAbs(picture->width() - view->width()) < 0.5 || qAbs(picture->height() - view->height()) < 0.5);
        QCOMPARE(view->property("contentWidth").toReal(), view->width());
        QCOMPARE(view->property("contentHeight").toReal(), view->height());
        // Maps the middle of the view into the picture's own coordinates. It lands on the
        // picture's middle only if the margins are equal on both sides.
        const QPointF centre = view->mapToItem(picture, QPointF(view->width() / 2, view->height() / 2));
        QVERIFY(qAbs(centre.x() - picture->width() / 2) < 1);
        QVERIFY(qAbs(centre.y() - picture->height() / 2) < 1);
        // The zoom multiplies this width, so it is the base for the check at 400% and the value to
        // return to after Fit.
        const qreal fitted = picture->width();

        scene.clickZoomSliderEnd();
        QCOMPARE(scene.zoom(), 4.0);
        QCOMPARE(scene.text("zoomLabel"), "400%");
        QCOMPARE(picture->width(), fitted * 4);
        const qreal contentWidth = view->property("contentWidth").toReal();
        const qreal contentHeight = view->property("contentHeight").toReal();
        // Once the picture is larger than the view, the scrollable area is the picture itself,
        // without margins.
        QCOMPARE(contentWidth, picture->width());
        QCOMPARE(contentHeight, picture->height());
        QVERIFY(contentWidth > view->width());
        QVERIFY(contentHeight > view->height());
        // Zoomed into the middle, where the user was looking.
        QVERIFY(qAbs(view->property("contentX").toReal() - (contentWidth - view->width()) / 2) < 1);
        // The centring offset is half of what overflows: a content 2000 high in a view 500 high
        // gives (2000 - 500) / 2 = 750.
        QVERIFY(qAbs(view->property("contentY").toReal() - (contentHeight - view->height()) / 2) < 1);
        scene.screenshot("attachment-viewer-zoomed");

        // It scrolls, here with the mouse wheel.
        const QPoint inside = centreOf(view);
        // An angle delta of -120 is one wheel notch towards the user, which scrolls down and so
        // raises contentY.
        QWheelEvent wheel(inside, scene.window->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        const qreal before = view->property("contentY").toReal();
        QGuiApplication::sendEvent(scene.window, &wheel);
        QTRY_VERIFY(view->property("contentY").toReal() > before);
        // Lets the scrolling come to rest, so that it does not move the content again after Fit
        // has set it back.
        QTRY_VERIFY(!view->property("moving").toBool());

        scene.click("fitButton");
        QCOMPARE(scene.zoom(), 1.0);
        QCOMPARE(scene.text("zoomLabel"), "100%");
        QCOMPARE(picture->width(), fitted);
        QCOMPARE(view->property("contentWidth").toReal(), view->width());
        QCOMPARE(view->property("contentY").toReal(), 0.0);
    }

    // The keys and the wheel a user tries first: + and − step the zoom, 0
    // fits, Ctrl with the wheel zooms; none goes past 400 % or below fitting.
    void keysAndCtrlWheelZoom()
    {
        const Scene scene = open({ image("small.png", 100, 50, 3) }, 0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.showsPicture(QSize(100, 50)));
        // A step multiplies the zoom by 1.25, so two steps give 1.25 * 1.25 = 1.5625.
        scene.key(Qt::Key_Plus);
        QCOMPARE(scene.zoom(), 1.25);
        QCOMPARE(scene.text("zoomLabel"), "125%");
        // On many keyboards plus shares its key with the equals sign, so Ctrl and that key must
        // zoom in as well.
        scene.key(Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(scene.zoom(), 1.5625);
        // Ten more steps from 1.5625 would pass 14, so the limit of 4.0 must hold.
        for (int i = 0; i < 10; ++i)
            scene.key(Qt::Key_Plus);
        QCOMPARE(scene.zoom(), 4.0);
        scene.key(Qt::Key_Minus);
        // 4.0 / 1.25 = 3.2: stepping down starts from the limit and not from the value the extra
        // key presses would have reached.
        QCOMPARE(scene.zoom(), 3.2);
        scene.key(Qt::Key_0);
        QCOMPARE(scene.zoom(), 1.0);
        // At 1.0 the picture already fits, so a further step down changes nothing.
        scene.key(Qt::Key_Minus);
        QCOMPARE(scene.zoom(), 1.0);

        QQuickItem *view = scene.item("pictureView");
        const QPoint inside = centreOf(view);
        // Builds the event by hand, as the modifiers decide whether the wheel zooms; 120 is one
        // notch away from the user.
        const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(inside, scene.window->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(scene.window, &event);
        };
        wheel(120, Qt::ControlModifier);
        QTRY_COMPARE(scene.zoom(), 1.25);
        wheel(-120, Qt::ControlModifier);
        QTRY_COMPARE(scene.zoom(), 1.0);
        // Without Ctrl the wheel leaves the zoom alone.
        wheel(120, Qt::NoModifier);
        QCOMPARE(scene.zoom(), 1.0);
    }

    void largePictureIsDecodedAtMostAt4096()
    {
        // fake-orvo draws no side above 4096: this one comes as a data address.
        const Scene scene
            = open({ TicketAttachment::inlineImage(drawnPictureURL(5000, 3000), "large.png", 4) }, 0);
        QVERIFY(scene.viewer);
        // Waits longer than the default five seconds, as 15 million pixels have to be decoded.
        QTRY_VERIFY_WITH_TIMEOUT(scene.shows("pictureView"), 20000);
        const QSize decoded = scene.pictureSize();
        QCOMPARE(decoded.width(), 4096);
        // 3000 * 4096 / 5000 = 2457.6, so both 2457 and 2458 pass, whichever way the decoder
        // rounds.
        QVERIFY(qAbs(decoded.height() - 4096.0 * 3 / 5) < 1);
        QQuickItem *view = scene.item("pictureView");
        QQuickItem *picture = scene.item("picture");
        // At 5:3 the picture is wider in shape than the view, so the width limits it and a margin
        // is left in height.
        QVERIFY(qAbs(picture->width() - view->width()) < 0.5);
        QVERIFY(picture->height() < view->height());
    }

    void failedImageOffersRetry()
    {
        // Without a times entry the fault stays in force until clearFaults(), so the first Retry
        // fails as well.
        const int fault = m_service.addFault(
            QJsonObject { { "path", "/files/flaky.png" }, { "drop", "before-headers" } });
        QVERIFY(fault > 0);
        const Scene scene = open({ image("flaky.png", 120, 90, 5) }, 0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.shows("errorLabel"));
        QCOMPARE(scene.text("errorLabel"),
            "Unable to load this image. Check your connection or refresh the ticket.");
        QVERIFY(scene.shows("retryButton"));
        QVERIFY(!scene.shows("progressIndicator"));
        QVERIFY(!scene.shows("pictureView"));
        scene.screenshot("attachment-viewer-failed");
        // A baseline for the comparison after Retry. How many requests one failed load makes is
        // left open.
        const qsizetype failedRequests = fileRequests();
        QVERIFY(failedRequests >= 1);

        // Still failing: the same text again, after another attempt.
        scene.clickZoomSliderEnd();
        scene.click("retryButton");
        // Checked without waiting: Retry has to bring back the progress indicator at once, before
        // the new answer comes.
        QVERIFY(scene.shows("progressIndicator"));
        QTRY_VERIFY(scene.shows("retryButton"));
        QVERIFY(fileRequests() > failedRequests);

        // The connection is back: Retry shows the picture at the zoom chosen before.
        m_service.clearFaults();
        scene.click("retryButton");
        QTRY_VERIFY(scene.showsPicture(QSize(120, 90)));
        QVERIFY(!scene.shows("errorLabel"));
        // Retry keeps the zoom, unlike stepping to another picture, which sets it back to 1.0.
        QCOMPARE(scene.zoom(), 4.0);
        QCOMPARE(scene.text("zoomLabel"), "400%");
    }

    void indexOutsideTheListShowsNothing_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("position");
        // The label shows the index plus one without forcing it into the range: 5 gives 6, and -3
        // gives -2.
        QTest::newRow("past the end") << qint64(5) << "6 / 2";
        QTest::newRow("negative") << qint64(-3) << "-2 / 2";
    }

    void indexOutsideTheListShowsNothing()
    {
        QFETCH(qint64, index);
        QFETCH(QString, position);
        const Scene scene = open({ image("a.png", 10, 10, 1), image("b.png", 10, 10, 2) }, index);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        QCOMPARE(scene.text("titleText"), "Image unavailable");
        QCOMPARE(scene.text("positionLabel"), position);
        QVERIFY(scene.shows("progressIndicator"));
        QVERIFY(scene.item("progressIndicator")->property("running").toBool());
        QVERIFY(!scene.shows("errorLabel"));
        // A load would be under way at once; none is.
        QVERIFY(!scene.content->property("loading").toBool());
        // Neither direction is offered, although counting up from -3 or down from 5 would lead
        // back into the list.
        QVERIFY(!scene.isEnabled("previousButton"));
        QVERIFY(!scene.isEnabled("nextButton"));
    }

    void arrowKeysStepAndEscapeCloses()
    {
        // The three widths differ, so the size of the picture shown tells which file it is.
        const Scene scene = open(
            { image("one.png", 30, 30, 11), image("two.png", 40, 30, 12), image("three.png", 50, 30, 13) },
            0);
        QVERIFY(scene.viewer);
        QVERIFY(QTest::qWaitForWindowActive(scene.window));
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        QTRY_VERIFY(scene.showsPicture(QSize(30, 30)));
        QVERIFY(!scene.isEnabled("previousButton"));
        QVERIFY(scene.isEnabled("nextButton"));
        // On the first picture Left does nothing; it does not wrap round to the last one.
        scene.key(Qt::Key_Left);
        QCOMPARE(m_selection->index(), 0);

        // The arrows step even when the zoom slider has the focus; the zoom starts over.
        scene.clickZoomSliderEnd();
        // Makes sure the slider really has the focus, otherwise the next key would not prove that
        // the arrows pass it by.
        QVERIFY(scene.item("zoomSlider")->hasActiveFocus());
        QCOMPARE(scene.zoom(), 4.0);
        scene.key(Qt::Key_Right);
        QCOMPARE(scene.text("positionLabel"), "2 / 3");
        QCOMPARE(scene.zoom(), 1.0);
        QCOMPARE(scene.text("titleText"), "two.png");
        QTRY_VERIFY(scene.showsPicture(QSize(40, 30)));
        QVERIFY(scene.isEnabled("previousButton"));

        // With a modifier, the arrows are not the viewer's.
        scene.key(Qt::Key_Right, Qt::ShiftModifier);
        scene.key(Qt::Key_Right, Qt::ControlModifier);
        scene.key(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(m_selection->index(), 1);

        scene.key(Qt::Key_Right);
        QCOMPARE(scene.text("positionLabel"), "3 / 3");
        QTRY_VERIFY(scene.showsPicture(QSize(50, 30)));
        QVERIFY(!scene.isEnabled("nextButton"));
        // Right on the last picture does not wrap round either.
        scene.key(Qt::Key_Right);
        QCOMPARE(m_selection->index(), 2);

        // Two steps without waiting for the picture in between; the position follows at once and
        // the picture is waited for below.
        scene.key(Qt::Key_Left);
        scene.key(Qt::Key_Left);
        QCOMPARE(scene.text("positionLabel"), "1 / 3");
        QCOMPARE(m_selection->id(), 11); // the rest of the selection stays
        QTRY_VERIFY(scene.showsPicture(QSize(30, 30)));

        // The spy has to exist before the key is sent, or the signal could be missed.
        QSignalSpy closed(scene.viewer, SIGNAL(closed()));
        scene.key(Qt::Key_Escape);
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!scene.viewer->property("visible").toBool());
    }

    // The picture is waited for first, so that closing is tested with nothing left to load.
    void closeButtonCloses()
    {
        const Scene scene = open({ image("close.png", 30, 30, 21) }, 0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        QTRY_VERIFY(scene.showsPicture(QSize(30, 30)));
        QSignalSpy closed(scene.viewer, SIGNAL(closed()));
        scene.click("closeButton");
        QTRY_COMPARE(closed.size(), 1);
    }

    void screenshotOfAPicture()
    {
        // The second file gives the viewer something to step to. That no request is counted below
        // also shows it has not been fetched ahead.
        const Scene scene
            = open({ TicketAttachment::inlineImage(drawnPictureURL(1600, 1000), "Release checklist.png", -1),
                       image("second.png", 20, 20, -2) },
                0);
        QVERIFY(scene.viewer);
        QTRY_VERIFY(scene.viewer->property("opened").toBool());
        QTRY_VERIFY(scene.showsPicture(QSize(1600, 1000)));
        QCOMPARE(fileRequests(), 0); // decoded from its address
        QCOMPARE(scene.text("positionLabel"), "1 / 2");
        scene.screenshot("attachment-viewer");
    }
};

// Runs initMain() before it creates the application object, as the choice of renderer needs.
QTEST_MAIN(TestAttachmentViewer)
#include "tst_attachmentviewer.moc"
