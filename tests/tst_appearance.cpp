#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BacklogDirectory.h"
#include "Models/BoardModel.h"
#include "Preview/PageColourScheme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlExtensionPlugin>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::dialogTitled;
using GuiTest::findItem;
using GuiTest::imagesLoaded;
using GuiTest::itemWithText;
using GuiTest::otherWindow;
using GuiTest::popupItemOf;

namespace {

// A dark system palette, as a desktop in dark mode hands it to the application.
QPalette darkPalette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const char *colour) { p.setColor(role, QColor(colour)); };
    set(QPalette::Window, "#2b2b2e");
    set(QPalette::WindowText, "#f2f2f2");
    set(QPalette::Base, "#1f1f22");
    set(QPalette::AlternateBase, "#28282b");
    set(QPalette::Text, "#f2f2f2");
    set(QPalette::PlaceholderText, "#8e8e93");
    set(QPalette::Button, "#3a3a3d");
    set(QPalette::ButtonText, "#f2f2f2");
    set(QPalette::BrightText, "#ffffff");
    set(QPalette::Highlight, "#2f7fe0");
    set(QPalette::HighlightedText, "#ffffff");
    set(QPalette::Light, "#4a4a4e");
    set(QPalette::Midlight, "#404044");
    set(QPalette::Mid, "#2a2a2d");
    set(QPalette::Dark, "#1a1a1c");
    set(QPalette::Shadow, "#000000");
    set(QPalette::ToolTipBase, "#3a3a3d");
    set(QPalette::ToolTipText, "#f2f2f2");
    for (QPalette::ColorRole role : { QPalette::ButtonText, QPalette::WindowText, QPalette::Text })
        p.setColor(QPalette::Disabled, role, QColor("#7c7c80"));
    return p;
}

double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the text stands out where it is drawn: the commonest colour of its
// box is the background, the pixel furthest from it the ink.
double inkContrast(const QImage &image, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

bool isText(QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit");
}

bool isShownEnabled(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() < 0.5 || !up->isEnabled())
            return false;
    }
    return true;
}

// Where an item is seen: its box cut by every clipping ancestor and the window.
QRectF seenRect(QQuickItem *item, QQuickWindow *window)
{
    // The item's own box: a text's bounding rectangle leaves out its padding.
    QRectF seen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            seen &= up->mapRectToScene(up->boundingRect());
    }
    return seen & QRectF(QPointF(0, 0), window->size());
}

// Every text shown under root that its surroundings swallow, one line each.
QStringList illegibleTexts(QQuickWindow *window, QQuickItem *root, const QImage &shot)
{
    QStringList faults;
    const qreal ratio = qreal(shot.width()) / window->width();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->inherits("QQuickWebEngineView"))
            return;
        if (isText(item) && isShownEnabled(item) && !item->property("text").toString().trimmed().isEmpty()) {
            const QRectF seen = seenRect(item, window);
            const QRect box
                = QRectF(seen.topLeft() * ratio, seen.size() * ratio).toAlignedRect() & shot.rect();
            if (box.width() > 2 && box.height() > 2) {
                const double c = inkContrast(shot, box);
                // The large-text threshold: glyph edges are blended, their cores are not.
                if (c < 3.0)
                    faults.append(QStringLiteral("\"%1\" contrast %2 at %3,%4 %5x%6")
                                      .arg(item->property("text").toString())
                                      .arg(c)
                                      .arg(box.x())
                                      .arg(box.y())
                                      .arg(box.width())
                                      .arg(box.height()));
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return faults;
}

// The palette the desktop hands out from the start, as CTest asks for it.
bool dark()
{
    return qEnvironmentVariable("KANBAN_TEST_PALETTE") == QLatin1String("dark");
}

QString scaleName(QQuickWindow *window)
{
    return QString::number(window->devicePixelRatio()) + "x";
}

} // namespace

