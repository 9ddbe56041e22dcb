#include "App/OrvoKanbanApp.h"
#include "App/PageColourScheme.h"
#include "App/Theme.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BacklogDirectory.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPalette>
#include <QQmlExtensionPlugin>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <cstdio>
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

// The palette the desktop hands out from the start, as CTest asks for it:
// "dark" is one the application is given, "desktop-dark" the one a platform
// theme (GTK's, with a dark GTK theme) delivers.
QString paletteName()
{
    return qEnvironmentVariable("KANBAN_TEST_PALETTE", QStringLiteral("light"));
}

bool dark()
{
    return paletteName() != QLatin1String("light");
}

QString suffix()
{
    return dark() ? "-" + paletteName() : QString();
}

// Every control shown under root that is drawn light in a dark palette: its
// commonest colour has a luminance of more than 0.4 (the dark palettes' own
// surfaces are below 0.1, their highlight below 0.25). The board's cards and
// columns keep their own fixed colours and are not looked at.
QStringList lightSurfaces(
    QQuickWindow *window, QQuickItem *root, const QImage &shot, bool darkPalette = dark())
{
    QStringList faults;
    if (!darkPalette)
        return faults;
    const qreal ratio = qreal(shot.width()) / window->width();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        const QString type = QString::fromLatin1(item->metaObject()->className());
        if (item->inherits("QQuickWebEngineView") || type.startsWith(QLatin1String("KanbanBoard")))
            return;
        const bool surface = item->inherits("QQuickControl") || item->inherits("QQuickTextField")
            || item->inherits("QQuickPopupItem");
        if (surface && isShownEnabled(item) && item->width() > 8 && item->height() > 8) {
            const QRectF seen = seenRect(item, window);
            const QRect box
                = QRectF(seen.topLeft() * ratio, seen.size() * ratio).toAlignedRect() & shot.rect();
            if (box.width() > 2 && box.height() > 2) {
                QHash<QRgb, int> counts;
                for (int y = box.top(); y <= box.bottom(); ++y) {
                    for (int x = box.left(); x <= box.right(); ++x)
                        ++counts[shot.pixel(x, y) | 0xff000000];
                }
                const auto most = std::max_element(counts.cbegin(), counts.cend());
                const QRgb fill = most.key();
                if (luminance(fill) > 0.4) {
                    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
                    faults.append(
                        QStringLiteral("%1 \"%2\" drawn light (%3) at %4,%5")
                            .arg(type, a ? a->text(QAccessible::Name) : QString(), QColor(fill).name())
                            .arg(box.x())
                            .arg(box.y()));
                }
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return faults;
}

QString scaleName(QQuickWindow *window)
{
    return QString::number(window->devicePixelRatio()) + "x";
}

} // namespace

// The windows at the display's scale and in the desktop's light or dark
// palette, saved for a person to look at and checked for text that cannot
// be read. CTest runs it at scale factors 1, 1.5 and 2, in both palettes.
class TestAppearance : public QObject, public SignedInWindow {
    Q_OBJECT

    // A busy indicator never comes to rest: `settled` false takes the picture
    // once the window has drawn what it holds.
    [[nodiscard]] QImage shoot(QQuickWindow *window, const QString &name, bool settled = true)
    {
        if (!QTest::qWaitFor([&] { return imagesLoaded(window->contentItem()); }))
            return {};
        // Delegates still being made between frames are items already, but not drawn yet.
        if (!QTest::qWaitFor([&] { return window->incubationController()->incubatingObjectCount() == 0; }))
            return {};
        // A window that has not drawn its first frame yet grabs as one colour:
        // under load a window just opened is still there when its items are.
        QImage image;
        const auto drawn = [&] {
            image = window->grabWindow();
            const QRgb first = image.isNull() ? 0 : image.pixel(0, 0);
            for (int y = 0; y < image.height(); y += 7) {
                for (int x = 0; x < image.width(); x += 7) {
                    if (image.pixel(x, y) != first)
                        return true;
                }
            }
            return false;
        };
        if (!QTest::qWaitFor(drawn))
            return {};
        // Until two frames in a row are the same: a scroll or a popup's
        // entrance has come to rest, so the items are where the picture shows them.
        const bool still = !settled || QTest::qWaitFor([&] {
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

public:
    // The desktop's palette, as the application's start meets it.
    static bool initApplication()
    {
        if (paletteName() == QLatin1String("dark"))
            QGuiApplication::setPalette(darkPalette());
        // The platform theme's palette is the desktop's: without it this run measures nothing new.
        if (paletteName() == QLatin1String("desktop-dark") && !Theme::isDark(QGuiApplication::palette())) {
            std::fputs("the platform theme delivered no dark palette\n", stderr);
            return false;
        }
        // As the application's start does, once the palette is known.
        PageColourScheme::followPalette();
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        QVERIFY(activateWindow());
    }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    void windowsAreLegible_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : { "board", "banner", "menus", "connection", "backlogs", "shortcuts", "about",
                 "updates", "detail", "detail-loading", "detail-offline" })
            QTest::newRow(view) << QString::fromLatin1(view);
    }

    void windowsAreLegible()
    {
        QFETCH(QString, view);
        const QString name = "scaled-" + view + suffix();
        if (view == "board")
            checkBoard(name);
        else if (view == "banner")
            checkBanner(name);
        else if (view == "menus")
            checkMenus(name);
        else if (view == "detail")
            checkDetail(name);
        else if (view == "detail-loading")
            checkDetailLoading(name);
        else if (view == "detail-offline")
            checkDetailOffline(name);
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
        const QString suffix = ::suffix();
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        GuiTest::focusBoard(m_window);
        QTRY_VERIFY(!m_app->boardSource().loading());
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
            QTRY_VERIFY(!m_app->boardSource().backlogDirectory()->loading());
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

    // The cover of a manual reload reads as a box of its own over whatever
    // lies behind it, cards or the board's blue, and holds its indicator and
    // text whole, in the middle of the board.
    void theLoadingCoverStandsOut()
    {
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(!model.loading());
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 2.0 }, { "times", 1 } });
        QCoro::Task<> reload = model.refresh(false);
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = GuiTest::itemWithText(m_window, "Loading board…")));
        QQuickItem *cover = text->parentItem();
        while (cover && !(cover->inherits("QQuickRectangle") && cover->property("radius").toReal() > 0))
            cover = cover->parentItem();
        QVERIFY(cover);
        const QImage image = shoot(m_window, "loading-cover" + suffix(), false);
        QVERIFY(!image.isNull());
        const qreal ratio = image.devicePixelRatio();
        const auto pixels = [&](QQuickItem *item, qreal width) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, width, item->height()));
            return QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect();
        };
        const QRect box = pixels(cover, cover->width());
        const QRect words = pixels(text, text->property("contentWidth").toReal());
        QVERIFY2(box.adjusted(int(8 * ratio), 0, int(-8 * ratio), 0).contains(words),
            qPrintable(QStringLiteral("text %1..%2, cover %3..%4")
                           .arg(words.left())
                           .arg(words.right())
                           .arg(box.left())
                           .arg(box.right())));
        QQuickItem *body = cover->parentItem();
        QVERIFY(qAbs(pixels(body, body->width()).center().x() - box.center().x()) <= ratio);

        // Round the outline, clear of the rounded corners: some pixel of the
        // cover's edge stands out 3:1 from the pixel just outside it.
        const int corner = int(16 * ratio);
        const int out = int(std::ceil(3 * ratio));
        int samples = 0;
        int weak = 0;
        const auto sample = [&](QPoint edge, QPoint inward) {
            const QRgb outside = image.pixel(edge - inward * out) | 0xff000000;
            double best = 1;
            for (int d = 0; d <= out; ++d)
                best = std::max(best, contrast(outside, image.pixel(edge + inward * d) | 0xff000000));
            ++samples;
            weak += best < 3.0 ? 1 : 0;
        };
        for (int x = box.left() + corner; x < box.right() - corner; x += 2) {
            sample(QPoint(x, box.top()), QPoint(0, 1));
            sample(QPoint(x, box.bottom()), QPoint(0, -1));
        }
        for (int y = box.top() + corner; y < box.bottom() - corner; y += 2) {
            sample(QPoint(box.left(), y), QPoint(1, 0));
            sample(QPoint(box.right(), y), QPoint(-1, 0));
        }
        QVERIFY(samples > 0);
        QVERIFY2(weak <= samples / 20,
            qPrintable(QStringLiteral("%1 of %2 places of the outline blend in").arg(weak).arg(samples)));
        Await::result(std::move(reload));
        QTRY_VERIFY(!GuiTest::itemWithText(m_window, "Loading board…"));
    }

    // The desktop turns dark while the app runs: the menus, the dialogs and
    // their controls, and the ticket window follow at once.
    void followsTheDesktopWhenItChanges()
    {
        if (dark())
            QSKIP("starts dark already");
        QGuiApplication::setPalette(darkPalette());
        const auto restore = qScopeGuard([] { QGuiApplication::setPalette(QPalette()); });
        GuiTest::focusBoard(m_window);
        QQuickItem *button = findItem(m_window->contentItem(), [&](QQuickItem *item) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
            return item->isVisible() && item->inherits("QQuickAbstractButton") && a
                && a->text(QAccessible::Name) == QLatin1String("Connection");
        });
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QObject *dialog = nullptr;
        QTRY_VERIFY(
            (dialog = dialogTitled(m_window, "Orvo Connection")) && dialog->property("opened").toBool());
        const QImage shot = shoot(m_window, "switched-connection-dark");
        QStringList faults = shot.isNull() ? QStringList { "no screenshot" }
                                           : illegibleTexts(m_window, popupItemOf(dialog), shot)
                + lightSurfaces(m_window, popupItemOf(dialog), shot, true);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QQuickWindow *detail = openDetail(backlogTicket(0));
        QVERIFY(detail);
        QTRY_VERIFY(itemWithText(detail, "Up to date"));
        const QImage page = shoot(detail, "switched-detail-dark");
        faults += page.isNull() ? QStringList { "no screenshot" }
                                : illegibleTexts(detail, detail->contentItem(), page)
                + lightSurfaces(detail, detail->contentItem(), page, true);
        closeDetail(detail);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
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
        if (!m_app->boardHighlight().highlightedTicketID())
            QTest::keyClick(m_window, Qt::Key_Right);
        QImage shot;
        QStringList faults;
        // A picture taken while the cards still settled (a busy machine draws
        // late) shows them elsewhere than the items are: measured again then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            shot = shoot(m_window, name);
            QVERIFY(!shot.isNull());
            faults = illegibleTexts(m_window, m_window->contentItem(), shot)
                + lightSurfaces(m_window, m_window->contentItem(), shot);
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
            { "about", { "Help/About Orvo Kanban", "About Orvo Kanban" } },
            { "updates", { "Help/Check for Updates…", "Check for Updates" } },
        };
        const auto [opener, title] = dialogs.value(view);
        if (opener.contains('/')) {
            chooseFromMenu(opener.section('/', 0, 0), opener.section('/', 1));
        } else {
            QQuickItem *button = findItem(m_window->contentItem(), [&](QQuickItem *item) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
                return item->isVisible() && item->inherits("QQuickAbstractButton") && a
                    && a->text(QAccessible::Name) == opener;
            });
            QVERIFY(button);
            QMetaObject::invokeMethod(button, "clicked");
        }
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = dialogTitled(m_window, title)));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The backlog list is measured with its rows in it.
        if (view == "backlogs")
            QTRY_VERIFY(findItem(popupItemOf(dialog), [](QQuickItem *item) {
                return item->isVisible() && item->property("text").toString() == QLatin1String("Mobile App");
            }));
        const QImage shot = shoot(m_window, name);
        const QStringList faults = shot.isNull() ? QStringList { "no screenshot" }
                                                 : illegibleTexts(m_window, popupItemOf(dialog), shot)
                + lightSurfaces(m_window, popupItemOf(dialog), shot);
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The error banner reads as a warning over the board's blue: an orange
    // tint (more red than blue) with its text at 4.5:1.
    void checkBanner(const QString &name)
    {
        m_app->boardSource().setError(
            QStringLiteral("Could not reach the Orvo service. Check your connection."));
        const auto clear = qScopeGuard([this] { m_app->boardSource().setError(QString()); });
        QQuickItem *banner = m_window->findChild<QQuickItem *>(QStringLiteral("errorBanner"));
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        GuiTest::focusBoard(m_window);
        const QImage shot = shoot(m_window, name);
        QVERIFY(!shot.isNull());
        QQuickItem *text
            = findItem(banner, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
        QVERIFY(text);
        const qreal ratio = qreal(shot.width()) / m_window->width();
        const QRectF seen = seenRect(text, m_window);
        const QRect box = QRectF(seen.topLeft() * ratio, seen.size() * ratio).toAlignedRect() & shot.rect();
        const double c = inkContrast(shot, box);
        QVERIFY2(c >= 4.5, qPrintable(QStringLiteral("banner text at %1:1").arg(c)));
        const QPointF corner = banner->mapToScene(QPointF(banner->width() - 4, 4)) * ratio;
        const QColor fill = shot.pixelColor(corner.toPoint());
        QVERIFY2(fill.red() > fill.blue(), qPrintable(fill.name()));
    }

    // Clicks, as a user does, the menu bar's menu and then its item.
    void chooseFromMenu(const QString &menu, const QString &item)
    {
        const auto plain = [](QString text) { return text.remove('&'); };
        const auto find = [&](const char *type, const QString &text) {
            return findItem(m_window->contentItem(), [&](QQuickItem *candidate) {
                return candidate->isVisible() && candidate->inherits(type)
                    && plain(candidate->property("text").toString()) == text;
            });
        };
        // The pointer travels to what it clicks, so hover follows it as on a desktop.
        const auto click = [&](QQuickItem *target) {
            const QPoint centre
                = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            QTest::mouseMove(m_window, centre);
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
        };
        QQuickItem *entry = nullptr;
        // A menu bar that last closed its menu on Esc may take the first click as a close.
        for (int attempt = 0; attempt < 2 && !entry; ++attempt) {
            QQuickItem *title = find("QQuickMenuBarItem", menu);
            QVERIFY(title);
            click(title);
            (void)QTest::qWaitFor([&] { return (entry = find("QQuickMenuItem", item)) != nullptr; }, 2000);
        }
        QVERIFY2(entry, qPrintable(menu + " has no " + item));
        click(entry);
    }

    void checkMenus(const QString &name)
    {
        GuiTest::focusBoard(m_window);
        QQuickItem *title = findItem(m_window->contentItem(), [](QQuickItem *candidate) {
            return candidate->isVisible() && candidate->inherits("QQuickMenuBarItem")
                && candidate->property("text").toString() == QLatin1String("&File");
        });
        QVERIFY(title);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
        QQuickItem *refresh = nullptr;
        QTRY_VERIFY((refresh = itemWithText(m_window, "&Refresh Board")));
        // The popup is the item under the overlay that holds the menu's items.
        QQuickItem *popup = refresh;
        while (popup->parentItem() && !popup->parentItem()->inherits("QQuickOverlay"))
            popup = popup->parentItem();
        const QImage shot = shoot(m_window, name);
        const QStringList faults = shot.isNull()
            ? QStringList { "no screenshot" }
            : illegibleTexts(m_window, popup, shot) + lightSurfaces(m_window, popup, shot);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        // The pointer leaves the menu bar: its title goes dark again, as on a desktop.
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        QTRY_VERIFY(!title->property("highlighted").toBool());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The detail window of the board's ticket, opened from the board as the user does.
    QQuickWindow *openDetail(qint64 ticketID)
    {
        GuiTest::focusBoard(m_window);
        m_app->boardHighlight().setHighlightedTicketAndColumn(ticketID);
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickWindow *detail = nullptr;
        if (!QTest::qWaitFor([&] { return (detail = otherWindow(m_window)) != nullptr; }))
            return nullptr;
        return detail;
    }

    [[nodiscard]] qint64 backlogTicket(int index) const
    {
        return m_app->boardContent().ticketsByStatus().value("backlog").value(index).id;
    }

    [[nodiscard]] QStringList measureDetail(QQuickWindow *detail, const QString &name, bool settled = true)
    {
        const QImage shot = shoot(detail, name, settled);
        QStringList faults = shot.isNull() ? QStringList { "no screenshot" }
                                           : illegibleTexts(detail, detail->contentItem(), shot)
                + lightSurfaces(detail, detail->contentItem(), shot);
        if (!shot.isNull() && shot.size() != detail->size() * detail->devicePixelRatio())
            faults.append("drawn at another scale");
        return faults;
    }

    void closeDetail(QQuickWindow *detail)
    {
        detail->close();
        QTRY_VERIFY(!otherWindow(m_window));
    }

    void checkDetail(const QString &name)
    {
        QQuickWindow *detail = openDetail(backlogTicket(0));
        QVERIFY(detail);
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
        // Before the page draws, the view shows the page's own background, so
        // stepping between tickets never flashes another colour.
        const QColor drawn(GuiTest::evaluateInPage(page,
            "(function () { var c = "
            "getComputedStyle(document.documentElement).backgroundColor.match(/\\d+/g);"
            " return '#' + c.slice(0, 3).map(function (v) { return ('0' + Number(v).toString(16)).slice(-2); "
            "}).join(''); })()")
                               .toString());
        QCOMPARE(preview->property("backgroundColor").value<QColor>().name(), drawn.name());
        QStringList faults = measureDetail(detail, name);

        // The image viewer over it, with the picture in.
        QTRY_VERIFY_WITH_TIMEOUT(
            GuiTest::evaluateInPage(page,
                "(function () { var i = document.querySelector('#content .description-body "
                "img[data-kanban-source]'); return !!i && i.complete && i.naturalWidth > 0; })()")
                .toBool(),
            20000);
        (void)GuiTest::evaluateInPage(page,
            "document.querySelector('#content .description-body img[data-kanban-source]').click(); true");
        QObject *viewer = detail->findChild<QObject *>(QStringLiteral("attachmentViewer"));
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->property("opened").toBool());
        QTRY_COMPARE(viewer->property("status").toString(), "picture");
        const QImage viewed = shoot(detail, QString(name).replace("detail", "viewer"));
        faults += viewed.isNull() ? QStringList { "no viewer screenshot" }
                                  : illegibleTexts(detail, popupItemOf(viewer), viewed)
                + lightSurfaces(detail, popupItemOf(viewer), viewed);
        QMetaObject::invokeMethod(viewer, "close");
        QTRY_VERIFY(!viewer->property("visible").toBool());
        closeDetail(detail);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A ticket never opened before, while the service takes its time.
    void checkDetailLoading(const QString &name)
    {
        const qint64 ticket = backlogTicket(1);
        m_service.addFault(
            QJsonObject { { "path", QStringLiteral("/api/v1/tickets/%1").arg(ticket) }, { "delay", 30 } });
        QQuickWindow *detail = openDetail(ticket);
        QVERIFY(detail);
        QTRY_VERIFY(itemWithText(detail, "Loading ticket…"));
        QTRY_VERIFY(itemWithText(detail, "Checking for updates…"));
        const QStringList faults = measureDetail(detail, name, false);
        closeDetail(detail);
        m_service.clearFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The saved copy of the first ticket, with the service failing.
    void checkDetailOffline(const QString &name)
    {
        const qint64 ticket = backlogTicket(0);
        m_service.addFault(
            QJsonObject { { "path", QStringLiteral("/api/v1/tickets/%1").arg(ticket) }, { "status", 503 } });
        QQuickWindow *detail = openDetail(ticket);
        QVERIFY(detail);
        QTRY_VERIFY(itemWithText(detail, "Saved copy · offline"));
        QTRY_VERIFY(itemWithText(detail, "Retry"));
        auto *page = detail->findChild<QQuickItem *>(QStringLiteral("preview"));
        QVERIFY(page);
        QTRY_VERIFY(GuiTest::evaluateInPage(page, "document.body.innerText.length").toInt() > 40);
        const QStringList faults = measureDetail(detail, name);
        closeDetail(detail);
        m_service.clearFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

GUITEST_MAIN(TestAppearance)

#include "tst_appearance.moc"
