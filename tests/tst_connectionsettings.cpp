/*
 * Checks, against real files under a temporary root, how connection settings live in a JSON
 * preferences file and how session text lives in one file per host. The usual path is to take a
 * fresh folder, plant bytes or write through a store, then check both the getters and the raw
 * bytes, often through a second store so that nothing rests on memory. ConnectionSettings sits on
 * top of PreferencesStore: load() takes typed values by key and falls back to built-in ones, and
 * configuration() turns the result into a checked configuration or throws. The cases share the
 * isolated root and a folder counter, nothing else.
 */
#include "Client/KanbanError.h"
#include "Files/FileError.h"
#include "IsolatedHome.h"
#include "Storage/AppFolders.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes missing parent folders and replaces what the file held. The file is closed when the
// function ends, so the bytes are on disk before a store opens the path. A failed check returns
// from this helper alone: the test is marked as failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty array as an empty file, so compare with
// non-empty bytes when the file has to exist.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Permission bits of the file, or -1 when stat fails, which equals no real mode. stat follows
// links, so a link gives its target's mode.
int mode(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // st_mode also holds the file type: a regular file with 0600 has 0100600, and the mask leaves
    // 0600.
    return int(info.st_mode & 07777);
}

// The getters that find a value under the key; a value other than a number
// reads as one type at most.
QStringList readableAs(const PreferencesStore &store, const QString &key)
{
    // The order of these checks is the order of the names in the result, and the tables compare
    // whole lists, so "integer" has to stay before "floating". The getters return optionals: a
    // stored false, 0 or empty text still counts as found.
    QStringList types;
    if (store.string(key))
        types << QStringLiteral("string");
    if (store.integer(key))
        types << QStringLiteral("integer");
    if (store.floating(key))
        types << QStringLiteral("floating");
    if (store.boolean(key))
        types << QStringLiteral("boolean");
    if (store.integerArray(key))
        types << QStringLiteral("integerArray");
    return types;
}

} // namespace

// Qt Test runs the private slots as test cases. A slot ending in _data fills a table, and the slot
// of the same name without the ending runs once for each row, fetching columns by name and exact
// type. One object serves the whole run, so the members outlive a single case.
class TestConnectionSettings : public QObject {
    Q_OBJECT

private:
    // A folder of its own for each case, so no case sees another's files.
    QString freshFolder() { return m_root.path() + u"/case-" + QString::number(++m_cases); }
    // Only builds a path; no folder is made, so a case can check that reading leaves the disk
    // untouched. A second call gives another folder, so a case that reopens its file has to keep
    // the path in a variable.
    QString freshPreferences() { return freshFolder() + u"/Orvo Kanban/preferences.json"; }

    // The built-in settings, taken from a store whose file does not exist, so that every key is
    // absent. The path is fresh at each call, so files the running case has written cannot leak
    // into the expected values.
    ConnectionSettings defaults()
    {
        const PreferencesStore empty(freshPreferences());
        return ConnectionSettings::load(empty);
    }

    IsolatedHome m_root;
    // Raised before use, so the first folder is case-1. It does not go back between cases or rows.
    int m_cases = 0;

private Q_SLOTS:
    // When this check fails Qt Test runs none of the cases, so they can rely on a usable root.
    void initTestCase() { QVERIFY(m_root.isValid()); }

    // The one case that uses the standard locations and the shared store; the others pass a path
    // of their own.
    void standardLocationsFollowXdg()
    {
        QCOMPARE(AppFolders::preferencesFile(), m_root.path() + u"/config/Orvo Kanban/preferences.json");
        QCOMPARE(AppFolders::applicationSupport(), m_root.path() + u"/data/Orvo Kanban");
        QCOMPARE(PreferencesStore::standard().path(), AppFolders::preferencesFile());
        // Compares addresses: both calls have to give the same object. A store keeps its values in
        // memory, so two objects for one file could drift apart.
        QCOMPARE(&PreferencesStore::standard(), &PreferencesStore::standard());

        ConnectionSettings settings = ConnectionSettings::load();
        // 33 differs from the built-in 10, so finding it later proves that a write took place.
        settings.pageSize = 33;
        settings.save();
        // A separate store reads the file itself, which shows that save() without an argument
        // reached the disk and not just the shared store's memory.
        QCOMPARE(PreferencesStore(AppFolders::preferencesFile()).integer(QStringLiteral("pageSize")), 33);
        QCOMPARE(ConnectionSettings::load(), settings);

        const CredentialStore credentials;
        QCOMPARE(credentials.directory(), AppFolders::applicationSupport());
        // Making the store touches no file.
        QVERIFY(!QFileInfo::exists(credentials.directory()));
    }

    void loadOnEmptyStoreGivesDefaults()
    {
        const QString path = freshPreferences();
        const PreferencesStore store(path);
        const ConnectionSettings settings = ConnectionSettings::load(store);
        QCOMPARE(settings.backlogID, 53);
        QCOMPARE(settings.pageSize, 10);
        QCOMPARE(settings.timeout, 30.0);
        // The addresses are held to their scheme alone, while the numbers above are fixed by
        // value, so changing a built-in number means changing this case too.
        QVERIFY(settings.apiURL.startsWith(u"https://"));
        QVERIFY(settings.websiteURL.startsWith(u"https://"));
        // The built-in connection is usable as it is.
        QCOMPARE(settings.configuration().pageSize(), 10);
        // Loading fills in the missing values in memory and must not write them out.
        QVERIFY(!QFileInfo::exists(path));
    }

    // Each row gives a file, a key in it, and the getters expected to find a value there. The
    // lists are in the order that readableAs() builds.
    void otherTypeReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("readsAs");

        const QStringList none;
        const QStringList string { QStringLiteral("string") };
        const QStringList integer { QStringLiteral("integer") };
        const QStringList floating { QStringLiteral("floating") };
        const QStringList boolean { QStringLiteral("boolean") };
        const QStringList integerArray { QStringLiteral("integerArray") };

