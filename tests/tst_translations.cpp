/*
 * Starts the board once in a German environment and then drives it with keys, as a user would,
 * comparing the texts on screen with the expected German. Two table-driven tests first check how a
 * language is picked from environment variables; they need no window. The rest share one signed-in
 * window, one fake service and one notification listener, made in initTestCase and run in the
 * order declared, so a test closes what it opened before the next begins. cutTexts measures what
 * is on screen and uses the German catalogue to tell the program's own texts from the service's
 * data.
 */
#include "App/AppTranslations.h"
#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "Client/KanbanError.h"
#include "GuiTest.h"
#include "Models/BacklogListModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "NotificationService.h"

#include <QAbstractItemModel>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>
#include <tuple>

// A statically linked QML plugin has to be imported by name, or nothing refers to it and its types
// are not registered.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::findItem;
using GuiTest::itemWithText;

namespace {

// The locale's files when the machine has no German locale: made in a
// folder of the test's own with Debian's locale sources.
QTemporaryDir *localeFolder = nullptr;

// Asks "locale -a" for its list. A program that cannot be started, or that takes longer than ten
// seconds, counts as no German locale, and initMain then builds one.
bool machineHasGermanLocale()
{
    QProcess locales;
    locales.start(QStringLiteral("locale"), { QStringLiteral("-a") });
    if (!locales.waitForFinished(10000))
        return false;
    const QString listed = QString::fromLocal8Bit(locales.readAllStandardOutput());
    // Compares whole lines, so "de_AT.utf8" or a bare "de_DE" does not count. The list spells the
    // codeset "utf8", although LANG is set with "UTF-8"; the comparison ignores case.
    return listed.split(u'\n').contains(QStringLiteral("de_DE.utf8"), Qt::CaseInsensitive);
}

// Every text of the German catalogue as a pattern its arguments may fill,
// for telling our own texts from the service's on screen. Texts of fewer than
// four letters of their own ("%1 s") would match anything.
QList<QRegularExpression> germanTexts()
{
    QList<QRegularExpression> patterns;
    QFile file(QStringLiteral(ORVO_KANBAN_TRANSLATIONS "/orvo-kanban_de.ts"));
    // An unreadable catalogue gives an empty list rather than an error here; initTestCase turns
    // that into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return patterns;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || (xml.name() != u"translation" && xml.name() != u"numerusform"))
            continue;
        // The ampersand that marks an access key is dropped here and in cutTexts, so both sides
        // are compared without it.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).remove(u'&');
        QString letters = text;
        // The marker comes first in the alternation, so that the letter in "%n" or "%L1" is not
        // counted as one of the text's own. "%1 geladen" leaves "geladen", seven letters, and is
        // kept; "%1 s" leaves one and is skipped.
        letters.remove(QRegularExpression(QStringLiteral("%L?[n0-9]|[^\\p{L}]")));
        if (letters.size() < 4)
            continue;
        QString pattern = QRegularExpression::escape(text.trimmed());
        pattern.replace(QRegularExpression(QStringLiteral("%L?[n0-9]")), QStringLiteral(".*"));
        patterns.append(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")));
    }
    return patterns;
}

} // namespace

// The program as a German desktop starts it: LANG=de_DE.UTF-8 and nothing
// else of the locale set. The board, its dialogs, the ticket window, the
// menus, an error and a notification read in German, counted in German
// plurals, and none of our texts is cut at the window's smallest size.
// Screenshots of each in screenshots/, at the scale of the run.
class TestTranslations : public QObject, public SignedInWindow {
    Q_OBJECT

    NotificationService m_notifications;
    // Takes the activation from the board, as another application would.
    std::unique_ptr<QRasterWindow> m_elsewhere;
    // Read while the test object is being made, where a failure cannot be reported, so
    // initTestCase checks it before the window tests rely on it.
    QList<QRegularExpression> m_german = germanTexts();

    BoardSource &model() { return m_app->boardSource(); }

    // Part of the screenshot's name, so runs at different scales do not overwrite each other: a
    // ratio of 1 gives "1x", 1.5 gives "1.5x".
    QString scale() const { return QStringLiteral("%1x").arg(m_window->devicePixelRatio()); }

