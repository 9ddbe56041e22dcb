/*
 * Checks how preferences are declared as table rows, kept in a JSON file by PreferencesStore, and
 * offered to QML by AppPreferences. Values go in through typed setters, QML assignments or raw
 * JSON, and are read back from the same store, a fresh store or the file's bytes, so memory and
 * disk are both covered. Files in the application's own format are tested against
 * PreferenceTable::rows, while scoped, list and map rows are tried with the local table shapes.
 * Each test works on its own path below one temporary directory and so starts without stored
 * values.
 */
#include "Models/AppPreferences.h"
#include "Models/AutoReloadInterval.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/PreferenceScope.h"
#include "Storage/PreferenceTable.h"
#include "Storage/Preferences.h"
#include "Storage/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Scope = PreferenceRow::Scope;

namespace {

// The shapes the board's next preferences take, in a table of the test's own.
constexpr PreferenceRow shapes[] = {
    PreferenceRow::stringList("collapsedColumns").per(Scope::Backlog),
    PreferenceRow::integerMap("columnLimits").within(1, 999).per(Scope::Backlog),
    PreferenceRow::string("groupBy", "none").oneOf({ "none", "assignee", "priority" }).per(Scope::Backlog),
    PreferenceRow::boolean("compactCards", false),
    PreferenceRow::integer("staleAfterDays", 0).oneOf({ 7, 14, 30, 0 }), // 0: never
    PreferenceRow::integerList("starredMembers").per(Scope::Account),
};
// Evaluated while compiling, so a mistake in the table stops the build before a test runs. For
// example, the default 0 of staleAfterDays has to be among its choices 7, 14, 30 and 0.
static_assert(PreferenceTable::wellFormed(shapes));
// A repeated key, or a default outside its row's choices, does not compile.
constexpr PreferenceRow repeated[] = { PreferenceRow::boolean("a", true), PreferenceRow::integer("a", 1) };
// The two rows differ in type, but the shared key "a" alone is enough to reject the table.
static_assert(!PreferenceTable::wellFormed(repeated));
constexpr PreferenceRow badDefault[] = { PreferenceRow::integer("a", 3).oneOf({ 1, 2 }) };
static_assert(!PreferenceTable::wellFormed(badDefault));
// A row without a default reads as optional; the others as their type.
static_assert(std::is_same_v<Preferences::ValueOf<"preferredDisplayID">, std::optional<qint64>>);
// A list needs no optional: an absent one reads as an empty list.
static_assert(std::is_same_v<Preferences::ValueOf<"bookmarkedBacklogIDs">, QList<qint64>>);

// The scope used unless a test names another. Its host, account and backlog form the ids under
// which scoped values are stored.
const PreferenceScope board { "orvo.test", "me@orvo.test", 61 };

// A file that is missing or cannot be opened gives an empty array, not a failure.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper only; the failure is recorded, but the caller goes
// on. The file is closed when the function ends, so a store opened afterwards finds all bytes.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The elements are qint64, the type in which integer rows are read.
QVariantList integers(std::initializer_list<qint64> values)
{
    QVariantList list;
    for (const qint64 value : values)
        list.append(value);
    return list;
}

// What every row of the application reads as, by key.
QVariantMap readAll(const PreferencesStore &store)
{
    QVariantMap values;
    // The key is handed over with its length, so it need not end in a null character. The empty
    // scope names no owner, which suits values that belong to the application.
    for (const PreferenceRow &row : PreferenceTable::rows)
        values.insert(QString::fromLatin1(row.key.data(), qsizetype(row.key.size())),
            Preferences::variant(store, row, {}));
    return values;
}

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Counted up for each path, so no two tests or data rows share a file.
    int m_cases = 0;

