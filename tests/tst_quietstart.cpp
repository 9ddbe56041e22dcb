#include "FakeOrvo.h"
#include "GuiTest.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// The application as a user starts it from a terminal: signed in against
// fake-orvo, showing the board, warming the web engine and opening a card.
class TestQuietStart : public QObject {
    Q_OBJECT

    IsolatedHome m_home;
    FakeOrvo m_service;
    QString m_session;

    // What the run wrote to standard error, one entry a line. The web engine's
    // GPU process logs through Chromium's own logging ("[pid:tid:…:ERROR:…]"),
    // which no Qt message handler sees; those lines are left out.
    [[nodiscard]] QStringList run(const QProcessEnvironment &environment, QByteArray *out = nullptr)
    {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(ORVO_KANBAN_EXE), { "--session-file", m_session });
        if (!app.waitForStarted() || !app.waitForFinished(60000)) {
            app.kill();
            app.waitForFinished();
            return { "did not finish" };
        }
        if (out)
            *out = app.readAllStandardOutput();
        QStringList lines;
        for (const QString &line :
            QString::fromUtf8(app.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith('['))
                lines.append(line);
        }
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
            lines.append(QStringLiteral("exit %1").arg(app.exitCode()));
        return lines;
    }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_LOGGING_RULES");
        environment.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        // Open one card (the page renders, the web engine starts), then quit.
        environment.insert("ORVO_KANBAN_PROBE_OPEN", "1");
        environment.insert("ORVO_KANBAN_PROBE_QUIT", "1");
        environment.insert("ORVO_KANBAN_PROBE_PAUSE_MS", "200");
        return environment;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_session = GuiTest::signInHome(m_home, m_service);
        QVERIFY(!m_session.isEmpty());
        QVERIFY(QDir().mkpath(m_home.filePath("run")));
        QVERIFY(QFile::setPermissions(m_home.filePath("run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void aHealthyStartPrintsNothing()
    {
        QByteArray out;
        const QStringList errors = run(environment(), &out);
        QVERIFY2(out.contains("orvo-probe ticket-open"), out.constData());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Whoever sets logging rules sees everything again: the web engine's
    // details and its QML module's warnings.
    void warningsAndLoggingRulesStillPrint()
    {
        QProcessEnvironment environment = this->environment();
        environment.insert("QT_LOGGING_RULES", "qt.webenginecontext.info=true");
        const QString joined = run(environment).join('\n');
        QVERIFY2(joined.contains("GL Type"), qPrintable(joined));
        QVERIFY2(joined.contains("is neither a QObject"), qPrintable(joined));
    }

    // Pipes planted where SQLite keeps the journals of the ticket cache and of
    // the saved boards, once both hold something: the board still loads, a
    // card still opens from the service, the program still quits, and nothing
    // is said about it.
    void pipesAtTheStoresJournalsHoldNothing()
    {
        const QStringList first = run(environment());
        QVERIFY2(first.isEmpty(), qPrintable(first.join('\n')));
        const QString support = m_home.dataFolder() + QStringLiteral("/Orvo Kanban/");
        for (const char *store : { "tickets.sqlite3", "boards.sqlite3" }) {
            QVERIFY2(QFileInfo(support + store).size() > 0, store);
            const QByteArray journal = QFile::encodeName(support + store + "-journal");
            QVERIFY2(::mkfifo(journal.constData(), 0600) == 0, journal.constData());
        }
        QByteArray out;
        const QStringList errors = run(environment(), &out);
        QVERIFY2(out.contains("orvo-probe ticket-open"), out.constData());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestQuietStart)

#include "tst_quietstart.moc"