    // Once two frames in a row are the same: a resize or a popup's entrance
    // has come to rest.
    void screenshot(QQuickWindow *window, const QString &name)
    {
        // The first frame is only the one to compare with. The checks below return from this
        // helper alone: a failure marks the test as failed, but the caller carries on with its
        // next line.
        QImage image = window->grabWindow();
        QVERIFY(QTest::qWaitFor([&] {
            QImage next = window->grabWindow();
            // The size is compared in device pixels: a window of 400 by 300 at a ratio of 2 must
            // give a frame of 800 by 600. Without this, two equal frames still at the old size
            // would pass for a finished resize.
            const bool same = !next.isNull() && next == image
                && next.size() == window->size() * window->devicePixelRatio();
            // Each round compares with the frame just before it, not with the first one, so an
            // animation may run for a while and still come to rest.
            image = std::move(next);
            return same;
        }));
        QVERIFY(GuiTest::saveScreenshot(window, name + u'-' + scale()));
    }

    void activateBoard()
    {
        // The other window goes first, so that it no longer holds the activation the board is
        // about to ask for. m_elsewhere must exist by now.
        m_elsewhere->hide();
        GuiTest::focusBoard(m_window);
        QTRY_VERIFY(m_window->isActive());
    }

    void leaveBoard()
    {
        m_elsewhere->show();
        m_elsewhere->requestActivate();
        // Activation is granted by the window system some time after it is asked for, so both
        // sides of the change are waited for.
        QTRY_VERIFY(m_elsewhere->isActive());
        QTRY_VERIFY(!m_window->isActive());
    }

    // The title is compared as it is stored, access key included: "&Datei", not "Datei". Gives
    // nullptr when no menu has it.
    [[nodiscard]] QObject *menuTitled(const QString &title) const
    {
        for (QObject *o : m_window->findChildren<QObject *>()) {
            // The class is matched by name because QQuickMenu is not part of Qt's public C++
            // headers.
            if (o->inherits("QQuickMenu") && o->property("title").toString() == title)
                return o;
        }
        return nullptr;
    }

    // Expects text without ampersands, as the patterns were built without them. A ticket's title
    // from the service normally matches none, so it may be elided without being reported.
    [[nodiscard]] bool isOurs(const QString &text) const
    {
        return std::any_of(m_german.cbegin(), m_german.cend(),
            [&](const QRegularExpression &pattern) { return pattern.match(text).hasMatch(); });
    }

    // Our texts under root that do not fit: elided, or wider than the box
    // the layout gave them, or a button narrower than its label.
    [[nodiscard]] QStringList cutTexts(QQuickItem *root) const
    {
        // findItem serves as a walk over the tree here: the predicate returns false on every path,
        // so the search never stops early, and its result is of no use.
        QStringList cut;
        (void)findItem(root, [&](QQuickItem *item) {
            if (!item->isVisible() || item->width() <= 0)
                return false;
            // Climbs from the item to the root and ends at nullptr only if nothing on the way is
            // hidden or fully transparent. The climb is needed because opacity() is an item's own
            // value: a child of a parent faded to 0 still reports 1.
            QQuickItem *shown = item;
            while (shown && shown->isVisible() && shown->opacity() > 0)
                shown = shown->parentItem();
            if (shown)
                return false; // under something hidden
            // An item without a text property gives an empty string and is passed over.
            const QString text = item->property("text").toString().remove(u'&');
            if (text.isEmpty() || !isOurs(text))
                return false;
            const bool isText = item->inherits("QQuickText");
            const bool isButton = item->inherits("QQuickAbstractButton");
            // 0 is Text.NoWrap. A wrapping text may well have an implicit width, that of its
            // unwrapped lines, beyond its box, so only "truncated" can report it.
            const bool wraps = isText && item->property("wrapMode").toInt() != 0;
            // A button's label is its content item: the button may be wider
            // than that on its own (a menu entry's least width).
            const auto *content
                = isButton ? qvariant_cast<QQuickItem *>(item->property("contentItem")) : item;
            // Half a pixel is allowed for rounding: a label 80 wide that wants 80.4 fits, one that
            // wants 81 is cut.
            const bool tooNarrow = content && (isButton || (isText && !wraps))
                && content->width() + 0.5 < content->implicitWidth();
            if ((isText && item->property("truncated").toBool()) || tooNarrow)
                cut.append(QStringLiteral("%1 (%2 of %3 wide)")
                               .arg(text)
                               .arg(item->width())
                               .arg(item->implicitWidth()));
            return false;
        });
        return cut;
    }