    // Returns a name such as <root>/1/preferences.json without creating the file or its directory.
    // A store on it starts with defaults; whoever writes the file by hand has to create the
    // directory first.
    QString freshPath() { return m_root.filePath(QString::number(++m_cases) + "/preferences.json"); }
    QString fixture(const QString &name) { return QStringLiteral(PREFERENCE_FIXTURES "/") + name; }
    // Tests change the copy only, so the fixture still holds the original bytes to compare with
    // afterwards.
    QString copyOf(const QString &name)
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        put(path, contentOf(fixture(name)));
        return path;
    }

    // A property map of the test's shapes with a QML object bound to it.
    struct Bound {
        // Declared before the object on purpose: members are destroyed in reverse order, so the
        // QML object and its bindings go before the preferences they read.
        std::unique_ptr<AppPreferences> preferences;
        std::unique_ptr<QObject> object;
    };
    // The engine and the store are only borrowed and must outlive the result. If the QML does not
    // load, object stays null and the error is logged, so callers check it before use.
    Bound bind(QQmlEngine &engine, PreferencesStore &store, const PreferenceScope &scope = board)
    {
        Bound bound;
        bound.preferences = std::make_unique<AppPreferences>(store, shapes);
        // Set before the QML object exists, so its bindings read this scope's values from their
        // first evaluation.
        bound.preferences->setScope(scope);
        QQmlComponent component(&engine);
        // Each readonly property is a binding, so it follows a preference only if that preference
        // announces its changes. assign() looks the property up by name, which lets one function
        // write every key in the way QML would.
        component.setData(R"(
            import QtQml
            QtObject {
                required property var preferences
                readonly property var collapsed: preferences.collapsedColumns
                readonly property var limits: preferences.columnLimits
                readonly property string groupBy: preferences.groupBy
                readonly property bool compact: preferences.compactCards
                readonly property int staleAfter: preferences.staleAfterDays
                function assign(key, value) { preferences[key] = value }
            })",
            QUrl("qrc:/test.qml"));
        // A required property has to be supplied while the object is created; setting it
        // afterwards would be too late. The raw pointer hands over no ownership, which stays with
        // bound.preferences.
        bound.object.reset(component.createWithInitialProperties(
            { { "preferences", QVariant::fromValue<QObject *>(bound.preferences.get()) } }));
        if (!bound.object)
            qWarning() << component.errorString();
        return bound;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void filesWrittenEarlierStillRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("expected");
        // Many of these values differ from the defaults in the next row, such as page size 25
        // against 10 and timeout 12.5 against 30, so a key that was skipped would not go
        // unnoticed.
        QTest::newRow("every key set") << "written.json"
                                       << QVariantMap {
                                              { "apiURL", "https://orvo.test/api/v1" },
                                              { "websiteURL", "https://www.orvo.test" },
                                              { "backlogID", qint64(61) },
                                              { "pageSize", qint64(25) },
                                              { "timeout", 12.5 },
                                              { "hideDone", false },
                                              { "autoReloadSeconds", qint64(30) },
                                              { "preferredDisplayID", qint64(1234567) },
                                              { "bookmarkedBacklogIDs", integers({ 61, 3, 17 }) },
                                              { "notifyAboutMyTickets", false },
                                          };
        // A value of the wrong type does not spoil the file: each key falls back to its own
        // default. preferredDisplayID has none and reads as an invalid QVariant.
        QTest::newRow("every key of another type") << "invalid.json"
                                                   << QVariantMap {
                                                          { "apiURL", ORVO_KANBAN_DEFAULT_API_URL },
                                                          { "websiteURL", ORVO_KANBAN_DEFAULT_WEBSITE_URL },
                                                          { "backlogID", qint64(53) },
                                                          { "pageSize", qint64(10) },
                                                          { "timeout", 30.0 },
                                                          { "hideDone", true },
                                                          { "autoReloadSeconds", qint64(0) },
                                                          { "preferredDisplayID", QVariant() },
                                                          { "bookmarkedBacklogIDs", QVariantList() },
                                                          { "notifyAboutMyTickets", true },
                                                      };
    }

    void filesWrittenEarlierStillRead()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, expected);
        const QString path = copyOf(file);
        PreferencesStore store(path);
        // Every key of these files is still a row; a row added since reads as its default.
        for (auto value = expected.cbegin(); value != expected.cend(); ++value)
            QVERIFY2(Preferences::find(PreferenceTable::rows, value.key()), qPrintable(value.key()));
        // Taken from a store without a file, then overlaid with the expected values, which replace
        // those of equal key. staleAfterDays is not among the expected keys, so it stays at its
        // default of 14 and a new row needs no change to the fixtures.
        const QVariantMap defaults = readAll(PreferencesStore(freshPath()));
        QVariantMap wanted = defaults;
        wanted.insert(expected);
        QCOMPARE(readAll(store), wanted);

        // The same through the views' object, which has a property for every row,
        // and the connection settings.
        AppPreferences preferences(store, PreferenceTable::rows);
        // Together with contains() below, the equal count shows that there is one property for
        // each row and none besides.
        QCOMPARE(preferences.keys().size(), qsizetype(std::size(PreferenceTable::rows)));
        for (auto value = wanted.cbegin(); value != wanted.cend(); ++value) {
            QVERIFY(preferences.contains(value.key()));
            QCOMPARE(preferences.value(value.key()), value.value());
        }
        // ConnectionSettings reads the same keys by its own route, so it has to arrive at the same
        // values, defaults included.
        const ConnectionSettings settings = ConnectionSettings::load(store);
        QCOMPARE(settings.apiURL, expected.value("apiURL").toString());
        QCOMPARE(settings.backlogID, expected.value("backlogID").toLongLong());
        QCOMPARE(settings.timeout, expected.value("timeout").toDouble());
        // Reading writes nothing.
        QCOMPARE(contentOf(path), contentOf(fixture(file)));
    }

    void valuesAsEarlierVersionsMayHaveWrittenThem_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer written as 61.0")
            << QByteArray(R"({"backlogID":61.0})") << "backlogID" << QVariant(qint64(61));
        // What counts is the number, not its spelling: 6.1e1 is 61, a whole number, and is taken
        // as an integer.
        QTest::newRow("integer written as 6.1e1")
            << QByteArray(R"({"pageSize":6.1e1})") << "pageSize" << QVariant(qint64(61));
        QTest::newRow("floating written as 30")
            << QByteArray(R"({"timeout":30})") << "timeout" << QVariant(30.0);
        QTest::newRow("bookmarks with a 2.0") << QByteArray(R"({"bookmarkedBacklogIDs":[1,2.0]})")
                                              << "bookmarkedBacklogIDs" << QVariant(integers({ 1, 2 }));
        // One unusable element makes the whole list unusable: [1,2.5] reads as the empty list, not
        // as [1].
        QTest::newRow("bookmarks with a 2.5") << QByteArray(R"({"bookmarkedBacklogIDs":[1,2.5]})")
                                              << "bookmarkedBacklogIDs" << QVariant(QVariantList());
        // This is 2^64 - 1, above the largest qint64, 9223372036854775807. It must neither wrap
        // around nor be cut to fit.
        QTest::newRow("bookmarks beyond 64 bits")
            << QByteArray(R"({"bookmarkedBacklogIDs":[18446744073709551615]})") << "bookmarkedBacklogIDs"
            << QVariant(QVariantList());
        // It ran as off, and now reads as off.
        QTest::newRow("auto reload naming no choice")
            << QByteArray(R"({"autoReloadSeconds":7})") << "autoReloadSeconds" << QVariant(qint64(0));
        QTest::newRow("auto reload of a choice")
            << QByteArray(R"({"autoReloadSeconds":300})") << "autoReloadSeconds" << QVariant(qint64(300));
        // Quiet cards: after 7, 14 or 30 days, or never (0); any other number is the default.
        QTest::newRow("quiet cards never")
            << QByteArray(R"({"staleAfterDays":0})") << "staleAfterDays" << QVariant(qint64(0));
        QTest::newRow("quiet cards after a month")
            << QByteArray(R"({"staleAfterDays":30})") << "staleAfterDays" << QVariant(qint64(30));
        // The application's row falls back to 14, while the row of the same name in shapes falls
        // back to 0.
        QTest::newRow("quiet cards after no choice")
            << QByteArray(R"({"staleAfterDays":10})") << "staleAfterDays" << QVariant(qint64(14));
        QTest::newRow("quiet cards unset") << QByteArray("{}") << "staleAfterDays" << QVariant(qint64(14));
        QTest::newRow("display written as 4.0")
            << QByteArray(R"({"preferredDisplayID":4.0})") << "preferredDisplayID" << QVariant(qint64(4));
        // Without a default, absence stays visible: the result is an invalid QVariant, not 0.
        QTest::newRow("display absent") << QByteArray("{}") << "preferredDisplayID" << QVariant();
    }

    void valuesAsEarlierVersionsMayHaveWrittenThem()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const QString path = freshPath();
        // put() does not create directories, so the numbered one has to exist before the file is
        // written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        put(path, file);
        const PreferencesStore store(path);
        QCOMPARE(readAll(store).value(key), expected);
    }

    // The typed setters write the file as it always was, byte for byte.
    void writingKeepsTheFormat()
    {
        const QString path = freshPath();
        PreferencesStore store(path);
        // The values are those of the row "every key set", so the fixture serves both ways: read
        // there, written here. The store also creates the missing directory, as nothing else does
        // so for this path.
        ConnectionSettings { "https://orvo.test/api/v1", "https://www.orvo.test", 61, 25, 12.5 }.save(store);
        QVERIFY(Preferences::setValue<"hideDone">(store, false));
        QVERIFY(Preferences::setValue<"autoReloadSeconds">(store, 30));
        QVERIFY(Preferences::setValue<"preferredDisplayID">(store, 1234567));
        QVERIFY(Preferences::setValue<"bookmarkedBacklogIDs">(store, { 61, 3, 17 }));
        QVERIFY(Preferences::setValue<"notifyAboutMyTickets">(store, false));
        QCOMPARE(contentOf(path), contentOf(fixture("written.json")));
    }

    // A change through the views' object rewrites its own key only: the
    // others, unusable or unknown, stay as they were.
    void changingOneKeepsTheOthers()
    {
        // Starts from the file in which every value has the wrong type, because rewriting it from
        // the values as read would replace all of them with defaults.
        const QString path = copyOf("invalid.json");
        PreferencesStore store(path);
        AppPreferences preferences(store, PreferenceTable::rows);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nQtObject { required property var p; function hide() { p.hideDone = false } }",
            QUrl("qrc:/hide.qml"));
        // Declared after the preferences and the engine, so it is destroyed before both.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({ { "p", QVariant::fromValue<QObject *>(&preferences) } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(object.get(), "hide");
        QByteArray expected = contentOf(fixture("invalid.json"));
        // The expected file is the fixture with this one value exchanged, the text "false" for the
        // Boolean. All other bytes, spacing and order included, have to be the same.
        expected.replace(R"("hideDone":"false")", R"("hideDone":false)");
        QCOMPARE(contentOf(path), expected);
        QCOMPARE(preferences.value("hideDone"), QVariant(false));
    }

    void autoReloadChoicesAreTheIntervals()
    {
        QList<qint64> intervals;
        for (const AutoReloadInterval interval : AutoReloadInterval::all())
            intervals.append(interval.rawValue());
        // The choices are kept twice, in the table and in AutoReloadInterval. An interval added,
        // removed or moved in just one of them fails here, as the lists also compare by order.
        const PreferenceRow &row = Preferences::row<"autoReloadSeconds">;
        QCOMPARE(QList<qint64>(row.integerChoices.begin(), row.integerChoices.end()), intervals);
    }

    // What QML assigns is stored in the row's shape, read back by a fresh
    // store, and seen by the bindings.
    void shapesRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("assigned");
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<QByteArray>("stored");
        // Scoped values sit one level deeper in the file: the preference's key holds an object
        // with one entry for each owner's id, such as "groupBy":{"<id>":"assignee"}.
        const QString id = board.id(Scope::Backlog);
        QTest::newRow("list of strings, per backlog")
            << "collapsedColumns" << QVariant(QStringList { "todo", "done" })
            << QVariant(QStringList { "todo", "done" })
            << QByteArray(R"({")" + id.toLatin1() + R"(":["todo","done"]})");
        // The 3.0 is a whole number, so it is stored as 3 and read as an integer. Both limits lie
        // within the row's bounds of 1 and 999.
        QTest::newRow("limits per column, per backlog")
            << "columnLimits" << QVariant(QVariantMap { { "todo", 5 }, { "doing", 3.0 } })
            << QVariant(QVariantMap { { "doing", qint64(3) }, { "todo", qint64(5) } })
            << QByteArray(R"({")" + id.toLatin1() + R"(":{"doing":3,"todo":5}})");
        QTest::newRow("a choice of strings, per backlog")
            << "groupBy" << QVariant("assignee") << QVariant("assignee")
            << QByteArray(R"({")" + id.toLatin1() + R"(":"assignee"})");
        QTest::newRow("a Boolean") << "compactCards" << QVariant(true) << QVariant(true)
                                   << QByteArray("true");
        // A number from QML may arrive as a double. 14.0 equals the choice 14, so it is accepted
        // and stored without a fraction.
        QTest::newRow("a choice of integers, as QML's double")
            << "staleAfterDays" << QVariant(14.0) << QVariant(qint64(14)) << QByteArray("14");
        // The entry is named by the account's id here, so the list belongs to the account and not
        // to a single backlog.
        QTest::newRow("list of integers, per account")
            << "starredMembers" << QVariant(QVariantList { 4, 2 }) << QVariant(integers({ 4, 2 }))
            << QByteArray(R"({")" + board.id(Scope::Account).toLatin1() + R"(":[4,2]})");
    }

    void shapesRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, assigned);
        QFETCH(QVariant, read);
        QFETCH(QByteArray, stored);
        const QString path = freshPath();
        PreferencesStore store(path);
        QQmlEngine engine;
        Bound bound = bind(engine, store);
        QVERIFY(bound.object);
        // Created after the binding, so only the assignment below is counted.
        QSignalSpy changes(bound.preferences.get(), &AppPreferences::valueChanged);
        // A QML function with untyped parameters takes QVariants, so both arguments have to be
        // passed as that type for the call to find it.
        QMetaObject::invokeMethod(
            bound.object.get(), "assign", Q_ARG(QVariant, key), Q_ARG(QVariant, assigned));
        QCOMPARE(bound.preferences->value(key), read);
        // One assignment announces one change, not one for the property and another for the store.
        QCOMPARE(changes.size(), 1);

        const QJsonObject file = QJsonDocument::fromJson(contentOf(path)).object();
        // A bare value such as true or 14 is no JSON document of its own, so it is wrapped in an
        // array for parsing. Comparing parsed values also leaves spacing and the order of keys out
        // of it.
        QCOMPARE(QJsonDocument::fromJson("[" + stored + "]").array().at(0), file.value(key));
        // A second store on the same path knows only what the file holds, so this shows that the
        // value was saved and not just kept in memory.
        const PreferencesStore reread(path);
        const PreferenceRow *row = Preferences::find(shapes, key);
        QVERIFY(row);
        QCOMPARE(Preferences::variant(reread, *row, board), read);
    }

    // A value outside a row's rules is refused from QML and unusable in the file.
    void valuesOutsideTheRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("byDefault");
        QTest::newRow("a string not among the choices")
            << "groupBy" << QVariant("sideways") << QVariant("none");
        // 10 lies between the choices 7 and 14, but it is not moved to the nearest one.
        QTest::newRow("an integer not among the choices")
            << "staleAfterDays" << QVariant(10) << QVariant(qint64(0));
        // 7.5 is neither rounded nor cut to the valid choice 7.
        QTest::newRow("a fraction for an integer")
            << "staleAfterDays" << QVariant(7.5) << QVariant(qint64(0));
        // 0 is just below the lower bound of 1. A single limit out of bounds makes the whole map
        // unusable.
        QTest::newRow("a limit below the bounds")
            << "columnLimits" << QVariant(QVariantMap { { "todo", 0 } }) << QVariant(QVariantMap());
        // Text is not converted, even where it spells a number within the bounds.
        QTest::newRow("a limit that is text")
            << "columnLimits" << QVariant(QVariantMap { { "todo", "5" } }) << QVariant(QVariantMap());
        QTest::newRow("a list with a number among its strings")
            << "collapsedColumns" << QVariant(QVariantList { "todo", 3 }) << QVariant(QStringList());
        QTest::newRow("text for a Boolean") << "compactCards" << QVariant("yes") << QVariant(false);
    }

    void valuesOutsideTheRules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, byDefault);
        const PreferenceRow *row = Preferences::find(shapes, key);
        QVERIFY(row);

        // From QML: the property keeps its value and nothing is written.
        const QString path = freshPath();
        PreferencesStore store(path);
        QQmlEngine engine;
        Bound bound = bind(engine, store);
        QVERIFY(bound.object);
        QMetaObject::invokeMethod(bound.object.get(), "assign", Q_ARG(QVariant, key), Q_ARG(QVariant, value));
        // Nothing was set before, so the value that is kept is the default.
        QCOMPARE(bound.preferences->value(key), byDefault);
        // A refused value never reaches the store's file. As this path is fresh, even creating the
        // file would be a mistake.
        QVERIFY(!QFileInfo::exists(path));

        // In the file: it reads as the default.
        const QJsonValue json = QJsonValue::fromVariant(value);
        PreferencesStore written(freshPath());
        // setJson() takes the value as it is, without the row's rules, and so stands in for a file
        // with unusable content. An application value goes directly under the key, a scoped one
        // under its owner's id.
        written.setJson(key,
            row->scope == Scope::Application ? json
                                             : QJsonValue(QJsonObject { { board.id(row->scope), json } }));
        QCOMPARE(Preferences::variant(written, *row, board), byDefault);
        // Setting the value from C++ meets the same rules: the setter returns false.
        QVERIFY(!Preferences::setVariant(written, *row, value, board));
    }

    // Each backlog keeps its own value, named as the saved boards name their
    // owner: the host and account regardless of case.
    void scopesKeepTheirOwnValues_data()
    {
        QTest::addColumn<PreferenceScope>("other");
        QTest::addColumn<bool>("same");
        // Host and account differ from board in case only, so both scopes have to give the same id
        // and see one value.
        QTest::newRow("the same, cased otherwise")
            << PreferenceScope { "ORVO.test", "Me@Orvo.Test", 61 } << true;
        QTest::newRow("another backlog") << PreferenceScope { "orvo.test", "me@orvo.test", 62 } << false;
        QTest::newRow("another account") << PreferenceScope { "orvo.test", "you@orvo.test", 61 } << false;
        QTest::newRow("another service") << PreferenceScope { "orvo.example", "me@orvo.test", 61 } << false;
        // An empty account is an owner of its own and must not match the values of a known one.
        QTest::newRow("no account known") << PreferenceScope { "orvo.test", "", 61 } << false;
    }

    void scopesKeepTheirOwnValues()
    {
        QFETCH(PreferenceScope, other);
        QFETCH(bool, same);
        PreferencesStore store(freshPath());
        QQmlEngine engine;
        Bound bound = bind(engine, store);
        QVERIFY(bound.object);
        QMetaObject::invokeMethod(
            bound.object.get(), "assign", Q_ARG(QVariant, "groupBy"), Q_ARG(QVariant, "priority"));
        QCOMPARE(bound.object->property("groupBy").toString(), "priority");

        // The binding follows the scope, both ways.
        bound.preferences->setScope(other);
        // Nothing is assigned after the scope changes, so the binding can only be right if
        // setScope() announces the values that differ. Another owner sees the default "none".
        QCOMPARE(bound.object->property("groupBy").toString(), same ? "priority" : "none");
        QCOMPARE(bound.preferences->value("compactCards"), QVariant(false)); // the application's stays
        // Going back shows that the first owner's value was kept while another scope was in use.
        bound.preferences->setScope(board);
        QCOMPARE(bound.object->property("groupBy").toString(), "priority");
        QCOMPARE(bound.preferences->value("groupBy"), QVariant("priority"));
    }

    // Setting a backlog's value back to its default forgets it, so the file
    // holds only what the user changed.
    void aScopeBackAtItsDefaultIsForgotten()
    {
        const QString path = freshPath();
        PreferencesStore store(path);
        const PreferenceRow &groupBy = *Preferences::find(shapes, u"groupBy");
        // Same host and account, another backlog: the id differs from that of board, so both
        // values stand side by side under one key.
        const PreferenceScope second { board.host, board.account, 62 };
        QVERIFY(Preferences::setVariant(store, groupBy, "assignee", board));
        QVERIFY(Preferences::setVariant(store, groupBy, "priority", second));
        QCOMPARE(store.json("groupBy").toObject().size(), 2);
        // Only this owner's entry goes; the other backlog keeps "priority".
        QVERIFY(Preferences::setVariant(store, groupBy, "none", board));
        QCOMPARE(store.json("groupBy").toObject().keys(), QStringList { second.id(Scope::Backlog) });
        QVERIFY(Preferences::setVariant(store, groupBy, "none", second));
        // When the last entry goes, the key goes with it; no empty object is left behind.
        QVERIFY(store.json("groupBy").isUndefined());
        // The file stays, holding an empty object and a line break.
        QCOMPARE(contentOf(path), QByteArray("{}\n"));
    }

    // Whoever changes the store, every object over it sees the change, and
    // a binding with it.
    void bindingsFollowTheStore()
    {
        PreferencesStore store(freshPath());
        QQmlEngine engine;
        Bound first = bind(engine, store);
        Bound second = bind(engine, store);
        QVERIFY(first.object && second.object);
        // The signal belongs to a property declared in QML, so there is no C++ member to point to
        // and it has to be named as text.
        QSignalSpy notified(second.object.get(), SIGNAL(collapsedChanged()));

        QMetaObject::invokeMethod(first.object.get(), "assign", Q_ARG(QVariant, "collapsedColumns"),
            Q_ARG(QVariant, QVariantList { "todo" }));
        // The assignment went through the first object, so the second can know the value only by
        // way of the shared store.
        QCOMPARE(second.object->property("collapsed").toStringList(), QStringList { "todo" });
        QCOMPARE(notified.size(), 1);

        const PreferenceRow &collapsed = *Preferences::find(shapes, u"collapsedColumns");
        // This time the store is changed directly, without either object, and both have to follow.
        QVERIFY(Preferences::setVariant(store, collapsed, QStringList { "todo", "done" }, board));
        QCOMPARE(first.object->property("collapsed").toStringList(), (QStringList { "todo", "done" }));
        QCOMPARE(notified.size(), 2);
        // Another backlog's change is none of this one's.
        QVERIFY(
            Preferences::setVariant(store, collapsed, QStringList { "x" }, { board.host, board.account, 9 }));
        // The entry changed under the same key but for backlog 9, so for this scope the value is
        // still the same and the count stays at 2.
        QCOMPARE(notified.size(), 2);

        // Raw JSON written to the store reaches the bindings as well, here for a row that belongs
        // to the application and has no owner's entry.
        store.setJson("staleAfterDays", QJsonValue(30));
        QCOMPARE(second.object->property("staleAfter").toInt(), 30);
        // Removing the key brings back the row's default, 0 in this table, and the binding has to
        // follow that too.
        store.remove("staleAfterDays");
        QCOMPARE(first.object->property("staleAfter").toInt(), 0);
    }

    // A misspelt key is an error, not a new preference.
    void noPropertyBeyondTheTable()
    {
        PreferencesStore store(freshPath());
        QQmlEngine engine;
        Bound bound = bind(engine, store);
        QVERIFY(bound.object);
        // Keys are matched by case, so "groupby" is not "groupBy". The count below would grow if
        // the assignment had added a property.
        QMetaObject::invokeMethod(
            bound.object.get(), "assign", Q_ARG(QVariant, "groupby"), Q_ARG(QVariant, "none"));
        QVERIFY(!bound.preferences->contains("groupby"));
        QCOMPARE(bound.preferences->keys().size(), qsizetype(std::size(shapes)));
    }
};

QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