        // A whole number within qint64 is found by both number getters, so 5 reads as integer and
        // as floating.
        const QStringList number { QStringLiteral("integer"), QStringLiteral("floating") };

        // Text is not converted: "54" is no backlog number, and the connection falls back to 53.
        QTest::newRow("backlogID as string")
            << QByteArray(R"({"backlogID":"54"})") << QStringLiteral("backlogID") << string;
        // 2.5 is neither cut to 2 nor rounded to 3; the integer getter finds nothing.
        QTest::newRow("pageSize as fraction")
            << QByteArray(R"({"pageSize":2.5})") << QStringLiteral("pageSize") << floating;
        QTest::newRow("apiURL as number")
            << QByteArray(R"({"apiURL":5})") << QStringLiteral("apiURL") << number;
        QTest::newRow("websiteURL as null")
            << QByteArray(R"({"websiteURL":null})") << QStringLiteral("websiteURL") << none;
        // The highest qint64 is 9223372036854775807. This number is larger, so the integer getter
        // has to refuse it instead of wrapping round, while a double can still hold it
        // approximately.
        QTest::newRow("backlogID beyond qint64")
            << QByteArray(R"({"backlogID":18446744073709551615})") << QStringLiteral("backlogID") << floating;
        // 1e19 is a whole number too, but lies above the limit of about 9.22e18, so being whole is
        // not enough.
        QTest::newRow("backlogID past qint64 as a fraction")
            << QByteArray(R"({"backlogID":1e19})") << QStringLiteral("backlogID") << floating;
        QTest::newRow("timeout as object")
            << QByteArray(R"({"timeout":{"seconds":30}})") << QStringLiteral("timeout") << none;
        QTest::newRow("Boolean kept")
            << QByteArray(R"({"hideDone":true})") << QStringLiteral("hideDone") << boolean;
        QTest::newRow("integer array")
            << QByteArray(R"({"collapsed":[1,-2,3]})") << QStringLiteral("collapsed") << integerArray;
        // With no element of a wrong type the empty array is a valid value, distinct from a
        // missing key.
        QTest::newRow("empty array") << QByteArray(R"({"collapsed":[]})") << QStringLiteral("collapsed")
                                     << integerArray;
        // One unsuitable element makes the whole array unreadable: [1,2.5] does not come back as
        // [1].
        QTest::newRow("array with a fraction")
            << QByteArray(R"({"collapsed":[1,2.5]})") << QStringLiteral("collapsed") << none;
        QTest::newRow("array with a number past qint64")
            << QByteArray(R"({"collapsed":[1,18446744073709551615]})") << QStringLiteral("collapsed") << none;
        QTest::newRow("array with a string")
            << QByteArray(R"({"collapsed":[1,"2"]})") << QStringLiteral("collapsed") << none;
        QTest::newRow("array of arrays")
            << QByteArray(R"({"collapsed":[[1]]})") << QStringLiteral("collapsed") << none;
    }

    void otherTypeReadsAsAbsent()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QStringList, readsAs);

        const QString path = freshPreferences();
        writeFile(path, json);
        PreferencesStore store(path);
        QCOMPARE(readableAs(store, key), readsAs);
        // Every row has to load as the built-in settings: its value either does not suit the
        // connection's field, or sits under a key the connection does not use.
        QCOMPARE(ConnectionSettings::load(store), defaults());

        // Saving the connection rewrites its own keys and keeps every other one as it was.
        defaults().save(store);
        const PreferencesStore reopened(path);
        const QStringList connectionKeys { QStringLiteral("apiURL"), QStringLiteral("websiteURL"),
            QStringLiteral("backlogID"), QStringLiteral("pageSize"), QStringLiteral("timeout") };
        // For the connection's own keys the old value has just been replaced, for example "54" by
        // 53, so the row's expectation no longer applies to them.
        if (!connectionKeys.contains(key))
            QCOMPARE(readableAs(reopened, key), readsAs);
        QCOMPARE(ConnectionSettings::load(reopened), defaults());
    }

    // A number is a number however it is written: a whole value where an
    // integer is wanted is that integer, any number where a floating one is
    // wanted is that number. The file keeps the number as integer or floating
    // point, as it was written.
    void numbersReadByValue_data()
    {
        // The expected text in the last column ends with a comma. This proves that the number
        // stops there and that the newly set key follows it, so 5 cannot pass for 5.0.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("integer"); // invalid: reads as absent
        QTest::addColumn<QVariant>("floating");
        QTest::addColumn<QByteArray>("rewritten"); // the file's start after another key changed

        QTest::newRow("timeout 5") << QByteArray(R"({"timeout":5})") << "timeout" << QVariant(qint64(5))
                                   << QVariant(5.0) << QByteArray(R"({"timeout":5,)");
        QTest::newRow("pageSize 4.0")
            << QByteArray(R"({"pageSize":4.0})") << "pageSize" << QVariant(qint64(4)) << QVariant(4.0)
            << QByteArray(R"({"pageSize":4.0,)");
        // The spelling is not kept, but the kind is: 2e1 comes back as 20.0, still floating point,
        // and not as 20.
        QTest::newRow("backlogID 2e1")
            << QByteArray(R"({"backlogID":2e1})") << "backlogID" << QVariant(qint64(20)) << QVariant(20.0)
            << QByteArray(R"({"backlogID":20.0,)");
        // -0.0 and 0.0 compare as equal, so the getter check cannot see a lost sign; the rewritten
        // text is what shows it.
        QTest::newRow("negative zero")
            << QByteArray(R"({"pageSize":-0.0})") << "pageSize" << QVariant(qint64(0)) << QVariant(-0.0)
            << QByteArray(R"({"pageSize":-0.0,)");
        QTest::newRow("pageSize 2.5") << QByteArray(R"({"pageSize":2.5})") << "pageSize" << QVariant()
                                      << QVariant(2.5) << QByteArray(R"({"pageSize":2.5,)");
        // This is 2^63, one more than the highest qint64. A check against the limit turned into a
        // double would let it through, because that limit rounds up to this same value.
        QTest::newRow("whole but past qint64")
            << QByteArray(R"({"backlogID":9223372036854775808.0})") << "backlogID" << QVariant()
            << QVariant(9223372036854775808.0) << QByteArray(R"({"backlogID":9223372036854775808.0,)");
        // The range is not symmetric: -2^63 is the lowest qint64 and exact as a double, so it has
        // to be accepted where 2^63 is refused.
        QTest::newRow("lowest qint64 as a fraction")
            << QByteArray(R"({"backlogID":-9223372036854775808.0})") << "backlogID"
            << QVariant(std::numeric_limits<qint64>::min()) << QVariant(-9223372036854775808.0)
            << QByteArray(R"({"backlogID":-9223372036854775808.0,)");
        // As a double this number rounds to 18446744073709551616, yet the file must get its own
        // digits back, so the store cannot keep it as a double alone.
        QTest::newRow("integer past qint64")
            << QByteArray(R"({"timeout":18446744073709551615})") << "timeout" << QVariant()
            << QVariant(18446744073709551615.0) << QByteArray(R"({"timeout":18446744073709551615,)");
    }

    void numbersReadByValue()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, floating);
        const QString path = freshPreferences();
        writeFile(path, json);
        PreferencesStore store(path);
        // An invalid QVariant in the table stands for an empty optional, so absence is compared as
        // strictly as a value.
        QCOMPARE(store.integer(key),
            integer.isValid() ? std::optional<qint64>(integer.toLongLong()) : std::optional<qint64>());
        QCOMPARE(store.floating(key),
            floating.isValid() ? std::optional<double>(floating.toDouble()) : std::optional<double>());
        QVERIFY(!store.string(key));
        QVERIFY(!store.boolean(key));

        // The connection takes each as its field's type needs it.
        const ConnectionSettings settings = ConnectionSettings::load(store);
        const ConnectionSettings standard = defaults();
        // The timeout takes the floating reading, so 5 becomes 5.0. The two integer fields take
        // the integer reading and fall back when there is none: a page size of 2.5 loads as the
        // built-in 10, and 4.0 as 4.
        if (key == u"timeout")
            QCOMPARE(settings.timeout, floating.toDouble());
        else if (key == u"pageSize")
            QCOMPARE(settings.pageSize, integer.isValid() ? integer.toLongLong() : standard.pageSize);
        else
            QCOMPARE(settings.backlogID, integer.isValid() ? integer.toLongLong() : standard.backlogID);

        // Another key changed: the number is written back as it was.
        QFETCH(QByteArray, rewritten);
        // Setting a key that was absent forces a rewrite of the whole file, since a value that
        // does not change would write nothing.
        store.setBoolean(QStringLiteral("hideDone"), true);
        QVERIFY2(fileBytes(path).startsWith(rewritten), fileBytes(path).constData());
    }

    // Unlike the table above, this puts several such numbers in one file and follows them through
    // to configuration().
    void settingsReadWrittenByHand()
    {
        const QString path = freshPreferences();
        writeFile(path, R"({"backlogID":61.0,"pageSize":4.0,"timeout":5,"bookmarkedBacklogIDs":[61.0,53]})");
        const PreferencesStore store(path);
        const ConnectionSettings settings = ConnectionSettings::load(store);
        QCOMPARE(settings.backlogID, 61);
        QCOMPARE(settings.pageSize, 4);
        QCOMPARE(settings.timeout, 5.0);
        // Elements are read by value as well, so 61.0 counts as the integer 61 and does not spoil
        // the array.
        QCOMPARE(store.integerArray(QStringLiteral("bookmarkedBacklogIDs")), (QList<qint64> { 61, 53 }));
        QCOMPARE(settings.configuration().pageSize(), 4);
        QCOMPARE(settings.configuration().timeout(), 5.0);
    }

    void typedValuesSurviveReopening()
    {
        const QString path = freshPreferences();
        // Holds what a careless writer or reader would lose: blanks at both ends, a letter outside
        // ASCII, a quote, a backslash, a slash, a line break and a control character.
        const QString text = QStringLiteral(" é \"quoted\" \\ / \n\u0001 ");
        // Not representable as a double: it must not pass through one.
        const qint64 exact = -9007199254740993;
        // The limits check the integers inside arrays. Through a double the highest one would
        // become 9223372036854775808, which no longer fits.
        const QList<qint64> numbers { 3, -1, std::numeric_limits<qint64>::max(),
            std::numeric_limits<qint64>::min() };
        {
            // The inner block ends this store before the file is opened again, so the values below
            // can come from the disk alone.
            PreferencesStore store(path);
            store.setString(QStringLiteral("s"), text);
            store.setInteger(QStringLiteral("i"), exact);
            store.setFloating(QStringLiteral("f"), 30.0);
            store.setFloating(QStringLiteral("tiny"), 1e-300);
            store.setBoolean(QStringLiteral("b"), false);
            store.setIntegerArray(QStringLiteral("a"), numbers);
            // An empty list is stored as a value; it does not remove the key.
            store.setIntegerArray(QStringLiteral("none"), {});
        }
        const PreferencesStore reopened(path);
        QCOMPARE(reopened.string(QStringLiteral("s")), text);
        QCOMPARE(reopened.integer(QStringLiteral("i")), exact);
        QCOMPARE(reopened.floating(QStringLiteral("f")), 30.0);
        QCOMPARE(reopened.floating(QStringLiteral("tiny")), 1e-300);
        QCOMPARE(reopened.boolean(QStringLiteral("b")), false);
        QCOMPARE(reopened.integerArray(QStringLiteral("a")), numbers);
        QCOMPARE(reopened.integerArray(QStringLiteral("none")), QList<qint64>());
        // These keys read as one type each. "tiny" is among them because 1e-300 is not whole and
        // must not read as the integer 0.
        for (const char *key : { "s", "tiny", "b", "a", "none" })
            QCOMPARE(readableAs(reopened, QString::fromLatin1(key)).size(), 1);
        // Whole numbers, read as either.
        for (const char *key : { "i", "f" })
            QCOMPARE(readableAs(reopened, QString::fromLatin1(key)),
                (QStringList { QStringLiteral("integer"), QStringLiteral("floating") }));
        QCOMPARE(readableAs(reopened, QStringLiteral("missing")), QStringList());
        // The file still tells them apart: each is written back as it was set.
        QVERIFY(fileBytes(path).contains(R"("i":-9007199254740993,"f":30.0,)"));
    }

    void saveThenLoadInNewStore()
    {
        const QString path = freshPreferences();
        // All five fields get values other than the built-in ones, so a field that save() or
        // load() forgets shows up as a difference.
        ConnectionSettings settings;
        settings.apiURL = QStringLiteral("https://kanban.example:8443/api/v2");
        settings.websiteURL = QStringLiteral("https://kanban.example");
        settings.backlogID = 7;
        settings.pageSize = 25;
        settings.timeout = 12.5;
        {
            PreferencesStore store(path);
            settings.save(store);
        }
        QCOMPARE(ConnectionSettings::load(PreferencesStore(path)), settings);

        // Saves again over a file that already has the keys, so this checks replacing where the
        // first half checked adding.
        ConnectionSettings standardOnes = defaults();
        PreferencesStore store(path);
        standardOnes.save(store);
        QCOMPARE(ConnectionSettings::load(PreferencesStore(path)), standardOnes);
        const QByteArray text = fileBytes(path);
        // The exact text fixes the order of the keys and the form of the numbers: the timeout is
        // last, and it stays 30.0 because it is a floating value.
        const QByteArray numbers = R"("backlogID":53,"pageSize":10,"timeout":30.0})";
        // Built from the loaded address, so the case need not spell it out. It also requires the
        // slashes to be written plain, not as \/.
        const QByteArray api = "\"apiURL\":\"" + standardOnes.apiURL.toUtf8() + '"';
        QVERIFY2(text.contains(numbers), text.constData());
        QVERIFY2(text.contains(api), text.constData());
    }

    void unknownKeysSurviveRewrite()
    {
        const QString path = freshPreferences();
        // The blanks between tokens are meant to go. Order, nesting, the null and the integer
        // beyond qint64 have to stay, although no getter reads some of them.
        writeFile(path,
            R"( { "zeta" : {"nested":[1, {"a":null}], "f":1.5, "s":"x/y"}, "apiURL":"https://old.example/api",)"
            R"( "big":18446744073709551615, "nothing":null, "flags":[true,false], "hideDone":true } )");
        PreferencesStore store(path);
        store.setString(QStringLiteral("apiURL"), QStringLiteral("https://new.example/api"));
        store.setInteger(QStringLiteral("backlogID"), 9);
        // A changed key keeps its place; a new one goes last.
        const QByteArray rewritten
            = R"({"zeta":{"nested":[1,{"a":null}],"f":1.5,"s":"x/y"},"apiURL":"https://new.example/api",)"
              R"("big":18446744073709551615,"nothing":null,"flags":[true,false],"hideDone":true,)"
              R"("backlogID":9})"
              "\n";
        QCOMPARE(fileBytes(path), rewritten);

        // Removal works by key whatever the value is: one of these is an object and the other a
        // null, and neither is readable through a getter.
        store.remove(QStringLiteral("zeta"));
        store.remove(QStringLiteral("nothing"));
        const PreferencesStore reopened(path);
        QCOMPARE(reopened.string(QStringLiteral("apiURL")), QStringLiteral("https://new.example/api"));
        const QByteArray trimmed = R"({"apiURL":"https://new.example/api","big":18446744073709551615,)"
                                   R"("flags":[true,false],"hideDone":true,"backlogID":9})"
                                   "\n";
        // The remaining keys close up without changing their order.
        QCOMPARE(fileBytes(path), trimmed);
    }

    // The rows cover text that is not complete JSON, JSON whose top level is not an object, and
    // content with bytes or numbers that cannot be taken in.
    void malformedFileReadsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"apiURL\":\"https://x.example\"");
        QTest::newRow("an array") << QByteArray("[{\"apiURL\":\"https://x.example\"}]");
        QTest::newRow("a string") << QByteArray(R"("apiURL")");
        QTest::newRow("trailing text") << QByteArray("{\"apiURL\":\"https://x.example\"} x");
        QTest::newRow("not UTF-8") << QByteArray("{\"apiURL\":\"\xff\xfe\"}");
        // 1e400 is beyond the largest double, about 1.8e308. Unlike an integer that is merely too
        // big for qint64, it costs the whole file, so the address beside it is not read either.
        QTest::newRow("number out of range") << QByteArray("{\"apiURL\":\"https://x.example\",\"n\":1e400}");
        // The length is given because the data begins with a zero byte; without it the array would
        // end there and repeat the empty row.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02{", 4);
    }

    void malformedFileReadsAsEmpty()
    {
        QFETCH(QByteArray, content);
        const QString path = freshPreferences();
        writeFile(path, content);
        PreferencesStore store(path);
        QCOMPARE(readableAs(store, QStringLiteral("apiURL")), QStringList());
        QCOMPARE(ConnectionSettings::load(store), defaults());

        store.setInteger(QStringLiteral("pageSize"), 20);
        // The new file holds the one key that was set. Nothing of the old content is carried over,
        // and the built-in settings that were loaded are not written either.
        QCOMPARE(fileBytes(path), QByteArray("{\"pageSize\":20}\n"));
    }

    // One damaged key or value costs only itself: the connection stays.
    void damagedKeysCostOnlyThemselves_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The blank after \xff is needed: a hex escape takes in all hex digits that follow, so a
        // "b" right behind it would become part of the number.
        QTest::newRow("a byte that is not UTF-8 in another value")
            << QByteArray("{\"apiURL\":\"https://kept.example/api\",\"other\":\"a\xff b\",\"pageSize\":33}");
        QTest::newRow("in another key")
            << QByteArray("{\"o\xc0\xafther\":1,\"apiURL\":\"https://kept.example/api\",\"pageSize\":33}");
        // The damage sits inside an array that no getter reads. The store carries such values
        // along unread, so they need the same check as text.
        QTest::newRow("in a value kept as it was") << QByteArray(
            "{\"apiURL\":\"https://kept.example/api\",\"x\":[\"\xed\xa0\x80\"],\"pageSize\":33}");
    }

    void damagedKeysCostOnlyThemselves()
    {
        QFETCH(QByteArray, content);
        const QString path = freshPreferences();
        writeFile(path, content);
        PreferencesStore store(path);
        // Checked before any write: the good keys on both sides of the damaged one are readable
        // straight after opening.
        QCOMPARE(store.string(QStringLiteral("apiURL")), QStringLiteral("https://kept.example/api"));
        QCOMPARE(store.integer(QStringLiteral("pageSize")), 33);
        QCOMPARE(ConnectionSettings::load(store).apiURL, QStringLiteral("https://kept.example/api"));

        // The timeout is new and goes last. The same write leaves out the damaged key, so the
        // expected text has the three sound keys and no trace of the fourth.
        store.setInteger(QStringLiteral("timeout"), 20);
        QCOMPARE(fileBytes(path),
            QByteArray("{\"apiURL\":\"https://kept.example/api\",\"pageSize\":33,\"timeout\":20}\n"));
        // Part of the file could be read, so it is rewritten in place. Moving aside is for files
        // that yield nothing.
        QVERIFY(!QFileInfo::exists(path + ".unreadable"));
    }

    // Nothing readable: the file is kept beside the new one, and said so once.
    void unreadableFileIsMovedAside_data()
    {
        QTest::addColumn<QString>(
            "kind"); // "bytes", "fifo", or a link: "dangling", "folder", "pipe", "foreign"
        QTest::addColumn<QByteArray>("content");
        const QByteArray settings("{\"apiURL\":\"https://x.example\"}");
        QTest::newRow("an array") << "bytes" << QByteArray("[{\"apiURL\":\"https://x.example\"}]");
        QTest::newRow("truncated") << "bytes" << QByteArray("{\"apiURL\":\"https://x.example\"");
        QTest::newRow("a named pipe") << "fifo" << QByteArray();
        QTest::newRow("a dangling link") << "dangling" << QByteArray();
        QTest::newRow("a link to a folder") << "folder" << QByteArray();
        QTest::newRow("a link to a named pipe") << "pipe" << QByteArray();
        // The content is valid settings, so if nothing is read from it, that is due to the owner
        // and not to the text.
        QTest::newRow("a link to another user's file") << "foreign" << settings;
    }

    void unreadableFileIsMovedAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        const QString path = freshPreferences();
        const QString aside = path + ".unreadable";
        const QString target = QFileInfo(path).absolutePath() + "/elsewhere.json";
        // True for the four kinds that put a link at the path; "bytes" and "fifo" put the object
        // itself there.
        const bool link = kind != u"bytes" && kind != u"fifo";
        // mkfifo and link make no parent folders, so the folder has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (kind == u"bytes") {
            writeFile(path, content);
        } else if (kind == u"fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(target));
        } else if (kind == u"pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        } else if (kind == u"foreign") {
            // A file that a rename over it would hand to this user.
            if (::geteuid() != 0)
                QSKIP("only root can make a file of another user's");
            writeFile(target, content);
            // Which owner it is does not matter, as long as it is not the user running the test.
            QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        }
        // "dangling" has no branch above: its target is never made, so the link points at nothing.
        if (link)
            QVERIFY(QFile::link(target, path));
        PreferencesStore store(path); // a pipe must not hold it
        QCOMPARE(readableAs(store, QStringLiteral("apiURL")), QStringList());

        // Must stand before the write, as it waits for one matching message and the test fails
        // when none comes. It also stands after the store was opened, so a warning given on
        // opening would not count: the move belongs to the first write.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved to .*unreadable")));
        store.setInteger(QStringLiteral("pageSize"), 20);
        QCOMPARE(fileBytes(path), QByteArray("{\"pageSize\":20}\n"));
        const QFileInfo moved(aside);
        // What to look for depends on the kind. A dangling link does not exist as far as
        // QFileInfo::exists() is concerned, so links are checked with isSymLink(); a pipe has to
        // exist without being a regular file.
        if (kind == u"bytes")
            QCOMPARE(fileBytes(aside), content);
        else if (link)
            QVERIFY(moved.isSymLink());
        else
            QVERIFY(moved.exists() && !moved.isFile());
        // The link was moved, not what it points to, so the other user's file keeps its content.
        if (kind == u"foreign")
            QCOMPARE(fileBytes(target), content);

        // Once: the next write neither warns nor moves the new file aside.
        store.setInteger(QStringLiteral("pageSize"), 21);
        QCOMPARE(fileBytes(path), QByteArray("{\"pageSize\":21}\n"));
        // A second move would have put the new regular file here, and the link would be gone.
        QCOMPARE(QFileInfo(aside).isSymLink(), link);
        if (kind == u"bytes")
            QCOMPARE(fileBytes(aside), content);
    }

    // Kept as a link to a file elsewhere (a dotfile manager's copy): read
    // from there, and written there, atomically beside it, with the link left
    // as it was and only that file's temporaries touched in its folder.
    void linkedFileIsWrittenThrough_data()
    {
        QTest::addColumn<QString>("linkText"); // from the preferences' folder; "%1" is the case's folder
        QTest::addColumn<bool>("chained"); // through a second link beside the target
        QTest::newRow("an absolute link") << "%1/dotfiles/orvo/settings.json" << false;
        QTest::newRow("a relative link") << "../dotfiles/orvo/settings.json" << false;
        // The path leads to current.json, which leads to settings.json. The write has to reach the
        // last of these and leave both links in place.
        QTest::newRow("a chain of links") << "%1/dotfiles/orvo/current.json" << true;
    }

    void linkedFileIsWrittenThrough()
    {
        QFETCH(QString, linkText);
        QFETCH(bool, chained);
        const QString root = freshFolder();
        const QString path = root + u"/Orvo Kanban/preferences.json";
        const QString managed = root + u"/dotfiles/orvo";
        const QString target = managed + u"/settings.json";
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Written directly to the target, before the link exists, so the first read below shows
        // that the link is followed.
        writeFile(target, "{\"apiURL\":\"https://managed.example/api\",\"pageSize\":33}\n");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        if (chained)
            QVERIFY(QFile::link(target, managed + u"/current.json"));
        // Another program's abandoned temporary in the user's folder: not this store's.
        const QString othersTemporary = managed + u"/.other.json.Ab12Cd.tmp";
        writeFile(othersTemporary, "half");
        // arg() is called only when there is a place marker, because Qt warns about an argument
        // without one. The relative text stays as it is and is resolved from the folder of the
        // link.
        const QByteArray text = QFile::encodeName(linkText.contains(u"%1") ? linkText.arg(root) : linkText);
        // Uses symlink directly so that the link holds exactly this text, which is compared
        // further down.
        QVERIFY(::symlink(text.constData(), QFile::encodeName(path).constData()) == 0);

        PreferencesStore store(path);
        QCOMPARE(store.string(QStringLiteral("apiURL")), QStringLiteral("https://managed.example/api"));
        store.setInteger(QStringLiteral("pageSize"), 20);

        QCOMPARE(
            fileBytes(target), QByteArray("{\"apiURL\":\"https://managed.example/api\",\"pageSize\":20}\n"));
        // The target is replaced by a new file, so its permissions have to be set again and do not
        // carry over by themselves.
        QCOMPARE(mode(target), 0600);
        QVERIFY(QFileInfo(path).isSymLink());
        // readlink adds no closing zero. The array starts out as zeros and one byte is held back
        // from the call, so the result can be used as a C string.
        char kept[4096] = {};
        QCOMPARE(::readlink(QFile::encodeName(path).constData(), kept, sizeof kept - 1), text.size());
        QCOMPARE(QByteArray(kept), text);
        QCOMPARE(QFileInfo(managed + u"/current.json").isSymLink(), chained);
        // Nothing left beside the link, nothing of the write beside the target.
        QCOMPARE(QDir(QFileInfo(path).absolutePath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("preferences.json") });
        QStringList expected { QStringLiteral(".other.json.Ab12Cd.tmp"), QStringLiteral("settings.json") };
        if (chained)
            expected.append(QStringLiteral("current.json"));
        // Hidden is needed to see temporaries whose names begin with a dot, System to see pipes
        // and links that lead nowhere.
        QStringList found
            = QDir(managed).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Both lists are sorted the same way, so the result does not depend on how QDir orders
        // names.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);

        QCOMPARE(PreferencesStore(path).integer(QStringLiteral("pageSize")), 20);
    }

    void failedWriteKeepsValueInMemory()
    {
        // A folder where the file should be: it cannot be read nor replaced.
        const QString path = freshPreferences();
        QVERIFY(QDir().mkpath(path));
        PreferencesStore store(path);
        QCOMPARE(readableAs(store, QStringLiteral("apiURL")), QStringList());

        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Could not save the preferences")));
        // The setter does not throw when the file cannot be written; the warning is the one sign
        // of it, and the value holds for as long as the store lives.
        store.setString(QStringLiteral("apiURL"), QStringLiteral("https://kept.example/api"));
        QCOMPARE(store.string(QStringLiteral("apiURL")), QStringLiteral("https://kept.example/api"));
        // Unlike an unreadable file or pipe, a folder at the path is not moved aside.
        QVERIFY(QFileInfo(path).isDir());
    }

    void unchangedValueWritesNothing()
    {
        const QString path = freshPreferences();
        PreferencesStore store(path);
        ConnectionSettings settings = defaults();
        settings.save(store);
        store.setIntegerArray(QStringLiteral("collapsed"), { 4, 5 });

        // Whatever is in the file now would be replaced by any write.
        const QByteArray marker("not written by the store");
        // Changes the file behind the store's back. The store compares new values with those in
        // its memory, not with the file, so it does not notice.
        writeFile(path, marker);
        settings.save(store);
        store.setIntegerArray(QStringLiteral("collapsed"), { 4, 5 });
        store.setFloating(QStringLiteral("timeout"), 30.0);
        // Removing a key that is not there is no change either.
        store.remove(QStringLiteral("missing"));
        QCOMPARE(fileBytes(path), marker);

        // Same number, other type: that is a change.
        store.setInteger(QStringLiteral("timeout"), 30);
        // The comma belongs to the expected text because "collapsed" was added after the timeout.
        // Finding it also shows that the marker was replaced by the full set of values from
        // memory.
        const QByteArray integer = R"("timeout":30,)";
        QVERIFY(fileBytes(path).contains(integer));
    }

    void fileIsOwnerOnly()
    {
        const QString path = freshPreferences();
        const QString folder = QFileInfo(path).absolutePath();
        PreferencesStore store(path);
        store.setBoolean(QStringLiteral("hideDone"), true);
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(folder), 0700);

        // Loosens both modes on purpose. The next write has to set them again and not rely on what
        // it did when it made the folder and file.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        // The value must differ from the one stored before, or nothing would be written and the
        // modes would stay loose.
        store.setBoolean(QStringLiteral("hideDone"), false);
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(folder), 0700);
        // Only the file itself is left behind, no temporary sibling.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("preferences.json") });
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("apiURL");
        QTest::addColumn<QString>("websiteURL");
        QTest::addColumn<qint64>("backlogID");
        QTest::addColumn<qint64>("pageSize");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("valid");

        const QString api = QStringLiteral("https://orvo.example/api/v1");
        const QString site = QStringLiteral("https://orvo.example");
        // Keeps the values in the order of the columns; the stream operators check the types at
        // run time, but not the meaning of two neighbouring columns of one type.
        const auto row = [&](const char *name, const QString &apiURL, const QString &websiteURL,
                             qint64 backlogID, qint64 pageSize, double timeout, bool valid) {
            QTest::newRow(name) << apiURL << websiteURL << backlogID << pageSize << timeout << valid;
        };
        row("https API and site", api, site, 53, 10, 30.0, true);
        // Also holds the smallest numbers shown to be accepted, backlog 1 and page size 1, and a
        // timeout below one second.
        row("port and path", QStringLiteral("https://orvo.example:8443/deep/api/v1/"), site, 1, 1, 0.5, true);
        row("site with a path", api, QStringLiteral("https://www.orvo.example/boards"), 53, 10, 30.0, true);
        row("plain-http site", api, QStringLiteral("http://orvo.example"), 53, 10, 30.0, false);
        // QUrl turns a scheme into lower case while parsing, so refusing this needs a look at the
        // text as it was given.
        row("upper-case site scheme", api, QStringLiteral("HTTPS://orvo.example"), 53, 10, 30.0, false);
        // With a single slash the text still parses, but "/boards" is then the path and the host
        // is empty.
        row("site without host", api, QStringLiteral("https:/boards"), 53, 10, 30.0, false);
        row("site not a URL", api, QStringLiteral("https://orvo example"), 53, 10, 30.0, false);
        row("empty site", api, QString(), 53, 10, 30.0, false);
        row("plain-http API", QStringLiteral("http://orvo.example/api/v1"), site, 53, 10, 30.0, false);
        row("upper-case API scheme", QStringLiteral("HTTPS://orvo.example/api/v1"), site, 53, 10, 30.0,
            false);
        row("API with a query", QStringLiteral("https://orvo.example/api/v1?debug=1"), site, 53, 10, 30.0,
            false);
        row("API with a fragment", QStringLiteral("https://orvo.example/api/v1#top"), site, 53, 10, 30.0,
            false);
        row("API with a user name", QStringLiteral("https://me@orvo.example/api/v1"), site, 53, 10, 30.0,
            false);
        row("API with a password", QStringLiteral("https://me:pw@orvo.example/api/v1"), site, 53, 10, 30.0,
            false);
        row("API without host", QStringLiteral("https:/api/v1"), site, 53, 10, 30.0, false);
        row("API not a URL", QStringLiteral("https://orvo example/api"), site, 53, 10, 30.0, false);
        row("empty API", QString(), site, 53, 10, 30.0, false);
        // Blanks are not trimmed away; the address has to be right as it stands.
        row("leading space", u' ' + api, site, 53, 10, 30.0, false);
        row("page size 0", api, site, 53, 0, 30.0, false);
        row("backlog -1", api, site, -1, 10, 30.0, false);
        row("backlog 0", api, site, 0, 10, 30.0, false);
        row("timeout 0", api, site, 53, 10, 0.0, false);
        // Every ordered comparison with NaN is false, so a test for "timeout <= 0" would let it
        // pass. The check has to ask for a value above 0 instead.
        row("timeout NaN", api, site, 53, 10, std::numeric_limits<double>::quiet_NaN(), false);
    }

    void configuration()
    {
        QFETCH(QString, apiURL);
        QFETCH(QString, websiteURL);
        QFETCH(qint64, backlogID);
        QFETCH(qint64, pageSize);
        QFETCH(double, timeout);
        QFETCH(bool, valid);

        // Filled by position, so this relies on the order of the fields. Two neighbours are
        // strings and two are integers; swapping either pair would still compile.
        const ConnectionSettings settings { apiURL, websiteURL, backlogID, pageSize, timeout };
        if (valid) {
            const OrvoConfiguration configuration = settings.configuration();
            QCOMPARE(configuration.apiURL(), QUrl(apiURL));
            QCOMPARE(configuration.backlogID(), backlogID);
            QCOMPARE(configuration.pageSize(), pageSize);
            QCOMPARE(configuration.timeout(), timeout);
            // Rows expected to be valid end here, so the part below runs for the refused ones
            // alone.
            return;
        }
        try {
            (void)settings.configuration();
            // Reached when no exception came. An exception of another type is not caught here, so
            // it cannot pass for the expected refusal.
            QFAIL("the settings were accepted");
        } catch (const KanbanError &error) {
            QCOMPARE(error.kind(), KanbanError::Kind::InvalidConfiguration);
        }
    }

    void credentialFileName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        // The name is the host's UTF-8 bytes in hex between "session-" and ".json": a is 61, b is
        // 62, the dot is 2e and c is 63.
        QTest::newRow("ASCII") << QStringLiteral("ab.c") << QStringLiteral("session-61622e63.json");
        // The letter ü takes two bytes in UTF-8, c3 and bc, so the name stays plain ASCII whatever
        // the host.
        QTest::newRow("non-ASCII") << QStringLiteral("bücher.example")
                                   << QStringLiteral("session-62c3bc636865722e6578616d706c65.json");
        QTest::newRow("address") << QStringLiteral("127.0.0.1")
                                 << QStringLiteral("session-3132372e302e302e31.json");
        // file() does not change the case: A gives 41 where a gives 61, so the two spellings lead
        // to two files.
        QTest::newRow("upper case stays distinct")
            << QStringLiteral("AB.C") << QStringLiteral("session-41422e43.json");
    }

    void credentialFileName()
    {
        QFETCH(QString, host);
        QFETCH(QString, name);
        const CredentialStore store(QStringLiteral("/some/where"));
        QCOMPARE(store.file(host), u"/some/where/" + name);
    }

    // A session belongs to a host. Changing the port or path of the API address keeps it, and
    // changing the host leads to another file.
    void credentialHostIgnoresPortAndPath()
    {
        const CredentialStore store(freshFolder());
        const QString first = CredentialStore::host(QUrl(QStringLiteral("https://orvo.example/api/v1")));
        const QString second
            = CredentialStore::host(QUrl(QStringLiteral("https://orvo.example:8443/other/api")));
        QCOMPARE(first, QStringLiteral("orvo.example"));
        QCOMPARE(store.file(first), store.file(second));
        QVERIFY(store.file(CredentialStore::host(QUrl(QStringLiteral("https://other.example/api/v1"))))
            != store.file(first));

        // Saved under one address and read under the other, so sharing is shown for the content
        // and not just for the name.
        store.save(QStringLiteral("token"), first);
        QCOMPARE(store.read(second), QStringLiteral("token"));
    }

    void credentialSaveWritesExactly()
    {
        // Two levels are missing here, and save() has to make them both.
        const QString folder = freshFolder() + u"/nested/Orvo Kanban";
        const CredentialStore store(folder);
        // The blanks, quotes and line break at the ends have to come back untouched; the store
        // treats the text as opaque and does not trim it.
        const QString text = QStringLiteral("  \"session\": \"abc é\" \n\t");
        store.save(text, QStringLiteral("orvo.example"));
        const QString path = store.file(QStringLiteral("orvo.example"));
        QCOMPARE(fileBytes(path), text.toUtf8());
        QCOMPARE(store.read(QStringLiteral("orvo.example")), text);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(path), 0600);

        // The new text is shorter, so remains of the old one would show. It starts with U+FEFF,
        // which a decoder may drop as a byte order mark, and this one must keep it.
        store.save(QStringLiteral("\uFEFFshorter"), QStringLiteral("orvo.example"));
        QCOMPARE(store.read(QStringLiteral("orvo.example")), QStringLiteral("\uFEFFshorter"));
    }

    void credentialSaveTightensExistingFiles()
    {
        const QString folder = freshFolder();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const CredentialStore store(folder);
        const QString path = store.file(QStringLiteral("orvo.example"));
        // Planted without the store, then opened up to 0644, so the strict modes below can only
        // come from save().
        writeFile(path, "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        store.save(QStringLiteral("new"), QStringLiteral("orvo.example"));
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(path), 0600);
        QCOMPARE(fileBytes(path), QByteArray("new"));
    }

    // Credentials report a failed write by throwing, where the preferences store warns and carries
    // on. The caller has to be ready for FileError.
    void credentialSaveFailureThrows()
    {
        // A file where the folder should be.
        const QString folder = freshFolder();
        writeFile(folder, "in the way");
        const CredentialStore store(folder);
        QVERIFY_THROWS_EXCEPTION(
            FileError, store.save(QStringLiteral("token"), QStringLiteral("orvo.example")));
        QCOMPARE(fileBytes(folder), QByteArray("in the way"));
    }

    void credentialReadGivesEmptyWhenUnusable_data()
    {
        // The second column tells a missing file from one with content, as the empty bytes of the
        // first row would otherwise plant an empty file.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        // \xc3 opens a sequence of two bytes, but \x28 cannot continue it.
        QTest::newRow("invalid UTF-8") << QByteArray("token \xc3\x28 rest") << true;
        QTest::newRow("lone surrogate") << QByteArray("\xed\xa0\x80") << true;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << true;
        // \xe2 announces three bytes and the file ends after two.
        QTest::newRow("truncated sequence") << QByteArray("token\xe2\x82") << true;
    }

    void credentialReadGivesEmptyWhenUnusable()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const CredentialStore store(freshFolder());
        if (exists)
            writeFile(store.file(QStringLiteral("orvo.example")), content);
        const QString text = store.read(QStringLiteral("orvo.example"));
        // The result is the same for a missing and a damaged file. The sound start "token" is not
        // handed out, nor is the bad part swapped for a replacement character.
        QVERIFY(text.isEmpty());
    }

    void credentialReadOfFolderIsEmpty()
    {
        const CredentialStore store(freshFolder());
        // mkpath makes a folder under the very name the session file would have, so something
        // exists there but cannot be read as a file.
        QVERIFY(QDir().mkpath(store.file(QStringLiteral("orvo.example"))));
        QVERIFY(store.read(QStringLiteral("orvo.example")).isEmpty());
    }

    void credentialReadOfPlantedFileIsEmpty_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a named pipe") << true;
        QTest::newRow("a link to another file") << false;
    }

    // Neither followed nor waited on.
    void credentialReadOfPlantedFileIsEmpty()
    {
        QFETCH(bool, fifo);
        const QString folder = freshFolder();
        const CredentialStore store(folder);
        const QString file = store.file(QStringLiteral("orvo.example"));
        QVERIFY(QDir().mkpath(folder));
        if (fifo) {
            // Opening a pipe for reading normally waits for a writer. None ever comes here, so a
            // plain open would hang the test.
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else {
            // The target holds readable text, so an empty result shows that the link was not
            // followed. The preferences file differs: there a link is read and written through.
            writeFile(folder + "/elsewhere", "{\"access-token\":\"t\",\"client\":\"c\"}");
            QVERIFY(QFile::link(folder + "/elsewhere", file));
        }
        QVERIFY(store.read(QStringLiteral("orvo.example")).isEmpty());
    }

    void credentialRemove()
    {
        const QString folder = freshFolder();
        const CredentialStore store(folder);
        // Nothing there: no error, and no folder made for it.
        store.remove(QStringLiteral("orvo.example"));
        QVERIFY(!QFileInfo::exists(folder));

        // Two hosts are saved so that removing one can be shown to leave the other's file alone.
        store.save(QStringLiteral("token"), QStringLiteral("orvo.example"));
        store.save(QStringLiteral("other"), QStringLiteral("other.example"));
        store.remove(QStringLiteral("orvo.example"));
        QVERIFY(!QFileInfo::exists(store.file(QStringLiteral("orvo.example"))));
        QVERIFY(store.read(QStringLiteral("orvo.example")).isEmpty());
        QCOMPARE(store.read(QStringLiteral("other.example")), QStringLiteral("other"));
        // The file is already gone, but the folder now exists; a second removal must pass without
        // an error in that state too.
        store.remove(QStringLiteral("orvo.example"));
    }
};

// Makes the main function with a QCoreApplication, so no display is needed. The include after it
// brings in the code moc generates for a Q_OBJECT class defined in a .cpp file; without it the
// program does not link.
QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
