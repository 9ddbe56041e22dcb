#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "Client/SessionCredential.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailContext.h"
#include "Preview/MarkdownPreviewController.h"
#include "Storage/CredentialStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::itemWithText;

namespace {

// The secret parts of this run's session: random, so that any copy of them,
// raw, quoted, escaped or percent-encoded, can only have come from the session.
QByteArray randomHex()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return bytes.toHex();
}

// Never destroyed: libraries still log while they are unloaded after main.
const QByteArray &tokenSecret = *new QByteArray(randomHex());
const QByteArray &clientSecret = *new QByteArray(randomHex());

// Which secrets the bytes hold, as UTF-8 or UTF-16 text.
QStringList secretsIn(const QByteArray &bytes)
{
    QStringList found;
    for (const auto &[name, secret] :
        { std::pair { "access-token", tokenSecret }, std::pair { "client", clientSecret } }) {
        const QString text = QString::fromLatin1(secret);
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        if (bytes.contains(secret) || bytes.contains(utf16))
            found.append(QString::fromLatin1(name));
    }
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Standard output and error of this process and of every process it starts
// (the web engine's), into files: what a user would see printed.
class Capture {
public:
    Capture(int fd, const QString &path) : m_fd(fd), m_path(path)
    {
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd);
        ::close(file);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    ~Capture() { restore(); }

    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    [[nodiscard]] QByteArray content() const
    {
        std::fflush(nullptr);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    int m_fd;
    QString m_path;
    int m_saved = -1;
};

// Every message of every category, printed as the default handler would, to
// the captured standard error, and counted.
struct Messages {
    QMutex mutex;
    qint64 count = 0;
    QSet<QString> categories;
    QStringList holdingSecrets; // the categories of messages that held a secret
    QStringList ours; // the messages of the application's own categories
    // Once the output has been judged, messages (of the shut-down) are still
    // judged but no longer printed.
    bool judged = false;
};
Messages &messages = *new Messages; // never destroyed, as the secrets

void printEveryMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line
        = QByteArray(context.category ? context.category : "default") + ": " + message.toUtf8() + '\n';
    const QMutexLocker lock(&messages.mutex);
    ++messages.count;
    messages.categories.insert(QString::fromLatin1(context.category ? context.category : "default"));
    if (line.startsWith("orvo."))
        messages.ours.append(QString::fromUtf8(line));
    if (!secretsIn(line).isEmpty()) {
        messages.holdingSecrets.append(QString::fromLatin1(context.category ? context.category : "default"));
        if (messages.judged) {
            std::fprintf(stderr, "FAIL: a message of %s at shut-down holds the session\n", context.category);
            std::_Exit(1);
        }
    }
    if (!messages.judged)
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

} // namespace

// A whole run of the application with every logging category on, against
// fake-orvo with a session of random secrets: signed in from a session file,
// the board, a ticket's detail rendered by the web engine with its images, the
// image viewer, the backlog list. Neither the session's token nor its client
// secret is printed by any process or kept in any file of the user's folders,
// except the saved session itself.
class TestSecrets : public QObject {
    Q_OBJECT

    IsolatedHome &m_home;
    QTemporaryDir &m_input; // outside the home: the user's own file, not ours
    FakeOrvo m_service;
    std::unique_ptr<OrvoKanbanApp> m_app;
    QQuickWindow *m_window = nullptr;
    BrowserStandIn m_browser;

    QQuickWindow *detailWindow() const { return GuiTest::otherWindow(m_window); }

    QQuickItem *preview() const
    {
        QQuickWindow *window = detailWindow();
        return window ? window->findChild<QQuickItem *>(QStringLiteral("preview")) : nullptr;
    }

    QVariant evaluate(const QString &script) const { return GuiTest::evaluateInPage(preview(), script); }

public:
    TestSecrets(IsolatedHome &home, QTemporaryDir &input) : m_home(home), m_input(input) { }

private Q_SLOTS:
    void initTestCase()
    {
        // QtTest installed its own handler when it started.
        qInstallMessageHandler(printEveryMessage);
        QVERIFY(m_home.isValid() && m_input.isValid());
        QVERIFY(m_service.start());
        QJsonObject fixture = m_service.fixture();
        QJsonObject session = fixture.value("session").toObject();
        session.insert("access-token", QString(QStringLiteral("token-") + QString::fromLatin1(tokenSecret)));
        session.insert("client", QString(QStringLiteral("client-") + QString::fromLatin1(clientSecret)));
        fixture.insert("session", session);
        m_service.setFixture(fixture);

        // Preferences in the home; the session file the user hands over lies outside it.
        const QString written = GuiTest::signInHome(m_home, m_service);
        QVERIFY(!written.isEmpty());
        const QString sessionFile = m_input.filePath("session.json");
        QVERIFY(QFile::rename(written, sessionFile));

        m_app = std::make_unique<OrvoKanbanApp>(QStringList { "orvo-kanban", "--session-file", sessionFile });
        QVERIFY(m_app->openWindow());
        m_window = qobject_cast<QQuickWindow *>(QGuiApplication::topLevelWindows().value(0));
        QVERIFY(m_window && QTest::qWaitForWindowExposed(m_window));
        Await::result(m_app->bootstrap());
        QCOMPARE(m_app->boardSource().error(), QString());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
    }

    void aWholeRunKeepsTheSessionSecret()
    {
        // The backlog picker's list.
        Await::result(m_app->boardSource().loadBacklogs());

        // The first card's detail, rendered, with every image of the page loaded.
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(), 1001);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(detailWindow());
        QVERIFY(QTest::qWaitForWindowExposed(detailWindow()));
        QTRY_VERIFY(preview());
        auto *controller = preview()->property("controller").value<MarkdownPreviewController *>();
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->ready(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate("(function () { var images = document.querySelectorAll('#content img[src]');"
                     " return images.length >= 3 && Array.prototype.every.call(images,"
                     " function (i) { return i.complete && i.naturalWidth > 0; }); })()")
                .toBool(),
            20000);
        QTRY_VERIFY(itemWithText(detailWindow(), "Up to date"));
        // The page holds neither the cookie nor the secrets.
        QCOMPARE(evaluate("document.cookie").toString(), QString());
        const QString page = evaluate("document.documentElement.outerHTML").toString();
        QVERIFY(evaluate("document.getElementById('content').innerText")
                    .toString()
                    .contains("Let people write and edit tickets without a connection"));
        QVERIFY(secretsIn(page.toUtf8()).isEmpty());

        // The image viewer.
        QQuickWindow *window = detailWindow();
        evaluate(
            "document.querySelector('#content .description-body img[data-kanban-source]').click(); true");
        QObject *viewer = window->findChild<QObject *>(QStringLiteral("attachmentViewer"));
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->property("opened").toBool());
        QTRY_COMPARE(viewer->property("status").toString(), "picture");
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!detailWindow());

        // The service did get the session, on every request that needs it.
        const QList<FakeOrvo::Request> fetched = m_service.log("/api/v1/tickets/1001");
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(secretsIn(fetched.first().header("Cookie").toUtf8()).size(), 2);
        QVERIFY(!m_service.log("/files/offline-badge.png").isEmpty());

        // Everything written is on disk once the application is gone.
        const QString sessionHost = m_service.apiURL().host();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Every file under the home, the caches included, is free of the
        // secrets, but for the saved session, which is where they belong.
        const QString saved = QFileInfo(CredentialStore().file(sessionHost)).absoluteFilePath();
        QVERIFY(saved.startsWith(m_home.path()));
        QCOMPARE(secretsIn(fileBytes(saved)).size(), 2); // the scan would find them
        QStringList holding;
        int scanned = 0;
        bool sawDatabase = false;
        int images = 0;
        QDirIterator it(
            m_home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QFileInfo(it.next()).absoluteFilePath();
            if (path == saved)
                continue;
            ++scanned;
            sawDatabase = sawDatabase || path.endsWith("/Orvo Kanban/tickets.sqlite3");
            images += path.endsWith(".image") ? 1 : 0;
            const QStringList found = secretsIn(fileBytes(path));
            if (!found.isEmpty())
                holding.append(QDir(m_home.path()).relativeFilePath(path) + " (" + found.join(", ") + ")");
        }
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join("; ")));
        QVERIFY(sawDatabase);
        QVERIFY(images >= 2);
        qInfo("%d files scanned, the ticket cache and %d cached images among them", scanned, images);

        messages.mutex.lock();
        const QStringList leaking = messages.holdingSecrets;
        const qint64 count = messages.count;
        const QSet<QString> categories = messages.categories;
        const QStringList ours = messages.ours;
        messages.mutex.unlock();
        QVERIFY2(leaking.isEmpty(), qPrintable("messages of " + leaking.join(", ")));
        // Logging was really on: debug messages of many categories, our own
        // network and the web engine's among them.
        QVERIFY(categories.contains("qt.webenginecontext"));
        QVERIFY(categories.size() > 20);
        // Each layer of the application said what it did.
        for (const char *category :
            { "orvo.client", "orvo.cache", "orvo.board", "orvo.preview", "orvo.images", "orvo.app" })
            QVERIFY2(categories.contains(QLatin1String(category)), category);
        // Requests are named by their path alone, without the query.
        QVERIFY(!ours.filter(QRegularExpression("^orvo\\.client: GET /api/v1/tickets/1001\\b")).isEmpty());
        QVERIFY(!ours.filter(QRegularExpression("^orvo\\.client: GET /api/v1/tickets\\b")).isEmpty());
        QVERIFY2(ours.filter(QRegularExpression("^orvo\\.client: .*[?&]")).isEmpty(),
            qPrintable(ours.filter(QRegularExpression("^orvo\\.client: .*[?&]")).join(QString())));
        qInfo("%lld messages in %lld categories", count, qint64(categories.size()));
    }
};