    [[nodiscard]] QObject *dialog(const QString &title) const
    {
        return GuiTest::dialogTitled(m_window, title);
    }

public:
    // Qt Test's convention is to call initMain before the application object is made. The
    // environment has to be ready by then, since Qt takes the system locale from it.
    static void initMain()
    {
        // As a German user's desktop starts a program.
        for (const char *variable :
            { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_TIME", "LC_NUMERIC" })
            qunsetenv(variable);
        // LANG ranks below the variables removed above, so it decides only once they are gone; a
        // leftover LC_ALL=C would give English.
        qputenv("LANG", "de_DE.UTF-8");
        if (!machineHasGermanLocale()) {
            // Has to outlive this function: a QTemporaryDir removes its folder when destroyed,
            // while LOCPATH goes on pointing there.
            localeFolder = new QTemporaryDir;
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"),
                { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                    QStringLiteral("UTF-8"), localeFolder->filePath(QStringLiteral("de_DE.UTF-8")) });
            // LOCPATH names the parent folder, in which the C library looks for a directory called
            // after the locale. It is set only when localedef succeeded; otherwise the run goes on
            // with a warning.
            if (localedef.waitForFinished(60000) && localedef.exitCode() == 0)
                qputenv("LOCPATH", QFile::encodeName(localeFolder->path()));
            else
                qWarning("localedef could not make the German locale: %s",
                    localedef.readAllStandardError().constData());
        }
    }

private Q_SLOTS:
    // Which language the environment asks for, as gettext reads it.
    void preferredLanguages_data()
    {
        // Each entry is one "NAME=value" pair, and a row's variables are the only ones the code
        // under test gets.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("languages");
        QTest::newRow("LANG") << QStringList { "LANG=de_DE.UTF-8" } << QStringList { "de_DE" };
        QTest::newRow("modifier") << QStringList { "LANG=de_DE.UTF-8@euro" } << QStringList { "de_DE" };
        // LANGUAGE is a list separated by colons, and its order is kept.
        QTest::newRow("LANGUAGE before LANG")
            << QStringList { "LANGUAGE=fr:de", "LANG=en_US.UTF-8" } << QStringList { "fr", "de" };
        QTest::newRow("LC_MESSAGES before LANG")
            << QStringList { "LC_MESSAGES=de_AT.UTF-8", "LANG=en_GB.UTF-8" } << QStringList { "de_AT" };
        QTest::newRow("LC_ALL before LC_MESSAGES")
            << QStringList { "LC_ALL=en_US.UTF-8", "LC_MESSAGES=de_DE.UTF-8" } << QStringList { "en_US" };
        QTest::newRow("LANGUAGE before LC_ALL")
            << QStringList { "LANGUAGE=de", "LC_ALL=en_US.UTF-8" } << QStringList { "de" };
        QTest::newRow("C keeps LANGUAGE out")
            << QStringList { "LANGUAGE=de", "LANG=C" } << QStringList { "en" };
        // LC_ALL outranks LANG, so the locale in force is POSIX although LANG names German, and
        // LANGUAGE is ignored with it.
        QTest::newRow("POSIX keeps LANGUAGE out")
            << QStringList { "LANGUAGE=de", "LC_ALL=POSIX", "LANG=de_DE.UTF-8" } << QStringList { "en" };
        QTest::newRow("C.UTF-8") << QStringList { "LANG=C.UTF-8" } << QStringList { "en" };
        QTest::newRow("nothing set") << QStringList {} << QStringList { "en" };
        // Set but empty counts as not set, so LANG decides.
        QTest::newRow("empty LANGUAGE")
            << QStringList { "LANGUAGE=", "LANG=de_CH.UTF-8" } << QStringList { "de_CH" };
    }

    void preferredLanguages()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, languages);
        // Starts out empty instead of copying the process's environment, so the LANG set by
        // initMain cannot leak into rows such as "nothing set".
        QProcessEnvironment variables;
        // Splits at the first equals sign and keeps the remainder whole. "LANGUAGE=" becomes a
        // variable with an empty value, which is not the same as leaving it out.
        for (const QString &entry : environment)
            variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QCOMPARE(AppTranslations::preferredLanguages(variables), languages);
    }

    // The first language asked for that has a translation; English, the
    // source language, ends the search.
    void chosenLanguage_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("German") << QStringList { "de_DE" } << "de";
        QTest::newRow("Austrian German") << QStringList { "de_AT" } << "de";
        QTest::newRow("past a language without one") << QStringList { "fr", "de" } << "de";
        // German is on the list and has a translation, but English comes first and ends the
        // search.
        QTest::newRow("English first") << QStringList { "en_GB", "de" } << "en";
        QTest::newRow("none translated") << QStringList { "pt_BR", "ja" } << "en";
    }

    void chosenLanguage()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, chosen);
        QCOMPARE(AppTranslations::chosenLanguage(preferred), chosen);
    }

    void initTestCase()
    {
        // With no patterns isOurs would refuse every text, and each check for cut texts would pass
        // without having measured anything.
        QVERIFY(!m_german.isEmpty());
        QVERIFY(m_notifications.start());
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        QTRY_VERIFY(!model().loading());
        // activateBoard hides this window, so it is made before the first call.
        m_elsewhere = std::make_unique<QRasterWindow>();
        m_elsewhere->resize(200, 100);
        activateBoard();
    }

    void cleanupTestCase()
    {
        m_elsewhere.reset();
        m_app.reset();
        // Objects given to deleteLater are freed only when their event is delivered. It is
        // delivered by hand here, so they are gone before the textures are flushed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(GuiTest::flushRendererTextures());
    }

    void theBoardReadsInGerman()
    {
        for (const char *text : { "Aktualisieren", "Verbindung", "Backlogs", "Erledigte ausblenden",
                 "Meine Tickets", "Schreibgeschützt", "Board" })
            QVERIFY2(itemWithText(m_window, QString::fromUtf8(text)), text);
        QQuickItem *search = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->isVisible() && item->inherits("QQuickTextField")
                && !item->property("placeholderText").toString().isEmpty();
        });
        QVERIFY(search);
        QCOMPARE(
            search->property("placeholderText").toString(), QString("Ticket-ID, Schlüssel oder Titel …"));
        // The header's count and the foot's, in the German plural.
        const int total = model().content().total();
        // With a single ticket the singular would be right and the plural text below wrong.
        QVERIFY(total > 1);
        QVERIFY2(itemWithText(m_window, QStringLiteral("%1 Tickets").arg(total)),
            qPrintable(QString::number(total)));
        // Only the start is compared, as the label may go on after the count.
        const QString loaded = QStringLiteral("%1 geladen").arg(model().content().tickets().size());
        QVERIFY2(findItem(m_window->contentItem(),
                     [&](QQuickItem *i) { return i->property("text").toString().startsWith(loaded); }),
            qPrintable(loaded));
        screenshot(m_window, "board-de");
    }

    // The menus in German, with their access keys and Qt's own names of the keys.
    void theMenusReadInGerman()
    {
        activateBoard();
        // Alt+D reaches the menu through the access key in "&Datei", so this also checks that the
        // translation kept its ampersand.
        QTest::keyClick(m_window, Qt::Key_D, Qt::AltModifier);
        QObject *file = menuTitled("&Datei");
        QVERIFY(file);
        QTRY_VERIFY(file->property("opened").toBool());
        QQuickItem *popup = GuiTest::popupItemOf(file);
        QVERIFY(popup);
        QTRY_VERIFY(findItem(
            popup, [](QQuickItem *i) { return i->property("text").toString() == u"Board &aktualisieren"; }));
        // "Strg" is Qt's own word for the key and not from our catalogue, so this shows that Qt's
        // translation is loaded as well.
        QVERIFY(findItem(popup, [](QQuickItem *i) { return i->property("text").toString() == u"Strg+R"; }));
        QVERIFY(findItem(popup, [](QQuickItem *i) { return i->property("text").toString() == u"B&eenden"; }));
        QVERIFY2(cutTexts(popup).isEmpty(), qPrintable(cutTexts(popup).join(u"; ")));
        screenshot(m_window, "menu-file-de");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!file->property("visible").toBool());
        QVERIFY(menuTitled("&Ansicht"));
        QVERIFY(menuTitled("&Hilfe"));
    }

    void aDialogReadsInGerman()
    {
        activateBoard();
        QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
        QObject *connection = nullptr;
        // The assignment sits inside the retried condition: the dialog is looked up again until it
        // is found, and the pointer is then kept.
        QTRY_VERIFY((connection = dialog("Orvo-Verbindung")));
        QTRY_VERIFY(connection->property("opened").toBool());
        QQuickItem *sheet = GuiTest::popupItemOf(connection);
        for (const char *text : { "Abbrechen", "Verbinden", "Sitzung vergessen", "API-URL", "Backlog-ID",
                 "Zeitlimit für Anfragen (Sekunden)" }) {
            QVERIFY2(findItem(sheet,
                         [&](QQuickItem *i) {
                             return i->isVisible()
                                 && i->property("text").toString() == QString::fromUtf8(text);
                         }),
                text);
        }
        // Measured while the sheet is open but checked only after it has closed. A failed check
        // returns at once and would leave the dialog open over the tests that follow.
        const QStringList cut = cutTexts(sheet);
        screenshot(m_window, "connection-de");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!connection->property("visible").toBool());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; ")));
    }

    // Backlogs of one and of two tickets, in the picker.
    void thePickerCountsInGerman()
    {
        activateBoard();
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = dialog("Backlogs")));
        QTRY_VERIFY(picker->property("opened").toBool());
        QQuickItem *list = findItem(
            GuiTest::popupItemOf(picker), [](QQuickItem *i) { return i->objectName() == u"backlogList"; });
        QVERIFY(list);
        auto *rows = qvariant_cast<QAbstractItemModel *>(list->property("model"));
        QVERIFY(rows);
        QTRY_VERIFY(rows->rowCount() > 0);
        // One ticket takes the singular; two and none take the plural.
        const QList<QPair<qint64, QString>> counted { { 72, "1 Ticket" }, { 54, "2 Tickets" },
            { 85, "0 Tickets" } };
        for (const auto &[backlog, count] : counted) {
            int row = -1;
            for (int i = 0; i < rows->rowCount(); ++i) {
                if (rows->index(i, 0).data(BacklogListModel::IdRole).toLongLong() == backlog)
                    row = i;
            }
            QVERIFY2(row >= 0, qPrintable(QString::number(backlog)));
            // A list view creates items only for rows in or near its visible part, so the row is
            // scrolled into view before itemAtIndex is asked for it.
            QMetaObject::invokeMethod(
                list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 2 /* Contain */));
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            QVERIFY(item);
            QQuickItem *label
                = findItem(item, [](QQuickItem *i) { return i->objectName() == u"ticketCountLabel"; });
            QVERIFY(label);
            QCOMPARE(label->property("text").toString(), count);
        }
        const QStringList cut = cutTexts(GuiTest::popupItemOf(picker));
        screenshot(m_window, "backlogs-de");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!picker->property("visible").toBool());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; ")));
    }

    void anErrorReadsInGerman()
    {
        activateBoard();
        // The fault answers one request only, so the retry at the end gets through.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 500 }, { "times", 1 } });
        // A refresh changes the flag twice, on and off. Waiting for !loading() alone could succeed
        // before the refresh had begun.
        QSignalSpy loading(&model(), &BoardSource::loadingChanged);
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(loading.size() >= 2 && !model().loading(), 20000);
        const QString message
            = QString::fromUtf8("Orvo antwortete mit HTTP 500. Bitte versuchen Sie es erneut.");
        QCOMPARE(KanbanError::http(500).errorDescription(), message);
        QTRY_VERIFY(itemWithText(m_window, message));
        QVERIFY(itemWithText(m_window, "Erneut versuchen"));
        QVERIFY2(cutTexts(m_window->contentItem()).isEmpty(),
            qPrintable(cutTexts(m_window->contentItem()).join(u"; ")));
        screenshot(m_window, "error-de");
        GuiTest::clickButton(m_window, "Erneut versuchen");
        // Waiting for the message to go leaves the board without an error for the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!itemWithText(m_window, message), 20000);
    }

    void aNotificationReadsInGerman()
    {
        // Drops what earlier tests may have caused, so that the count and positions below refer to
        // this refresh alone.
        m_notifications.shown.clear();
        leaveBoard();
        m_service.changeTicket(1017, { { "assignee_id", 7 }, { "assignee_name", "Ada Lovelace" } });
        m_service.changeTicket(1032, { { "status", "done" } });
        Await::result(model().refresh(true));
        QTRY_COMPARE(m_notifications.shown.size(), 2);
        QCOMPARE(m_notifications.shown.at(0).summary, QString("MOB-117 wurde Ihnen zugewiesen"));
        QCOMPARE(m_notifications.shown.at(1).summary, QString("MOB-132 wurde nach Done verschoben"));
        // The action's label, as the desktop shows it on the notification's button.
        const QStringList actions = m_notifications.shown.at(0).actions;
        // The list holds pairs, each action's key followed by its label, so the label stands one
        // place after "default".
        QCOMPARE(actions.value(actions.indexOf("default") + 1), QString("Öffnen"));
        activateBoard();
    }

    void theTicketWindowReadsInGerman()
    {
        activateBoard();
        const auto highlighted = [this] { return model().highlight().highlightedTicketID().value_or(0); };
        // J is pressed only if no ticket is highlighted yet; an earlier test may have left one.
        if (highlighted() <= 0)
            QTest::keyClick(m_window, Qt::Key_J);
        QTRY_VERIFY(highlighted() > 0);
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickWindow *detail = nullptr;
        QTRY_VERIFY((detail = GuiTest::otherWindow(m_window)));
        QVERIFY(QTest::qWaitForWindowExposed(detail));
        QTRY_VERIFY(itemWithText(detail, "In Orvo öffnen"));
        QVERIFY(itemWithText(detail, "Schließen"));
        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(detail, "Aktuell"), 20000);
        // The page's own texts.
        QQuickItem *preview = nullptr;
        QTRY_VERIFY((preview = detail->findChild<QQuickItem *>(QStringLiteral("preview"))));
        // The page fills in on its own time. The "|| {}" gives an empty string while the heading
        // is missing, so the script can be asked again without an error.
        QTRY_COMPARE_WITH_TIMEOUT(GuiTest::evaluateInPage(preview,
                                      "(document.querySelector('.comments h2') || {}).textContent || ''")
                                      .toString(),
            QString("Kommentare"), 30000);
        QCOMPARE(GuiTest::evaluateInPage(
                     preview, "document.querySelector('.description').getAttribute('aria-label')")
                     .toString(),
            QString("Beschreibung"));
        QVERIFY2(cutTexts(detail->contentItem()).isEmpty(),
            qPrintable(cutTexts(detail->contentItem()).join(u"; ")));
        screenshot(detail, "ticket-de");
        // At its smallest.
        detail->resize(detail->minimumSize());
        QTRY_COMPARE(detail->size(), detail->minimumSize());
        // Retried, because the layout may settle a little after the window has its new size.
        QTRY_VERIFY2(cutTexts(detail->contentItem()).isEmpty(),
            qPrintable(cutTexts(detail->contentItem()).join(u"; ")));
        screenshot(detail, "ticket-de-smallest");
        detail->requestActivate();
        QTRY_VERIFY(detail->isActive());
        QTest::keyClick(detail, Qt::Key_Escape);
        QTRY_VERIFY(!GuiTest::otherWindow(m_window));
    }

    // The board, the shortcuts help and the update window at the board's smallest size.
    void nothingIsCutAtTheSmallestSize()
    {
        // The board keeps this size afterwards, which is why this test comes last.
        m_window->resize(m_window->minimumSize());
        QTRY_COMPARE(m_window->size(), m_window->minimumSize());
        QTRY_VERIFY2(cutTexts(m_window->contentItem()).isEmpty(),
            qPrintable(cutTexts(m_window->contentItem()).join(u"; ")));
        screenshot(m_window, "board-de-smallest");

        activateBoard();
        QTest::keyClick(m_window, '?', Qt::ShiftModifier);
        QObject *help = nullptr;
        QTRY_VERIFY((help = dialog("Tastenkürzel")));
        QTRY_VERIFY(help->property("opened").toBool());
        QTRY_VERIFY(itemWithText(m_window, "Strg R"));
        QVERIFY(itemWithText(m_window, "J / K im Ticket"));
        // A description that wraps gets its second line once the layout has settled.
        QStringList helpCut;
        // The outcome of the wait is ignored on purpose: helpCut keeps the last measurement, and
        // it is checked once the help has been photographed and closed.
        std::ignore
            = QTest::qWaitFor([&] { return (helpCut = cutTexts(GuiTest::popupItemOf(help))).isEmpty(); });
        screenshot(m_window, "shortcuts-de-smallest");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!help->property("visible").toBool());
        QVERIFY2(helpCut.isEmpty(), qPrintable(helpCut.join(u"; ")));

        QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
        QObject *connection = nullptr;
        QTRY_VERIFY((connection = dialog("Orvo-Verbindung")));
        QTRY_VERIFY(connection->property("opened").toBool());
        const QStringList connectionCut = cutTexts(GuiTest::popupItemOf(connection));
        screenshot(m_window, "connection-de-smallest");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!connection->property("visible").toBool());
        QVERIFY2(connectionCut.isEmpty(), qPrintable(connectionCut.join(u"; ")));
    }
};

GUITEST_MAIN(TestTranslations)

#include "tst_translations.moc"
