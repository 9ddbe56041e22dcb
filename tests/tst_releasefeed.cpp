/*
 * Tests how a release feed is read and how the update check uses it, from single version texts up
 * to requests against a local FakeOrvo service. In the table-driven tests a _data function fills
 * the rows, and the function of the same name fetches them and compares the outcome, returned or
 * thrown, often as one text. The service is started once and reset before each row, so a test
 * first plants its own feed body or fault, then runs the check, then reads the request log. The
 * decoding tests send no requests and work on bodies derived from one valid record.
 */
#include "Await.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "FetchWorker.h"
#include "Release/AppRelease.h"
#include "Release/AppUpdateClient.h"
#include "Release/AppUpdateError.h"
#include "Release/AppVersion.h"
#include "Wire/DecodingError.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

namespace {

// What a call threw, as one comparable text. A decoding failure is named by its
// key path and problem, so each row shows which rule caught the body.
QString failureOf(const std::function<void()> &call)
{
    // Exceptions of other types are not caught here, so an unexpected one leaves the helper and is
    // not turned into a text that a row could match by accident.
    try {
        call();
    } catch (const AppUpdateError &error) {
        return QStringLiteral("AppUpdateError: ") + error.errorDescription();
    } catch (const TransportError &error) {
        // The number is the QNetworkReply error code, so a row can build its expected text from
        // the enumerator, as redirectToPlainHttpIsRefused does with InsecureRedirectError.
        return QStringLiteral("TransportError: %1").arg(int(error.error()));
    } catch (const DecodingError &error) {
        // An error at the root has an empty key path and reads "DecodingError at : …", which is
        // why some expectations have a blank before the colon.
        return QStringLiteral("DecodingError at %1: %2").arg(error.keyPath(), error.problem());
    }
    // Reached when the call returned normally. The rows use "none" for success, and
    // checkForUpdates then looks at the returned value instead.
    return QStringLiteral("none");
}

// An expectation ending in "*" leaves the rest to the JSON parser's own words.
void compareFailure(const QString &actual, const QString &expected)
{
    // For "DecodingError at : *" the fixed part is 19 characters and the expectation 20, so the
    // actual text needs at least 21: an empty parser message does not pass. The macros below
    // return from this helper only, so the calling test goes on after a mismatch.
    if (expected.endsWith(u'*'))
        QVERIFY2(
            actual.startsWith(expected.chopped(1)) && actual.size() > expected.size(), qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

// These texts carry the "AppUpdateError: " prefix that failureOf adds, so they can be compared
// with its result as they stand.
const QString invalidVersion = QStringLiteral("AppUpdateError: The app version is invalid.");
const QString invalidMetadata
    = QStringLiteral("AppUpdateError: The update server returned invalid release information.");
const QString unavailableFeed
    = QStringLiteral("AppUpdateError: The update feed is not configured for this build.");

// Builds the same text as failureOf's DecodingError branch. Both have to keep the same wording, or
// each decoding row with an exact message fails.
QString decodingFailure(const char *path, const char *problem)
{
    return QStringLiteral("DecodingError at %1: %2").arg(QLatin1StringView(path), QLatin1StringView(problem));
}

// A record every rule accepts, changed by the row.
QByteArray feedBody(const QJsonObject &changes = {}, const QStringList &removed = {})
{
    // The architecture is taken from the running build, so the record is accepted on either
    // processor. The object is flat, so its JSON text has a single "{", which the rows that splice
    // in an extra key with replace() depend on.
    QJsonObject record { { "version", "2.0.0" }, { "download_url", "/downloads/OrvoKanban-2.0.0.zip" },
        { "minimum_macos", "14.0" }, { "architecture", AppRelease::buildArchitecture() },
        { "sha256", QString(64, u'a') }, { "size_bytes", 1048576 } };
    // Removal comes before the changes, so a key named in both ends up with the changed value.
    // Keys are case-sensitive: removing "version" and adding "Version" leaves a record without the
    // field.
    for (const QString &key : removed)
        record.remove(key);
    // insert() overwrites an existing key, so a change replaces the default value and does not
    // produce a duplicate key.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.insert(it.key(), it.value());
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// For the numbers QJsonObject cannot write as wanted.
QByteArray withSize(const char *sizeText)
{
    // Works on the text, so the size must be a digit sequence found nowhere else in the record.
    // withSize("1.5") yields "size_bytes":1.5, and "1e400" arrives in the body exactly as written.
    return feedBody().replace("1048576", sizeText);
}

// Gives a name that is well known but wrong for this build, so the same row holds on both
// processors.
QString otherArchitecture()
{
    return AppRelease::buildArchitecture() == u"arm64" ? QStringLiteral("x86_64") : QStringLiteral("arm64");
}

// Builds the dictionary that checkForUpdates reads. The time-out and version stay variants, so a
// row can pass an integer, a text or a Boolean and have the client see that very type.
QVariantMap information(
    const QUrl &feed, const QVariant &timeout = 10.0, const QVariant &version = QStringLiteral("1.0.0"))
{
    QVariantMap map { { QStringLiteral("KanbanReleaseURL"), feed.toString() },
        { QStringLiteral("KanbanUpdateTimeout"), timeout } };
    // A default-constructed QVariant leaves the key out altogether, which differs from a key
    // holding a value of the wrong type, such as the number 3.
    if (version.isValid())
        map.insert(QStringLiteral("CFBundleShortVersionString"), version);
    return map;
}

// Prints the version as the feed wrote it, not in canonical form, so "001.2.4" stays visible.
// "none" here means that the check succeeded and found nothing newer.
QString outcome(const std::optional<AppRelease> &release)
{
    return release ? QStringLiteral("release ") + release->version : QStringLiteral("none");
}

} // namespace

// The tests share one service, and with it its feed, faults and request log. State set by a row
// lasts until init() clears it, so the request counts hold only because init() runs before each
// row.
class TestReleaseFeed : public QObject {
    Q_OBJECT

    FakeOrvo m_service;

    // The same feed, served from the second origin.
    [[nodiscard]] QUrl otherOrigin(const QString &path) const
    {
        QUrl url = m_service.releaseFeedURL();
        // Only the host and path change; scheme and port stay those of the running service, so the
        // request log can tell the two origins apart by host alone.
        url.setHost(QStringLiteral("127.0.0.2"));
        url.setPath(path);
        return url;
    }

    // Keeps the origin and swaps the path, so that a fault can be planted at an address other than
    // the real feed's.
    [[nodiscard]] QUrl feedAt(const QString &path) const
    {
        QUrl url = m_service.releaseFeedURL();
        url.setPath(path);
        return url;
    }

private Q_SLOTS:
    // Qt Test calls this before the _data functions, some of which build their rows from the
    // service's feed address, so the service has to be running by then.
    void initTestCase() { QVERIFY(m_service.start()); }

    // Runs before each row, after the _data function has built the table. A fault that a row did
    // not use up would otherwise answer the next row's request, and old log entries would spoil
    // its count.
    void init()
    {
        m_service.clearFaults();
        m_service.setReleaseFeed(200, feedBody());
        m_service.clearLog();
    }

    // The two names differ on purpose: buildArchitecture() is the spelling the feed has to match,
    // processorName() the one for display. decodeValidation refuses the display name in a feed.
    void processorOfThisBuild()
    {
#if defined(Q_PROCESSOR_X86_64)
        QCOMPARE(AppRelease::buildArchitecture(), QStringLiteral("x86_64"));
        QCOMPARE(AppRelease::processorName(), QStringLiteral("x86-64"));
#else
        QCOMPARE(AppRelease::buildArchitecture(), QStringLiteral("arm64"));
        QCOMPARE(AppRelease::processorName(), QStringLiteral("ARM64"));
#endif
    }

    // The kind doubles as an index into the array in errorMessages(), so the rows work only while
    // the enumerators and that array keep the same order.
    void errorMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("http 503") << int(AppUpdateError::Kind::Http)
                                  << QStringLiteral("The update server returned HTTP 503. Please try again.");
        QTest::newRow("invalid version")
            << int(AppUpdateError::Kind::InvalidVersion) << QStringLiteral("The app version is invalid.");
        QTest::newRow("invalid metadata")
            << int(AppUpdateError::Kind::InvalidMetadata)
            << QStringLiteral("The update server returned invalid release information.");
        QTest::newRow("unavailable feed")
            << int(AppUpdateError::Kind::UnavailableFeed)
            << QStringLiteral("The update feed is not configured for this build.");
    }

    void errorMessages()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const AppUpdateError errors[] = { AppUpdateError::http(503), AppUpdateError::invalidVersion(),
            AppUpdateError::invalidMetadata(), AppUpdateError::unavailableFeed() };
        // A new error kind needs an entry in this array at the position of its enumerator, or the
        // lookup picks the wrong error or runs past the end.
        const AppUpdateError &error = errors[kind];
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.errorDescription(), message);
        // what() has to carry the same message as UTF-8, so code that catches it as a plain
        // standard exception shows the same text.
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QVERIFY(error == errors[kind]);
        // Compares with the next kind; the remainder wraps the last index, 3, back to 0. The 4 has
        // to follow the size of the array.
        QVERIFY(!(error == errors[(kind + 1) % 4]));
        // The status code is part of equality, so two HTTP errors are equal only with the same
        // code.
        QVERIFY(!(AppUpdateError::http(503) == AppUpdateError::http(504)));
    }