// The windows at the display's scale and in the desktop's light or dark
// palette, saved for a person to look at and checked for text that cannot
// be read. CTest runs it at scale factors 1, 1.5 and 2, in both palettes.
class TestAppearance : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    FakeOrvo m_service;
    std::unique_ptr<OrvoKanbanApp> m_app;
    QQuickWindow *m_window = nullptr;
    BrowserStandIn m_browser;

    [[nodiscard]] QImage shoot(QQuickWindow *window, const QString &name)
    {
        if (!QTest::qWaitFor([&] { return imagesLoaded(window->contentItem()); }))
            return {};
        // Delegates still being made between frames are items already, but not drawn yet.
        if (!QTest::qWaitFor([&] { return window->incubationController()->incubatingObjectCount() == 0; }))
            return {};
        // Until two frames in a row are the same: a scroll or a popup's
        // entrance has come to rest, so the items are where the picture shows them.
        QImage image = window->grabWindow();
        const bool still = QTest::qWaitFor([&] {
            QImage next = window->grabWindow();
            const bool same = next == image;
            image = std::move(next);
            return same;
        });
        if (!still)
            return {};
        if (!GuiTest::saveScreenshot(window, name + "-" + scaleName(window)))
            return {};
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window = GuiTest::startSignedIn(m_home, m_service, m_app);
        QVERIFY(m_window);
        Await::result(m_app->bootstrap());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QTRY_VERIFY(!m_app->model().loading());
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
    }

    void cleanupTestCase()
    {
        m_app.reset();
        QVERIFY(GuiTest::flushRendererTextures());
    }

    void windowsAreLegible_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : { "board", "connection", "backlogs", "shortcuts", "detail" })
            QTest::newRow(view) << QString::fromLatin1(view);
    }

    void windowsAreLegible()
    {
        QFETCH(QString, view);
        const QString name = "scaled-" + view + (dark() ? "-dark" : "");
        if (view == "board")
            checkBoard(name);
        else if (view == "detail")
            checkDetail(name);
        else
            checkDialog(view, name);
    }

    // The keyboard focus shows on the blue bars and in the backlog list: a ring
    // that stands out at least 3:1 from what was drawn there before, all round
    // the control.
    void focusRingsStandOut_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shot");
        for (const char *name : { "Backlogs", "Keyboard shortcuts", "Refresh", "Connection" })
            QTest::newRow(name) << QString::fromLatin1(name) << QString();
        QTest::newRow("Auto reload") << "Auto reload"
                                     << "focus-top-bar";
        QTest::newRow("Hide done") << "Hide done" << QString();
        QTest::newRow("My tickets") << "My tickets"
                                    << "focus-header";
        QTest::newRow("Assignee") << "Assignee" << QString();
        QTest::newRow("Search") << "Search by ticket ID, key or title" << QString();
        QTest::newRow("backlog row") << "Backlogs list"
                                     << "focus-picker";
    }

    void focusRingsStandOut()
    {
        QFETCH(QString, control);
        QFETCH(QString, shot);
        const QString suffix = (dark() ? "-dark" : "");
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        GuiTest::focusBoard(m_window);
        QTRY_VERIFY(!m_app->model().loading());
        QQuickItem *ringed = nullptr;
        QImage before;
        QObject *dialog = nullptr;
        if (control == "Backlogs list") {
            QQuickItem *opener = findItem(m_window->contentItem(), [](QQuickItem *item) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
                return item->isVisible() && item->inherits("QQuickAbstractButton") && a
                    && a->text(QAccessible::Name) == QLatin1String("Backlogs");
            });
            QVERIFY(opener);
            QMetaObject::invokeMethod(opener, "clicked");
            QTRY_VERIFY((dialog = dialogTitled(m_window, "Backlogs")) && dialog->property("opened").toBool());
            QQuickItem *list = dialog->findChild<QQuickItem *>(QStringLiteral("backlogList"));
            QVERIFY(list);
            QTRY_VERIFY(list->property("count").toInt() > 3);
            QTRY_VERIFY(!m_app->model().backlogDirectory()->loading());
            before = shoot(m_window, "focus-picker-before" + suffix);
            QTest::keyClick(m_window, Qt::Key_Tab);
            QVERIFY(list->hasActiveFocus());
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
            QVERIFY(row);
            ringed = findItem(
                row, [](QQuickItem *item) { return item->objectName() == QLatin1String("selectButton"); });
        } else {
            before = shoot(m_window, "focus-none" + suffix);
            // Tab from the board, round to the control.
            for (int i = 0; i < 30; ++i) {
                QTest::keyClick(m_window, Qt::Key_Tab);
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(m_window->activeFocusItem());
                if (a && a->text(QAccessible::Name) == control) {
                    ringed = m_window->activeFocusItem();
                    break;
                }
            }
        }
        QVERIFY2(ringed, qPrintable(control));
        const QImage after = shoot(m_window, (shot.isEmpty() ? "focus-control" : shot) + suffix);
        QVERIFY(!before.isNull() && !after.isNull());
        const double coverage = ringCoverage(ringed, before, after);
        if (dialog) {
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        GuiTest::focusBoard(m_window);
        // The ring goes all round: as long as the control's outline, at least.
        QVERIFY2(coverage >= 0.9,
            qPrintable(QStringLiteral("%1: ring of %2 of the outline at 3:1").arg(control).arg(coverage)));
    }

