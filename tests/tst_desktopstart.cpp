/*
 * Starts the built program as a child process and judges it from outside: by the X11 properties of
 * its window, by its exit code and by what it prints under weston. initTestCase() must run first,
 * as it starts the fake service, signs in and leaves the session file and the private runtime
 * directory that both child-process tests pass on. Those tests get their variables from
 * environment(), a cleaned copy, so the test process keeps its own. The two remaining tests call
 * WaylandSeat's decisions directly in this process, one of them with real environment variables
 * that ScopedEnvironment puts back afterwards.
 */
#include "App/WaylandSeat.h"
#include "FakeOrvo.h"
#include "GuiTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <vector>

namespace {

// What the desktop entry says under this key.
QString desktopEntryValue(const QString &key)
{
    // DESKTOP_ENTRY has to be a string literal supplied by the build, because QStringLiteral
    // accepts nothing else.
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The equals sign belongs to the prefix, so a longer key that begins with the same letters
    // does not match. For "StartupWMClass" the prefix has 15 characters and mid(15) returns what
    // follows the sign. Group headers are not looked at: the first matching line in the whole
    // entry wins.
    const QString prefix = key + u'=';
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// What an X11 tool prints; empty when it fails.
QString x11Tool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    // waitForFinished() is also false when the tool could not be started, so a tool that is not
    // installed gives the same empty result as one that fails. After 30 seconds without an end the
    // QProcess destructor kills the tool.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Sets or removes environment variables while it lives.
class ScopedEnvironment {
public:
    // Saves the state of each variable before changing it. A null value means unset, which is
    // different from an empty string. The names are kept as bare pointers, so they must outlive
    // the object, as string literals do.
    ScopedEnvironment(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[name, value] : values) {
            // A variable that was unset and one that was set to nothing both save an empty value;
            // the flag tells them apart when they are restored.
            m_saved.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        // Restores in the order of saving, which relies on each name being listed once: with a
        // name listed twice, the second entry would put back the value that the first had set.
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    // A copy would restore the same variables a second time, at a moment when others may have set
    // them anew.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

} // namespace

// The program as the desktop starts it: on X11 its window carries the class
// the desktop entry names, so that docks group and pin it; on Wayland it
// starts on a compositor with a seat and on one without.
class TestDesktopStart : public QObject {
    Q_OBJECT

    IsolatedHome m_home;
    FakeOrvo m_service;
    // Passed to the program as the argument of --session-file; filled by initTestCase().
    QString m_session;

    // A copy of the test's environment for one child. Both removed variables would change what the
    // tests observe if the developer's shell had them set: extra log lines, or an input method
    // that counts as named by the user. Callers insert their own values after this call, so these
    // win.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_LOGGING_RULES");
        environment.remove("QT_IM_MODULE");
        environment.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        return environment;
    }

    // The shown top-level window named "Orvo Kanban" that carries a class, on $DISPLAY.
    [[nodiscard]] static QString shownBoardWindow()
    {
        // A line of xwininfo looks like 0x1e00007 "Orvo Kanban": ("instance" "Class"). A window
        // without a class shows empty parentheses there, so the quote after the opening
        // parenthesis rules it out. Group 1 is the window id.
        static const QRegularExpression line(
            QStringLiteral("^\\s*(0x[0-9a-f]+) \"Orvo Kanban\": \\(\"[^\"]*\""));
        // -children lists the direct children of the root window, so the board is found where no
        // window manager has put it inside a frame window. If the tool fails, the list holds one
        // empty line, nothing matches and the caller may try again.
        const QStringList lines = x11Tool(QStringLiteral("xwininfo"), { "-root", "-children" }).split(u'\n');
        for (const QString &text : lines) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch()
                && x11Tool(QStringLiteral("xwininfo"), { "-id", match.captured(1) })
                       .contains(QLatin1String("Map State: IsViewable")))
                return match.captured(1);
        }
        return {};
    }

private Q_SLOTS:
    // The service has to be running before signInHome() can use it. The runtime directory is
    // closed to group and others because the XDG rules ask for a directory that its owner alone
    // can access.
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_session = GuiTest::signInHome(m_home, m_service);
        QVERIFY(!m_session.isEmpty());
        QVERIFY(QDir().mkpath(m_home.filePath("run")));
        QVERIFY(QFile::setPermissions(m_home.filePath("run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // Docks match StartupWMClass against the class of WM_CLASS.
    void theWindowClassIsTheDesktopEntrys()
    {
        // Checked before the program starts: an entry without the key gives an empty string, and
        // the comparison at the end would then say nothing useful.
        const QString startupClass = desktopEntryValue(QStringLiteral("StartupWMClass"));
        QVERIFY(!startupClass.isEmpty());
        QProcess app;
        QProcessEnvironment environment = this->environment();
        // Forces X11 even in a Wayland session, since xwininfo and xprop can see X11 windows
        // alone.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(ORVO_KANBAN_EXE), { "--session-file", m_session });
        QVERIFY(app.waitForStarted());
        // A failing QVERIFY returns from the function, so the child is stopped by a guard and not
        // by a last statement. The guard is declared after the process and therefore runs before
        // the process object is destroyed.
        const auto stop = qScopeGuard([&app] {
            app.kill();
            app.waitForFinished();
        });
        QString window;
        // The lambda stores the id on each try, so the last try leaves the found window for xprop
        // below. Up to then shownBoardWindow() returns an empty string and the wait goes on, for a
        // minute at most.
        QVERIFY(QTest::qWaitFor([&] { return !(window = shownBoardWindow()).isEmpty(); }, 60000));

        const QString property = x11Tool(QStringLiteral("xprop"), { "-id", window, "WM_CLASS" });
        // WM_CLASS holds two strings, first the instance and then the class. The anchors demand
        // exactly these two, which is why the newline of the tool's output is trimmed before
        // matching.
        static const QRegularExpression classes(
            QStringLiteral("^WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"$"));
        const QRegularExpressionMatch match = classes.match(property.trimmed());
        QVERIFY2(match.hasMatch(), qPrintable(property));
        // The instance is the program's name, as the entry runs it; the class the entry's.
        QCOMPARE(match.captured(1), desktopEntryValue(QStringLiteral("Exec")).section(u' ', 0, 0));
        // Compared letter for letter: a class that differs in case alone fails here.
        QCOMPARE(match.captured(2), startupClass);
    }

    // On weston without a seat Qt 6.4 would crash at the first text field;
    // the program starts there and shows the board, and only there does it
    // turn input methods off.
    void startsOnWayland_data()
    {
        // The first column goes to the weston script as its backend. The last one tells whether
        // the program has to report the missing seat; all rows must start and show cards.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("inputMethod"); // empty: none named by the user
        QTest::addColumn<bool>("workedAround");
        QTest::newRow("no seat") << "headless" << QString() << true;
        // No seat here either, but the user has named an input method, so the program has to leave
        // that choice alone and stay silent about the seat.
        QTest::newRow("no seat, a module named") << "headless"
                                                 << "none" << false;
        QTest::newRow("a seat") << "x11" << QString() << false;
    }

    // Runs the program inside a compositor of its own until it quits by itself, then reads the
    // result from its exit code, its standard output (the frame report) and its standard error
    // (the log).
    void startsOnWayland()
    {
        QFETCH(QString, backend);
        QFETCH(QString, inputMethod);
        QFETCH(bool, workedAround);
        QProcess app;
        QProcessEnvironment environment = this->environment();
        // environment() has removed the variable, so a row with an empty name runs with it unset
        // and not with it empty.
        if (!inputMethod.isEmpty())
            environment.insert("QT_IM_MODULE", inputMethod);
        // The message about the seat is looked for in the log below, so debug output of this
        // category has to be switched on.
        environment.insert("QT_LOGGING_RULES", "orvo.app.debug=true");
        // Reports the first frame that shows cards, then quits.
        environment.insert("ORVO_KANBAN_REPORT_FIRST_FRAME", "quit");
        app.setProcessEnvironment(environment);
        // The shell runs the script with the backend first and then the command line to start
        // inside the compositor. The exit code checked below is therefore the one the script hands
        // on.
        app.start(QStringLiteral("sh"),
            { QStringLiteral(WITH_WESTON), backend, QStringLiteral(ORVO_KANBAN_EXE), "--session-file",
                m_session });
        QVERIFY(app.waitForStarted());
        // Ninety seconds cover the start of weston and of the program. The process is ended before
        // QFAIL, which returns from the function.
        if (!app.waitForFinished(90000)) {
            app.kill();
            app.waitForFinished();
            QFAIL("did not quit");
        }
        const QByteArray out = app.readAllStandardOutput();
        const QByteArray errors = app.readAllStandardError();
        // The exit status is checked as well as the code, since after a crash the code has no
        // meaning. The log goes into the failure message.
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0,
            qPrintable(QStringLiteral("exit %1\n%2").arg(app.exitCode()).arg(QString::fromUtf8(errors))));
        // The digit class refuses cards=0: a frame of an empty board does not count as a start.
        static const QRegularExpression frame(QStringLiteral("orvo-probe first-board-frame .* cards=[1-9]"));
        QVERIFY2(frame.match(QString::fromUtf8(out)).hasMatch(), out.constData());
        // Compared in both directions, so the row with a seat also fails if the message turns up
        // where it should not.
        QCOMPARE(errors.contains("the Wayland compositor has no seat"), workedAround);
    }

    // Which platform Qt tries first, as QGuiApplication decides it.
    void platformIsWayland_data()
    {
        // In these rows a platform argument outranks QT_QPA_PLATFORM, which outranks the session's
        // own variables; of a list separated by semicolons the first name decides.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QString>("display"); // WAYLAND_DISPLAY; empty: unset
        QTest::addColumn<QString>("session"); // XDG_SESSION_TYPE; empty: unset
        QTest::addColumn<bool>("wayland");
        const QStringList none;
        QTest::newRow("nothing named, an X session") << none << ""
                                                     << ""
                                                     << "x11" << false;
        QTest::newRow("nothing named, a Wayland display") << none << ""
                                                          << "wayland-0"
                                                          << "" << true;
        QTest::newRow("nothing named, a Wayland session") << none << ""
                                                          << ""
                                                          << "wayland" << true;
        QTest::newRow("variable names xcb") << none << "xcb"
                                            << "wayland-0"
                                            << "wayland" << false;
        QTest::newRow("variable names Wayland") << none << "wayland"
                                                << ""
                                                << "" << true;
        QTest::newRow("variable names wayland-egl first") << none << "wayland-egl;xcb"
                                                          << ""
                                                          << "" << true;
        // Wayland is on the list and a Wayland display exists, but xcb comes first, so the answer
        // is no.
        QTest::newRow("variable names xcb first") << none << "xcb;wayland"
                                                  << "wayland-0"
                                                  << "" << false;
        QTest::newRow("argument overrides the variable") << QStringList { "-platform", "xcb" } << "wayland"
                                                         << "wayland-0"
                                                         << "" << false;
        QTest::newRow("double-dash argument") << QStringList { "--platform", "wayland" } << "xcb"
                                              << ""
                                              << "" << true;
        // With nothing after it the argument has no effect and the variable decides: xcb, hence
        // false.
        QTest::newRow("argument without its value") << QStringList { "-platform" } << "xcb"
                                                    << ""
                                                    << "" << false;
    }

    void platformIsWayland()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, session);
        QFETCH(bool, wayland);
        // These byte arrays own the characters whose pointers go into the list below, so they have
        // to be named variables and not temporaries.
        const QByteArray platformValue = platform.toUtf8();
        const QByteArray displayValue = display.toUtf8();
        const QByteArray sessionValue = session.toUtf8();
        // An empty column becomes a null pointer and so removes the variable; otherwise the
        // developer's own session would leak into the result.
        const ScopedEnvironment scoped { { "QT_QPA_PLATFORM",
                                             platform.isEmpty() ? nullptr : platformValue.constData() },
            { "WAYLAND_DISPLAY", display.isEmpty() ? nullptr : displayValue.constData() },
            { "XDG_SESSION_TYPE", session.isEmpty() ? nullptr : sessionValue.constData() } };
        // Builds a command line as main() receives it. The storage is complete before pointers
        // into it are taken, because a later append could move the characters.
        QList<QByteArray> storage { "orvo-kanban" };
        for (const QString &argument : arguments)
            storage.append(argument.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &argument : storage)
            argv.push_back(argument.data());
        // argv ends with a null pointer that argc does not count: for "-platform xcb" argc is 3
        // and the array holds four pointers.
        argv.push_back(nullptr);
        QCOMPARE(WaylandSeat::platformIsWayland(int(storage.size()), argv.data()), wayland);
    }

    void seatlessTextInput_data()
    {
        // The fault needs two things at once: some text input manager is offered and wl_seat is
        // missing. The rows take away one or the other, down to an empty list of interfaces.
        QTest::addColumn<QByteArrayList>("interfaces");
        QTest::addColumn<bool>("fault");
        QTest::newRow("weston headless")
            << QByteArrayList { "wl_compositor", "zwp_text_input_manager_v1" } << true;
        QTest::newRow("text input v2")
            << QByteArrayList { "wl_compositor", "zwp_text_input_manager_v2" } << true;
        QTest::newRow("Qt's own text input")
            << QByteArrayList { "wl_compositor", "qt_text_input_method_manager_v1" } << true;
        QTest::newRow("a seat") << QByteArrayList { "wl_seat", "zwp_text_input_manager_v1" } << false;
        QTest::newRow("no text input") << QByteArrayList { "wl_compositor", "xdg_wm_base" } << false;
        QTest::newRow("nothing") << QByteArrayList {} << false;
    }

    void seatlessTextInput()
    {
        QFETCH(QByteArrayList, interfaces);
        QFETCH(bool, fault);
        QCOMPARE(WaylandSeat::hasSeatlessTextInput(interfaces), fault);
    }
};

// The test process itself needs no display, so it runs on a plain QCoreApplication; the windows
// belong to its children.
QTEST_GUILESS_MAIN(TestDesktopStart)

#include "tst_desktopstart.moc"