int main(int argc, char *argv[])
{
    // Every category at every level, from the first message on: the rules for
    // this process (whose registry may have read the environment already) and
    // for the web engine's processes.
    // The application's own categories are named too: they stay on should the
    // general rule ever be narrowed.
    qputenv("QT_LOGGING_RULES", "*=true;orvo.*=true");
    QLoggingCategory::setFilterRules(QStringLiteral("*=true\norvo.*=true"));
    // The whole home of the run is the test's, so that whatever writes to the
    // user's folders (the web engine, font and shader caches) is looked at too.
    QTemporaryDir input;
    IsolatedHome home;
    if (!input.isValid() || !home.isValid())
        return 2;
    for (const char *folder : { "cache", "state", "tmp" })
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath("state")));
    qputenv("TMPDIR", QFile::encodeName(home.filePath("tmp")));

    // Kept beside the test for a look after a failure.
    QDir().mkpath(QStringLiteral("secrets"));
    int result = 0;
    QByteArray printed;
    QByteArray log;
    {
        Capture out(STDOUT_FILENO, QStringLiteral("secrets/stdout.txt"));
        Capture err(STDERR_FILENO, QStringLiteral("secrets/stderr.txt"));
        qInstallMessageHandler(printEveryMessage);
        {
            GuiTest::Application app(argc, argv);
            TestSecrets test(home, input);
            result = QTest::qExec(&test, argc, argv);
        }
        log = out.content();
        printed = log + err.content();
    }
    // The test's own report, then the verdict on everything printed, the web
    // engine's last words at shut-down included.
    {
        const QMutexLocker lock(&messages.mutex);
        messages.judged = true;
    }
    std::fwrite(log.constData(), 1, std::size_t(log.size()), stdout);
    const QStringList found = secretsIn(printed);
    if (!found.isEmpty()) {
        std::fprintf(stderr, "FAIL: the output of the run holds the session's %s (see secrets/*.txt)\n",
            qPrintable(found.join(QStringLiteral(" and "))));
        return 1;
    }
    std::fprintf(stderr, "%lld bytes printed by the run, none holding the session (secrets/*.txt)\n",
        qint64(printed.size()));
    return result;
}

#include "tst_secrets.moc"