private:
    // How much of one device pixel's line all round the item the pixels that
    // changed at 3:1 or more make, from just inside its edge to just outside.
    double ringCoverage(QQuickItem *item, const QImage &before, const QImage &after)
    {
        const qreal ratio = m_window->devicePixelRatio();
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect outer
            = QRectF(box.topLeft() * ratio, box.size() * ratio)
                  .toAlignedRect()
                  .adjusted(-qRound(6 * ratio), -qRound(6 * ratio), qRound(6 * ratio), qRound(6 * ratio))
            & after.rect();
        const QRect inner
            = QRectF(box.topLeft() * ratio, box.size() * ratio)
                  .toAlignedRect()
                  .adjusted(qRound(3 * ratio), qRound(3 * ratio), -qRound(3 * ratio), -qRound(3 * ratio));
        int standing = 0;
        for (int y = outer.top(); y <= outer.bottom(); ++y) {
            for (int x = outer.left(); x <= outer.right(); ++x) {
                if (inner.contains(x, y))
                    continue;
                if (contrast(before.pixel(x, y) | 0xff000000, after.pixel(x, y) | 0xff000000) >= 3.0)
                    ++standing;
            }
        }
        const double outline = 2.0 * (box.width() + box.height()) * ratio;
        return standing / outline;
    }

    void checkBoard(const QString &name)
    {
        GuiTest::focusBoard(m_window);
        if (!m_app->model().highlightedTicketID())
            QTest::keyClick(m_window, Qt::Key_Right);
        QImage shot;
        QStringList faults;
        // A picture taken while the cards still settled (a busy machine draws
        // late) shows them elsewhere than the items are: measured again then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            shot = shoot(m_window, name);
            QVERIFY(!shot.isNull());
            faults = illegibleTexts(m_window, m_window->contentItem(), shot);
            if (faults.isEmpty() && m_window->grabWindow() == shot)
                break;
        }
        // Every device pixel drawn, not an upscaled picture of a smaller one.
        QCOMPARE(shot.size(), m_window->size() * m_window->devicePixelRatio());
        QCOMPARE(m_window->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void checkDialog(const QString &view, const QString &name)
    {
        static const QHash<QString, std::pair<QString, QString>> dialogs {
            { "connection", { "Connection", "Orvo Connection" } },
            { "backlogs", { "Backlogs", "Backlogs" } },
            { "shortcuts", { "Keyboard shortcuts", "Keyboard shortcuts" } },
        };
        const auto [opener, title] = dialogs.value(view);
        QQuickItem *button = findItem(m_window->contentItem(), [&](QQuickItem *item) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
            return item->isVisible() && item->inherits("QQuickAbstractButton") && a
                && a->text(QAccessible::Name) == opener;
        });
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QObject *dialog = dialogTitled(m_window, title);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The backlog list is measured with its rows in it.
        if (view == "backlogs")
            QTRY_VERIFY(findItem(popupItemOf(dialog), [](QQuickItem *item) {
                return item->isVisible() && item->property("text").toString() == QLatin1String("Mobile App");
            }));
        const QImage shot = shoot(m_window, name);
        const QStringList faults = shot.isNull() ? QStringList { "no screenshot" }
                                                 : illegibleTexts(m_window, popupItemOf(dialog), shot);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void checkDetail(const QString &name)
    {
        GuiTest::focusBoard(m_window);
        if (!m_app->model().highlightedTicketID())
            QTest::keyClick(m_window, Qt::Key_Right);
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickWindow *detail = nullptr;
        QTRY_VERIFY((detail = otherWindow(m_window)));
        QTRY_VERIFY(itemWithText(detail, "Up to date"));
        QQuickItem *preview = findItem(
            detail->contentItem(), [](QQuickItem *item) { return item->inherits("QQuickWebEngineView"); });
        QVERIFY(preview);
        QTRY_VERIFY(!preview->property("loading").toBool());
        // The description is in the page.
        auto *page = detail->findChild<QQuickItem *>(QStringLiteral("preview"));
        QVERIFY(page);
        QTRY_VERIFY(GuiTest::evaluateInPage(page, "document.body.innerText.length").toInt() > 40);
        // The page takes the palette's side: its own dark colours in a dark one.
        QCOMPARE(GuiTest::evaluateInPage(page, "matchMedia('(prefers-color-scheme: dark)').matches").toBool(),
            dark());
        const QImage shot = shoot(detail, name);
        QStringList faults = shot.isNull() ? QStringList { "no screenshot" }
                                           : illegibleTexts(detail, detail->contentItem(), shot);
        if (!shot.isNull() && shot.size() != detail->size() * detail->devicePixelRatio())
            faults.append("drawn at another scale");
        detail->close();
        QTRY_VERIFY(!otherWindow(m_window));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

int main(int argc, char *argv[])
{
    OrvoKanbanApp::prepareWebEngine();
    QGuiApplication app(argc, argv);
    if (dark())
        QGuiApplication::setPalette(darkPalette());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // As the application's start does, once the palette is known.
    PageColourScheme::followPalette();
    TestAppearance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appearance.moc"