    void versionTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // canonical form, empty when invalid
        // Leaving out the third argument marks the text as invalid. The texts are read as UTF-8 so
        // that rows can hold digits outside ASCII as byte escapes.
        const auto row = [](const char *name, const char *text, const char *read = "") {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(read);
        };
        row("plain", "1.2.3", "1.2.3");
        row("leading zeros", "01.02.003", "1.2.3");
        row("zeros", "0.0.0", "0.0.0");
        // 18446744073709551615 is 2^64 - 1, the largest value an unsigned 64-bit part can hold.
        // The row "beyond 64 bits" is one higher and must be refused, not wrapped to 0.
        row("largest 64-bit part", "18446744073709551615.0.0", "18446744073709551615.0.0");
        // Has more digits than the 20 of the largest 64-bit number, yet its value is 1. A limit on
        // the length of the text instead of on its value would refuse it.
        row("many leading zeros", "000000000000000000000000001.0.0", "1.0.0");
        row("beyond 64 bits", "18446744073709551616.0.0");
        row("two parts", "1.2");
        row("four parts", "1.2.3.4");
        row("leading v", "v1.2.3");
        row("empty part", "1..3");
        row("empty last part", "1.2.");
        // Blanks and line ends are not trimmed: the whole text has to be the version, so a value
        // read with its newline is refused.
        row("trailing blank", "1.2.3 ");
        row("leading blank", " 1.2.3");
        row("trailing newline", "1.2.3\n");
        // A general number parser often takes a sign. Here each part may hold digits only, so both
        // "+1" and "-2" are refused.
        row("plus sign", "+1.2.3");
        row("minus sign", "1.-2.3");
        row("suffix", "1.2.3-beta");
        row("empty", "");
        row("dots only", "..");
        // Both this and the next row hold a character that Unicode counts as the digit one. Only
        // ASCII digits are accepted, so a test such as QChar::isDigit() would be too wide.
        row("Arabic-Indic digit", "\xd9\xa1.2.3");
        row("full-width digit", "\xef\xbc\x91.2.3");
    }

    void versionTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        // An empty expectation cannot be mistaken for a valid form, since the canonical text of a
        // version always has its two dots.
        if (read.isEmpty()) {
            QCOMPARE(failureOf([&] { (void)AppVersion::make(text); }), invalidVersion);
        } else {
            QCOMPARE(AppVersion::make(text).toString(), read);
            // Equality goes by value: "01.02.003" equals the version made from "1.2.3", although
            // the texts differ.
            QCOMPARE(AppVersion::make(text), AppVersion::make(read));
        }
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order"); // sign of left - right
        const auto row = [](const char *name, const char *left, const char *right, int order) {
            QTest::newRow(name) << QString::fromUtf8(left) << QString::fromUtf8(right) << order;
        };
        // As text "1.9.0" would sort after "1.10.0", because '9' is greater than '1'. As numbers 9
        // is less than 10, so the left side is older.
        row("numeric, not text", "1.9.0", "1.10.0", -1);
        row("same", "2.0.0", "2.0.0", 0);
        row("leading zeros are equal", "01.02.003", "1.2.3", 0);
        row("patch decides", "1.2.4", "1.2.3", 1);
        // The higher minor part decides before the patch is looked at: 3 is greater than 2, so 0
        // against 99 no longer matters.
        row("minor before patch", "1.3.0", "1.2.99", 1);
        row("major before minor", "1.99.99", "2.0.0", -1);
        // As doubles both major parts would round to 2^64 and look equal, and the minor parts 0
        // and 9 would then give the opposite answer. The parts have to be compared as whole 64-bit
        // numbers.
        row("whole 64 bits", "18446744073709551615.0.0", "18446744073709551614.9.9", 1);
    }

    void versionOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const AppVersion a = AppVersion::make(left);
        const AppVersion b = AppVersion::make(right);
        // Each operator is checked against the sign, so for order -1 only the first comparison may
        // be true. An operator that disagrees with the others shows up here.
        QCOMPARE(a < b, order < 0);
        QCOMPARE(a == b, order == 0);
        QCOMPARE(a > b, order > 0);
        // Swapping the sides must mirror the result: b < a has to hold in exactly the rows where a
        // > b does.
        const bool reversed = b < a;
        QCOMPARE(reversed, order > 0);
    }

    // Every rule of the feed record in its order, each with the error it gives;
    // rows that break two rules show which one is checked first.
    void decodeValidation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // "none" for a release
        QTest::addColumn<QString>("download"); // the release's address

        const QString feedDownload
            = QStringLiteral("https://updates.example:8443/downloads/OrvoKanban-2.0.0.zip");
        // Without a third argument the row expects the default download address, which is the
        // record's path on the feed's host and port.
        const auto accepted = [&](const char *name, const QByteArray &body, const QString &download = {}) {
            QTest::newRow(name) << body << QStringLiteral("none")
                                << (download.isEmpty() ? feedDownload : download);
        };
        // The empty download text is not read for these rows, because decodeValidation() looks at
        // the release only when the expected failure is "none".
        const auto refused = [](const char *name, const QByteArray &body, const QString &failure) {
            QTest::newRow(name) << body << failure << QString();
        };

        accepted("valid", feedBody());
        // Three fields are given under their camel-case names, with the underscore keys removed so
        // that these cannot supply the values. The size of 1 is also the smallest one allowed.
        accepted("field names as keys",
            feedBody({ { "downloadUrl", "/downloads/OrvoKanban-2.0.0.zip" }, { "minimumMacos", "14.0" },
                         { "sizeBytes", 1 } },
                { "download_url", "minimum_macos", "size_bytes" }));
        // "Version" with a capital is just another unknown key, so its number is not type-checked
        // against the version field.
        accepted(
            "unknown keys ignored", feedBody({ { "notes", QJsonObject { { "x", 1 } } }, { "Version", 7 } }));
        accepted("whole number written with a fraction", withSize("1.0"));
        // The extra number does not fit 64 bits, but no field uses it. Reading the document must
        // not fail on a number merely because it is large; the range matters only for size_bytes.
        accepted("unknown key beyond 64 bits",
            feedBody().replace("{", R"({"request_id":123456789012345678901234567890,)"));
        // 1e400 is past the largest double, about 1.8e308. Inside an unknown key it is passed
        // over, while the same number as size_bytes is an error.
        accepted("unknown key beyond a double", feedBody().replace("{", R"({"score":[1e400,-1e400],)"));
        // The 32-character text is repeated twice to reach the 64 digits the rule asks for, with
        // both letter cases in it.
        accepted("digest in capitals and mixed case",
            feedBody({ { "sha256", QStringLiteral("ABCDEF0123456789abcdef0123456789").repeated(2) } }));
        // Resolving against the feed drops the "." segment, so the expected address is
        // /downloads/x.zip. Only ".." segments are refused.
        accepted("single dot segment", feedBody({ { "download_url", "/downloads/./x.zip" } }),
            QStringLiteral("https://updates.example:8443/downloads/x.zip"));
        // "..x.zip" is an ordinary name that begins with two dots. The rule has to compare whole
        // segments; a search for ".." anywhere in the path would refuse this file.
        accepted("dots inside a name", feedBody({ { "download_url", "/downloads/..x.zip" } }),
            QStringLiteral("https://updates.example:8443/downloads/..x.zip"));

        // 1. The record itself; the JSON reader's own error.
        refused("not JSON", "{\"version\": ", QStringLiteral("DecodingError at : *"));
        refused("empty body", "", QStringLiteral("DecodingError at : *"));
        // A null QByteArray and an empty one are separate rows, and both have to end in a decoding
        // error.
        refused("no body at all", QByteArray(), QStringLiteral("DecodingError at : *"));
        refused("not an object", "[]", decodingFailure("", "expected an object, found an array"));
        refused("version missing", feedBody({}, { "version" }),
            decodingFailure("version", "the required key is missing"));
        refused("key in other case is not the field", feedBody({ { "Version", "2.0.0" } }, { "version" }),
            decodingFailure("version", "the required key is missing"));
        // A null value gets its own message, apart from that of a missing key, so the failure
        // tells which of the two the server sent.
        refused("download_url null", feedBody({ { "download_url", QJsonValue::Null } }),
            decodingFailure("download_url", "a value is required, found null"));
        refused("minimum_macos missing", feedBody({}, { "minimum_macos" }),
            decodingFailure("minimum_macos", "the required key is missing"));
        refused("architecture a Boolean", feedBody({ { "architecture", true } }),
            decodingFailure("architecture", "expected a string, found a Boolean"));
        refused("sha256 a number", feedBody({ { "sha256", 12 } }),
            decodingFailure("sha256", "expected a string, found a whole number"));
        refused("size_bytes a string", feedBody({ { "size_bytes", "1" } }),
            decodingFailure("size_bytes", "expected a whole number, found a string"));
        refused("size_bytes a fraction", withSize("1.5"),
            decodingFailure("size_bytes", "expected a whole number, found a fraction"));
        // The value is 2^64 - 1, while a signed 64-bit number ends at 9223372036854775807. It must
        // be reported as out of range, not read as -1.
        refused("size_bytes beyond 64 bits", withSize("18446744073709551615"),
            decodingFailure("size_bytes", "the number is beyond the signed 64-bit range"));
        refused("size_bytes far beyond 64 bits", withSize("123456789012345678901234567890"),
            decodingFailure("size_bytes", "the number is beyond the signed 64-bit range"));
        // Although written with an exponent, the number is reported as too large, not as a
        // fraction.
        refused("size_bytes beyond a double", withSize("1e400"),
            decodingFailure("size_bytes", "the number is beyond the signed 64-bit range"));
        // The version is bad too, but the size's type is reported: the fields are read and typed
        // before the rules on their content are applied. Validating each field while reading it
        // would change this result.
        refused("reading before the version", feedBody({ { "version", "v2" }, { "size_bytes", "1" } }),
            decodingFailure("size_bytes", "expected a whole number, found a string"));

        // 2. The version text.
        refused("version with two parts", feedBody({ { "version", "2.0" } }), invalidVersion);
        refused("version with a trailing blank", feedBody({ { "version", "2.0.0 " } }), invalidVersion);
        // Breaks the version and architecture rules at once; the version error shows that its rule
        // runs first.
        refused("version before architecture",
            feedBody({ { "version", "v2.0.0" }, { "architecture", "sparc" } }), invalidVersion);

        // 3. This build's processor, exactly.
        refused("other processor", feedBody({ { "architecture", otherArchitecture() } }), invalidMetadata);
        // The comparison is case-sensitive, so on an x86-64 build "X86_64" does not match
        // "x86_64".
        refused("this processor in capitals",
            feedBody({ { "architecture", AppRelease::buildArchitecture().toUpper() } }), invalidMetadata);
        refused("ARM64 in capitals", feedBody({ { "architecture", "ARM64" } }), invalidMetadata);
        refused("the interface's processor name",
            feedBody({ { "architecture", AppRelease::processorName() } }), invalidMetadata);
        // Another common name of the same processor is not mapped to the feed's spelling, so this
        // is refused even on an ARM build.
        refused("another spelling", feedBody({ { "architecture", "aarch64" } }), invalidMetadata);
        refused("universal", feedBody({ { "architecture", "universal" } }), invalidMetadata);
        refused("architecture with a blank",
            feedBody({ { "architecture", QString(AppRelease::buildArchitecture() + u' ') } }),
            invalidMetadata);

        // 4. A size of at least one byte.
        refused("size 0", feedBody({ { "size_bytes", 0 } }), invalidMetadata);
        // A negative size fits the signed type and passes the reading step, so it is the lower
        // bound of 1 that has to catch it.
        refused("size -1", feedBody({ { "size_bytes", -1 } }), invalidMetadata);

        // 5. 64 hexadecimal digits.
        refused("digest of 63", feedBody({ { "sha256", QString(63, u'a') } }), invalidMetadata);
        refused("digest of 65", feedBody({ { "sha256", QString(65, u'a') } }), invalidMetadata);
        // 63 letters and a "g" make the right length of 64, so only the check of the characters
        // can refuse this digest. The next row does the same with a letter outside ASCII.
        refused("digest with a g", feedBody({ { "sha256", QString(QString(63, u'a') + u'g') } }),
            invalidMetadata);
        refused("digest with a non-ASCII letter",
            feedBody({ { "sha256", QString(QString(63, u'a') + QChar(0xE9)) } }), invalidMetadata);
        refused("empty digest", feedBody({ { "sha256", "" } }), invalidMetadata);

        // 6. A path under /downloads/.
        refused("absolute URL to another host",
            feedBody({ { "download_url", "https://evil.example/downloads/x.zip" } }), invalidMetadata);
        // Even an address that would resolve to the right place is refused: the field has to be a
        // path that begins with /downloads/, not a full URL.
        refused("absolute URL to the feed's host",
            feedBody({ { "download_url", "https://updates.example:8443/downloads/x.zip" } }),
            invalidMetadata);
        // Begins with a slash and yet names a host, since a reference starting with "//" replaces
        // the feed's host when it is resolved.
        refused("network-path reference", feedBody({ { "download_url", "//evil.example/downloads/x.zip" } }),
            invalidMetadata);
        refused("relative path", feedBody({ { "download_url", "downloads/x.zip" } }), invalidMetadata);
        refused("other folder", feedBody({ { "download_url", "/files/x.zip" } }), invalidMetadata);
        refused("prefix in capitals", feedBody({ { "download_url", "/Downloads/x.zip" } }), invalidMetadata);
        // The prefix includes its closing slash, so the bare folder name does not count as lying
        // under it.
        refused("folder without slash", feedBody({ { "download_url", "/downloads" } }), invalidMetadata);

        // 7. A valid URL once resolved.
        refused("blank in the path", feedBody({ { "download_url", "/downloads/Orvo Kanban.zip" } }),
            invalidMetadata);
        refused("broken escape", feedBody({ { "download_url", "/downloads/x%zz.zip" } }), invalidMetadata);

        // 10. No query, no fragment.
        refused("query", feedBody({ { "download_url", "/downloads/x.zip?token=1" } }), invalidMetadata);
        // A lone "?" still makes QUrl report a query, only an empty one. Testing the query's text
        // for emptiness would let this row through.
        refused("empty query", feedBody({ { "download_url", "/downloads/x.zip?" } }), invalidMetadata);
        refused("fragment", feedBody({ { "download_url", "/downloads/x.zip#part" } }), invalidMetadata);

        // 11. No climbing out of /downloads/.
        refused("dot-dot after the prefix", feedBody({ { "download_url", "/downloads/../secret.zip" } }),
            invalidMetadata);
        // Resolves step by step: "a/.." leads back to /downloads/, and the second ".." climbs to
        // the root, giving /secret.zip.
        refused("dot-dot deeper", feedBody({ { "download_url", "/downloads/a/../../secret.zip" } }),
            invalidMetadata);
        refused("dot-dot at the end", feedBody({ { "download_url", "/downloads/.." } }), invalidMetadata);
        // "%2E" is an escaped dot, so this segment means ".." although the raw text has no two
        // dots in a row. The check has to see through the escape, also when only one of the dots
        // is escaped, as in the next row.
        refused("escaped dot-dot", feedBody({ { "download_url", "/downloads/%2E%2E/secret.zip" } }),
            invalidMetadata);
        refused("half-escaped dot-dot", feedBody({ { "download_url", "/downloads/.%2e/secret.zip" } }),
            invalidMetadata);
    }

    void decodeValidation()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(QString, download);
        // A query and fragment of the feed itself are allowed and not inherited.
        const QUrl feed(QStringLiteral("https://updates.example:8443/orvo/feed.json?channel=stable#top"));
        // Covers both kinds of row: a refused body has to give its failure, and an accepted one
        // "none".
        compareFailure(failureOf([&] { (void)AppRelease::decode(body, feed); }), failure);
        if (failure == u"none") {
            // Decodes once more, because failureOf discards the value. The body and feed are
            // unchanged, so this call repeats the one that just passed.
            const AppRelease release = AppRelease::decode(body, feed);
            QCOMPARE(release.version, QStringLiteral("2.0.0"));
            // The fully encoded form keeps escapes visible. With the feed's path at
            // /orvo/feed.json the result still starts at /downloads/, because a path with a
            // leading slash replaces the feed's whole path.
            QCOMPARE(release.downloadURL.toString(QUrl::FullyEncoded), download);
            QCOMPARE(release.minimumMacos, QStringLiteral("14.0"));
        }
    }

    // Steps 8 and 9 only matter for a feed address the client itself would refuse.
    void decodeAgainstUnusualFeeds_data()
    {
        QTest::addColumn<QUrl>("feed");
        QTest::addColumn<QString>("failure");
        // The download takes its scheme from the feed, so a plain HTTP feed would give a plain
        // HTTP download, and the record is refused although it is valid in itself.
        QTest::newRow("plain HTTP feed")
            << QUrl(QStringLiteral("http://updates.example/feed.json")) << invalidMetadata;
        // A relative feed has neither scheme nor host to lend, so the resolved download address
        // stays relative and is refused.
        QTest::newRow("relative feed") << QUrl(QStringLiteral("feed.json")) << invalidMetadata;
        QTest::newRow("default port kept")
            << QUrl(QStringLiteral("https://updates.example:443/feed.json")) << QStringLiteral("none");
    }

    void decodeAgainstUnusualFeeds()
    {
        QFETCH(QUrl, feed);
        QFETCH(QString, failure);
        QCOMPARE(failureOf([&] { (void)AppRelease::decode(feedBody(), feed); }), failure);
        // port() gives 443 only if the number is written in the URL and -1 if it is not, so this
        // fails when the explicit port is dropped during resolving.
        if (failure == u"none")
            QCOMPARE(AppRelease::decode(feedBody(), feed).downloadURL.port(), feed.port());
    }

    void releasesCompare()
    {
        const QUrl feed(QStringLiteral("https://updates.example/feed.json"));
        const AppRelease release = AppRelease::decode(feedBody(), feed);
        QCOMPARE(release, AppRelease::decode(feedBody(), feed));
        QVERIFY(!(release == AppRelease::decode(feedBody({ { "minimum_macos", "15.0" } }), feed)));
        // "02.0.0" and "2.0.0" are the same AppVersion, but releases compare the version text they
        // carry, so these two differ.
        QVERIFY(!(release == AppRelease::decode(feedBody({ { "version", "02.0.0" } }), feed)));
    }

    void clientNeedsAnHttpsFeed_data()
    {
        QTest::addColumn<QUrl>("feed");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("usable");
        QTest::newRow("https") << QUrl(QStringLiteral("https://updates.example/feed.json")) << 15.0 << true;
        QTest::newRow("query and fragment allowed")
            << QUrl(QStringLiteral("https://updates.example/feed.json?c=beta#x")) << 15.0 << true;
        QTest::newRow("plain HTTP") << QUrl(QStringLiteral("http://updates.example/feed.json")) << 15.0
                                    << false;
        QTest::newRow("other scheme")
            << QUrl(QStringLiteral("ftp://updates.example/feed.json")) << 15.0 << false;
        QTest::newRow("no host") << QUrl(QStringLiteral("https:///feed.json")) << 15.0 << false;
        QTest::newRow("user name") << QUrl(QStringLiteral("https://me@updates.example/feed.json")) << 15.0
                                   << false;
        // Here the user name is empty and only a password is set, so a check of the user name
        // alone would miss it.
        QTest::newRow("password") << QUrl(QStringLiteral("https://:pw@updates.example/feed.json")) << 15.0
                                  << false;
        QTest::newRow("empty") << QUrl() << 15.0 << false;
        QTest::newRow("zero time-out")
            << QUrl(QStringLiteral("https://updates.example/feed.json")) << 0.0 << false;
        QTest::newRow("negative time-out")
            << QUrl(QStringLiteral("https://updates.example/feed.json")) << -1.0 << false;
        // Each ordered comparison with NaN is false, so a guard written as "timeout <= 0" would
        // accept it. The condition has to demand a value greater than zero.
        QTest::newRow("NaN time-out")
            << QUrl(QStringLiteral("https://updates.example/feed.json")) << std::nan("") << false;
    }

    void clientNeedsAnHttpsFeed()
    {
        QFETCH(QUrl, feed);
        QFETCH(double, timeout);
        QFETCH(bool, usable);
        // Bad addresses and bad time-outs end in the same error, and it comes from make() itself,
        // before a check is started.
        QCOMPARE(failureOf([&] { (void)AppUpdateClient::make(feed, timeout); }),
            usable ? QStringLiteral("none") : unavailableFeed);
    }

    // The whole check as the update window runs it, from its dictionary.
    void checkForUpdates_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("result");
        // The number of requests that reach the feed. A row with 0 shows that the dictionary was
        // refused before anything was sent.
        QTest::addColumn<int>("requests");

        const QUrl feed = m_service.releaseFeedURL();
        QUrl withQuery = feed;
        withQuery.setQuery(QStringLiteral("channel=stable"));
        withQuery.setFragment(QStringLiteral("top"));
        QVariantMap noURL = information(feed);
        noURL.remove(QStringLiteral("KanbanReleaseURL"));
        QVariantMap noTimeout = information(feed);
        noTimeout.remove(QStringLiteral("KanbanUpdateTimeout"));
        // Holds a QUrl instead of a text. QVariant could convert it, but the client takes a text
        // only, so the row ends as an unavailable feed.
        QVariantMap urlValue = information(feed);
        urlValue.insert(QStringLiteral("KanbanReleaseURL"), feed);
        // QUrl lowers the scheme while parsing, so "HTTPS:" would look correct afterwards. The
        // refusal of this row therefore depends on the dictionary's own text.
        QVariantMap capitals = information(feed);
        capitals.insert(QStringLiteral("KanbanReleaseURL"),
            feed.toString().replace(QStringLiteral("https:"), QStringLiteral("HTTPS:")));
        QVariantMap plainHTTP = information(feed);
        plainHTTP.insert(QStringLiteral("KanbanReleaseURL"),
            feed.toString().replace(QStringLiteral("https:"), QStringLiteral("http:")));
        // The blank inside the host name makes the URL invalid, although its scheme is right.
        QVariantMap notAURL = information(feed);
        notAURL.insert(QStringLiteral("KanbanReleaseURL"), QStringLiteral("https://local host/feed.json"));
        QVariantMap withUser = information(feed);
        withUser.insert(QStringLiteral("KanbanReleaseURL"),
            feed.toString().replace(QStringLiteral("https://"), QStringLiteral("https://me@")));

        QTest::newRow("newer release") << information(feed) << QStringLiteral("release 2.0.0") << 1;
        // Without a usable installed version the check goes on as if 0.0.0 were installed, so
        // 2.0.0 counts as newer. This differs from a text that is present but malformed, which is
        // an error.
        QTest::newRow("installed version missing: 0.0.0")
            << information(feed, 10.0, QVariant()) << QStringLiteral("release 2.0.0") << 1;
        QTest::newRow("installed version not text: 0.0.0")
            << information(feed, 10.0, 3) << QStringLiteral("release 2.0.0") << 1;
        QTest::newRow("up to date") << information(feed, 10.0, QStringLiteral("2.0.0"))
                                    << QStringLiteral("none") << 1;
        // Integers and fractions are both taken as seconds; the type matters, because texts and
        // Booleans are refused further down.
        QTest::newRow("integer time-out") << information(feed, 10) << QStringLiteral("release 2.0.0") << 1;
        QTest::newRow("feed with query and fragment")
            << information(withQuery) << QStringLiteral("release 2.0.0") << 1;
        QTest::newRow("invalid installed version")
            << information(feed, 10.0, QStringLiteral("2.0")) << invalidVersion << 0;
        QTest::newRow("no URL") << noURL << unavailableFeed << 0;
        QTest::newRow("URL not text") << urlValue << unavailableFeed << 0;
        QTest::newRow("not a URL") << notAURL << unavailableFeed << 0;
        QTest::newRow("scheme in capitals") << capitals << unavailableFeed << 0;
        QTest::newRow("plain HTTP") << plainHTTP << unavailableFeed << 0;
        QTest::newRow("user name") << withUser << unavailableFeed << 0;
        QTest::newRow("no time-out") << noTimeout << unavailableFeed << 0;
        QTest::newRow("time-out as text") << information(feed, QStringLiteral("15")) << unavailableFeed << 0;
        // A Boolean converts to the number 1, so a mere test whether the value converts to a
        // number would read true as one second.
        QTest::newRow("time-out a Boolean") << information(feed, true) << unavailableFeed << 0;
        QTest::newRow("zero time-out") << information(feed, 0) << unavailableFeed << 0;
        QTest::newRow("negative time-out") << information(feed, -5.0) << unavailableFeed << 0;
        // The feed is checked before the installed version.
        QVariantMap noURLBadVersion = noURL;
        // With both entries bad, the feed's error must win over that of the installed version.
        noURLBadVersion.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("x"));
        QTest::newRow("no URL and invalid version") << noURLBadVersion << unavailableFeed << 0;
    }

    void checkForUpdates()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, result);
        QFETCH(int, requests);
        QString found;
        // The lambda covers the call and the wait, so an error counts the same whether it is
        // thrown at once or comes out of the awaited result. The answer is kept in "found", since
        // failureOf returns only the failure.
        const QString failure
            = failureOf([&] { found = outcome(Await::result(AppUpdateClient::checkForUpdates(info))); });
        QCOMPARE(failure == u"none" ? found : failure, result);
        // Runs for failures too, and so proves the rows that expect 0 requests.
        QCOMPARE(m_service.log(QStringLiteral("/feed/release.json")).size(), requests);
    }

    void checkAgainstTheFeed_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("released");
        QTest::addColumn<QString>("result");
        const auto row
            = [](const char *name, const char *installed, const char *released, const char *result) {
                  QTest::newRow(name) << QString::fromUtf8(installed) << QString::fromUtf8(released)
                                      << QString::fromUtf8(result);
              };
        row("numeric comparison", "1.9.0", "1.10.0", "release 1.10.0");
        row("same version", "2.0.0", "2.0.0", "none");
        row("installed is newer", "2.0.1", "2.0.0", "none");
        // 01.02.003 is read as 1.2.3, which is older than 1.2.4, so the release is offered.
        row("leading zeros installed", "01.02.003", "1.2.4", "release 1.2.4");
        // 001.2.4 is compared as 1.2.4 and found newer than 1.2.3, while the release handed back
        // still says "001.2.4".
        row("release keeps its own text", "1.2.3", "001.2.4", "release 001.2.4");
    }

    void checkAgainstTheFeed()
    {
        QFETCH(QString, installed);
        QFETCH(QString, released);
        QFETCH(QString, result);
        // Replaces the body set by init(). Only the version changes, so the download path still
        // names the 2.0.0 file whatever the row releases.
        m_service.setReleaseFeed(200, feedBody({ { "version", released } }));
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), 10);
        const std::optional<AppRelease> release = Await::result(client.check(installed));
        QCOMPARE(outcome(release), result);
        if (release) {
            QUrl expected = m_service.releaseFeedURL();
            expected.setPath(QStringLiteral("/downloads/OrvoKanban-2.0.0.zip"));
            QCOMPARE(release->downloadURL, expected);
            QCOMPARE(release->minimumMacos, QStringLiteral("14.0"));
        }

        const auto log = m_service.log();
        // The log is read without a path filter, so a request to another address of the service
        // would be counted as well.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().path, QStringLiteral("/feed/release.json"));
        QCOMPARE(log.first().header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        // Qt's mark of a request that ignores any cached answer.
        QCOMPARE(log.first().header(QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
        QVERIFY(!log.first().headerNames().contains(QStringLiteral("Cookie"), Qt::CaseInsensitive));
    }

    void invalidInstalledVersionSendsNothing()
    {
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), 10);
        QCOMPARE(
            failureOf([&] { (void)Await::result(client.check(QStringLiteral("1.2.3.4"))); }), invalidVersion);
        // The installed version has to be parsed before the request goes out; in the other order
        // this would find one entry.
        QCOMPARE(m_service.log().size(), 0);
    }

    void statusesOtherThan200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const auto http = [](int code) {
            return QStringLiteral("AppUpdateError: The update server returned HTTP %1. Please try again.")
                .arg(code);
        };
        // A valid record does not make another 2xx a success.
        QTest::newRow("201 with a record") << 201 << feedBody() << http(201);
        QTest::newRow("203 with a record") << 203 << feedBody() << http(203);
        QTest::newRow("204") << 204 << QByteArray() << http(204);
        // The client has no earlier answer to fall back on, so "not modified" is reported as an
        // HTTP error like other statuses.
        QTest::newRow("304") << 304 << QByteArray() << http(304);
        QTest::newRow("404") << 404 << QByteArray("{\"errors\":[\"Not found\"]}") << http(404);
        // Qt turns a 407 into a proxy authentication error on the reply. The client has to look at
        // the HTTP status before that error, or this row would give a TransportError.
        QTest::newRow("407 is an answer, not a transport failure") << 407 << QByteArray() << http(407);
        QTest::newRow("500 with a record") << 500 << feedBody() << http(500);
        QTest::newRow("503") << 503 << QByteArray("down") << http(503);
        // With status 200 an empty body is not an HTTP error; it goes to the decoder, which fails
        // with the JSON reader's own words.
        QTest::newRow("200 without a body") << 200 << QByteArray() << QStringLiteral("DecodingError at : *");
        QTest::newRow("200 with HTML")
            << 200 << QByteArray("<html></html>") << QStringLiteral("DecodingError at : *");
    }

    void statusesOtherThan200()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        m_service.setReleaseFeed(status, body);
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), 10);
        // Uses compareFailure instead of QCOMPARE because the last two rows expect a text ending
        // in "*".
        compareFailure(
            failureOf([&] { (void)Await::result(client.check(QStringLiteral("1.0.0"))); }), failure);
        QCOMPARE(m_service.log(QStringLiteral("/feed/release.json")).size(), 1); // never retried
    }

    void redirectsAreFollowed_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("finalHost");
        const QString other = otherOrigin(QStringLiteral("/feed/release.json")).toString();
        // Without a "status" entry the planted redirect is a 302. The target is a bare path, so it
        // has to be resolved against the address that answered.
        QTest::newRow("302 on the same origin")
            << QJsonObject { { "redirect", "/feed/release.json" } } << "127.0.0.1";
        QTest::newRow("301 to the other origin")
            << QJsonObject { { "redirect", other }, { "status", 301 } } << "127.0.0.2";
        QTest::newRow("307") << QJsonObject { { "redirect", other }, { "status", 307 } } << "127.0.0.2";
        QTest::newRow("308") << QJsonObject { { "redirect", "/feed/release.json" }, { "status", 308 } }
                             << "127.0.0.1";
    }

    void redirectsAreFollowed()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, finalHost);
        // Added here because it is the same for each row: the redirect sits at the old address,
        // while /feed/release.json keeps serving the valid record.
        fault.insert(QStringLiteral("path"), QStringLiteral("/feed/old.json"));
        m_service.addFault(fault);
        const QUrl feed = feedAt(QStringLiteral("/feed/old.json"));
        const std::optional<AppRelease> release
            = Await::result(AppUpdateClient::make(feed, 10).check(QStringLiteral("1.0.0")));
        QCOMPARE(outcome(release), QStringLiteral("release 2.0.0"));
        // The download address stays relative to the configured feed, not to where it moved.
        QCOMPARE(
            release->downloadURL, feed.resolved(QUrl(QStringLiteral("/downloads/OrvoKanban-2.0.0.zip"))));

        // Qt's HTTP layer may send the first GET again while it follows a
        // redirect (it does the same for a connection that closes early); the
        // client itself repeats nothing, so the target is asked once.
        const auto log = m_service.log();
        // One request to the old address and one to the target are the least a followed redirect
        // needs. A log of old, old, release passes too.
        QVERIFY(log.size() >= 2);
        for (qsizetype i = 0; i + 1 < log.size(); ++i)
            QCOMPARE(log.at(i).path, QStringLiteral("/feed/old.json"));
        QCOMPARE(log.last().path, QStringLiteral("/feed/release.json"));
        QCOMPARE(log.last().host.section(u':', 0, 0), finalHost);
        for (const FakeOrvo::Request &request : log)
            QVERIFY(!request.headerNames().contains(QStringLiteral("Cookie"), Qt::CaseInsensitive));
    }

    void redirectToPlainHttpIsRefused()
    {
        // Same host, port and path as the real feed, so the scheme is the only reason left to
        // refuse the redirect.
        QUrl insecure = m_service.releaseFeedURL();
        insecure.setScheme(QStringLiteral("http"));
        m_service.addFault({ { "path", "/feed/old.json" }, { "redirect", insecure.toString() } });
        const AppUpdateClient client = AppUpdateClient::make(feedAt(QStringLiteral("/feed/old.json")), 10);
        QCOMPARE(failureOf([&] { (void)Await::result(client.check(QStringLiteral("1.0.0"))); }),
            QStringLiteral("TransportError: %1").arg(int(QNetworkReply::InsecureRedirectError)));
        const auto log = m_service.log();
        QVERIFY(!log.isEmpty());
        // Each logged request must be for the old address, which shows that the redirect target
        // was not asked.
        for (const FakeOrvo::Request &request : log)
            QCOMPARE(request.path, QStringLiteral("/feed/old.json"));
    }

    // A cookie stored for the feed's host is not sent, and one the feed sets is not kept.
    void cookiesNeitherSentNorStored_data()
    {
        QTest::addColumn<bool>("givenSession");
        QTest::newRow("own session") << false;
        QTest::newRow("given session with a stored cookie") << true;
    }

    void cookiesNeitherSentNorStored()
    {
        QFETCH(bool, givenSession);
        const QUrl feed = m_service.releaseFeedURL();
        m_service.setReleaseFeed(200, feedBody(), { { "Set-Cookie", "fresh=1; Path=/" } });

        // Stays null for the row "own session", and the client then has to provide a session of
        // its own, as networkAccess() is used further down.
        std::shared_ptr<QNetworkAccessManager> session;
        if (givenSession) {
            session = AppUpdateClient::makeNetworkAccess();
            QNetworkCookie stored("stored", "1");
            // With the path "/" the cookie applies to the feed's path as well. setCookiesFromUrl
            // fills in the domain from the feed's address.
            stored.setPath(QStringLiteral("/"));
            QVERIFY(session->cookieJar()->setCookiesFromUrl({ stored }, feed));
            // Makes sure that the jar would offer the cookie for this address. Otherwise the
            // missing Cookie header would prove nothing.
            QCOMPARE(session->cookieJar()->cookiesForUrl(feed).size(), 1);
        }
        const AppUpdateClient client = AppUpdateClient::make(feed, 10, session);
        QCOMPARE(
            outcome(Await::result(client.check(QStringLiteral("1.0.0")))), QStringLiteral("release 2.0.0"));
        // The second check uses the same client. Had the first one kept the cookie from the
        // answer, it would be sent here and show in the log.
        QCOMPARE(
            outcome(Await::result(client.check(QStringLiteral("1.0.0")))), QStringLiteral("release 2.0.0"));

        const auto log = m_service.log();
        QCOMPARE(log.size(), 2);
        for (const FakeOrvo::Request &request : log)
            QVERIFY2(!request.headerNames().contains(QStringLiteral("Cookie"), Qt::CaseInsensitive),
                qPrintable(request.header(QStringLiteral("Cookie"))));
        const QList<QNetworkCookie> kept = client.networkAccess()->cookieJar()->cookiesForUrl(feed);
        QVERIFY(std::none_of(
            kept.cbegin(), kept.cend(), [](const QNetworkCookie &c) { return c.name() == "fresh"; }));
        // In the given session the cookie stored beforehand is still there and is the only one;
        // the client's own session ends empty.
        QCOMPARE(kept.size(), givenSession ? 1 : 0);
    }

    void timeoutComesFromTheDictionary_data()
    {
        QTest::addColumn<QVariant>("timeout");
        QTest::newRow("fraction of a second") << QVariant(0.3);
        QTest::newRow("whole seconds") << QVariant(1);
    }

    void timeoutComesFromTheDictionary()
    {
        QFETCH(QVariant, timeout);
        // The answer is held back for 30 seconds, far longer than either time-out, so the request
        // can only end in time through the dictionary's value.
        m_service.addFault({ { "path", "/feed/release.json" }, { "delay", 30 }, { "times", 1 } });
        QElapsedTimer clock;
        clock.start();
        try {
            (void)Await::result(
                AppUpdateClient::checkForUpdates(information(m_service.releaseFeedURL(), timeout)));
            QFAIL("a stalled feed did not time out");
        } catch (const TransportError &error) {
            QCOMPARE(error.error(), QNetworkReply::TimeoutError);
            // A time-out must not look like a cancellation by the caller, so the two stay distinct
            // even though both end a request early.
            QVERIFY(!error.isCancellation());
            QVERIFY(!error.errorDescription().isEmpty());
        }
        // The limit lies well above the longest time-out of 1 second, to leave room for a slow
        // machine, and below the 30-second delay, so waiting for the late answer would fail.
        QVERIFY2(clock.elapsed() < 20000, "the time-out of the dictionary was not applied");
    }

    // The request asks for gzip or deflate; an answer in any other encoding,
    // or whose compressed stream is broken, is no feed.
    void contentEncodings_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("failure");
        // The body is plain JSON in each row and only the header changes. "identity" declares no
        // compression, so the record is read as usual.
        QTest::newRow("identity") << QStringLiteral("identity") << QStringLiteral("none");
        QTest::newRow("gzip, but the bytes are not") << QStringLiteral("gzip") << invalidMetadata;
        QTest::newRow("deflate, but the bytes are not") << QStringLiteral("deflate") << invalidMetadata;
        QTest::newRow("br, never asked for") << QStringLiteral("br") << invalidMetadata;
        // A list of encodings is refused even though each single one was asked for.
        QTest::newRow("gzip twice") << QStringLiteral("gzip, gzip") << invalidMetadata;
    }

    void contentEncodings()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, failure);
        m_service.setReleaseFeed(200, feedBody(), { { "Content-Encoding", encoding } });
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), 30);
        QCOMPARE(failureOf([&] { (void)Await::result(client.check(QStringLiteral("1.0.0"))); }), failure);
        const QList<FakeOrvo::Request> log = m_service.log();
        QCOMPARE(log.size(), 1);
        // The exact text matters: an additional encoding in the request would invite answers that
        // this client refuses.
        QCOMPARE(log.first().header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip, deflate"));
    }

    // A feed that inflates to gigabytes is dropped at the feed's bound while
    // it arrives, so the process never holds much more than the bound.
    void feedBoundHoldsMemory_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("gzip") << QStringLiteral("gzip-bomb");
        QTest::newRow("deflate") << QStringLiteral("deflate-bomb");
    }

    void feedBoundHoldsMemory()
    {
        QFETCH(QString, body);
        // The shift is done in qint64 because 2 << 30 is 2147483648, one more than a 32-bit int
        // can hold.
        m_service.addFault(
            { { "path", "/feed/release.json" }, { "body", body }, { "padding", qint64(2) << 30 } });
        const FetchReport report
            = runFetchWorker({ QStringLiteral("feed"), m_service.releaseFeedURL().toString() });
        // Checked first, so that a worker that failed to run shows its own message and not a
        // puzzling mismatch of the outcome.
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        // Going over the bound is reported as invalid release information, not as a transport
        // error or a cancellation.
        QCOMPARE(report.outcome, invalidMetadata);
        QVERIFY2(report.peakKiB < maximumFetchPeakKiB,
            qPrintable(QStringLiteral("peak %1 KiB").arg(report.peakKiB)));
        // Dropping the oversized answer must not lead to a second attempt.
        QCOMPARE(m_service.log().size(), 1);
    }

    void cancellingAbortsTheCheck()
    {
        m_service.addFault({ { "path", "/feed/release.json" }, { "delay", 30 }, { "times", 1 } });
        CancellationSource source;
        // The timer fires only while events are processed, which happens during the wait below.
        // The source is captured by reference, so it has to live until the timer has fired.
        QTimer::singleShot(100, [&source] { source.cancel(); });
        // The 60-second time-out is longer than the 30-second delay, so a time-out cannot end the
        // check before the cancellation at 100 milliseconds does.
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), 60);
        try {
            (void)Await::result(client.check(QStringLiteral("1.0.0"), source.token()));
            QFAIL("a cancelled check delivered an answer");
        } catch (const TransportError &error) {
            // The type alone would not do, since a time-out is also a TransportError; the flag
            // tells them apart.
            QVERIFY(error.isCancellation());
        }
    }
};

// Runs the tests under a QCoreApplication, which gives the network code and timers their event
// loop without needing a display.
QTEST_GUILESS_MAIN(TestReleaseFeed)
#include "tst_releasefeed.moc"
