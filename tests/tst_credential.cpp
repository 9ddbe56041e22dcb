/*
 * Checks, with Qt Test tables, how pasted session text becomes a credential, when it expires, what
 * the error sentences say, how a search text turns into a query item, and which connection
 * settings are accepted. A data function fills a table and the test of the same name runs once per
 * row, fetching the cells by column name. Tests of failing input go through one helper that turns
 * the thrown error, or its absence, into a text to compare. The session samples at the top are
 * shared by several tables, so a change to them shifts expected results in more than one test.
 */
#include "Client/KanbanError.h"
#include "Client/OrvoConfiguration.h"
#include "Client/SessionCredential.h"
#include "Client/TicketSearch.h"

#include <QTest>
#include <QUrl>
#include <limits>
#include <optional>

// Lets table columns hold a KanbanError and QFETCH give it back. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace below.
Q_DECLARE_METATYPE(KanbanError)

namespace {

// The one known session used by most rows, and its cookie value worked out by hand.
const QString knownJson
    = QStringLiteral("{\"access-token\":\"a b\",\"client\":\"c\",\"uid\":\"\u00fc@x\",\"expiry\":\"99\"}");
const QString knownEncoded
    = QStringLiteral("%7B%22access%2Dtoken%22%3A%22a%20b%22%2C%22client%22%3A%22c%22%2C"
                     "%22uid%22%3A%22\u00fc%40x%22%2C%22expiry%22%3A%2299%22%7D");

// Members written in the given order, so the JSON text is exactly predictable.
QString sessionJson(const QList<std::pair<QString, QString>> &members)
{
    QStringList parts;
    // Values go in as raw JSON, without quoting or escaping: "\"99\"" makes a string member, while
    // 99 or null makes a number or a null. The rejection rows depend on this to build members of
    // the wrong type.
    for (const auto &[key, value] : members)
        parts << u'"' + key + QStringLiteral("\":") + value;
    return u'{' + parts.join(u',') + u'}';
}

QString quoted(const QString &text)
{
    // Nothing inside is escaped, so the text must hold no double quote or backslash of its own.
    // The encoded session qualifies, as its quotes are written %22.
    return u'"' + text + u'"';
}

// The message of the KanbanError thrown, or a marker text, so a failing row
// shows which error was raised instead of just "false".
template<typename Function> QString raisedMessage(Function &&function)
{
    try {
        // An exception of another type is not caught here and leaves the helper, so it cannot pass
        // for an expected KanbanError.
        function();
    } catch (const KanbanError &error) {
        return error.errorDescription();
    }
    // The expiry and configuration tests compare with this exact text when they expect success, so
    // it has to change there too.
    return QStringLiteral("(nothing thrown)");
}

} // namespace

// Qt Test runs the private slots as tests and uses a slot ending in _data to fill the table for
// its namesake. configurationKeepsValues has no table and runs once.
class TestCredential : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acceptedForms_data();
    void acceptedForms();
    void cookieText_data();
    void cookieText();
    void rejectedInput_data();
    void rejectedInput();
    void validateAtExpiry_data();
    void validateAtExpiry();

    void errorMessages_data();
    void errorMessages();
    void errorEquality_data();
    void errorEquality();

    void queryItem_data();
    void queryItem();

    void configuration_data();
    void configuration();
    void configurationKeepsValues();
};

void TestCredential::acceptedForms_data()
{
    // One column is enough, because each row is another spelling of the same session and the test
    // expects identical results.
    QTest::addColumn<QString>("input");

    const QString marker = QStringLiteral("auth_cookie=");
    QTest::newRow("encoded value") << knownEncoded;
    QTest::newRow("encoded value in double quotes") << quoted(knownEncoded);
    QTest::newRow("encoded value in single quotes") << u'\'' + knownEncoded + u'\'';
    QTest::newRow("after the cookie name") << marker + knownEncoded;
    // The attributes after the semicolon must be cut off, or they would end up in the value.
    QTest::newRow("whole cookie line") << marker + knownEncoded + QStringLiteral("; path=/; secure");
    QTest::newRow("quoted inside the cookie line")
        << marker + quoted(knownEncoded) + QStringLiteral("; path=/");
    QTest::newRow("among other cookies")
        << QStringLiteral("Cookie: theme=dark; ") + marker + knownEncoded + QStringLiteral("; lang=en");
    // The first value, "stale", is no session at all, so this row passes just when the text after
    // the later cookie name is the one read.
    QTest::newRow("last cookie name wins")
        << marker + QStringLiteral("stale; ") + marker + knownEncoded + QStringLiteral("; secure");
    QTest::newRow("surrounded by line breaks")
        << QStringLiteral("\r\n  ") + knownEncoded + QStringLiteral(" \n");
    // Decoding is not tied to our own encoder's choices of case or kept characters.
    QTest::newRow("lower-case escapes") << knownEncoded.toLower();
    QTest::newRow("encoded by QUrl") << QString::fromLatin1(QUrl::toPercentEncoding(knownJson));
    QTest::newRow("pasted JSON object") << knownJson;
    QTest::newRow("pasted JSON object with blanks around")
        << QStringLiteral("\n\t ") + knownJson + QStringLiteral(" \r\n");
    QTest::newRow("JSON object after the cookie name") << marker + knownJson;
}

void TestCredential::acceptedForms()
{
    QFETCH(QString, input);

    const SessionCredential credential = SessionCredential::parse(input);
    // Whatever form came in, the credential gives back one normal form: quotes, attributes, other
    // cookies and outer blanks are gone, and the escapes are our own.
    QCOMPARE(credential.cookie(), QStringLiteral("auth_cookie=") + knownEncoded);
    QCOMPARE(credential.expiry(), 99.0);
    QCOMPARE(credential.uid(), QStringLiteral("\u00fc@x"));
    QCOMPARE(credential, SessionCredential::parse(knownEncoded));
}

void TestCredential::cookieText_data()
{
    QTest::addColumn<QString>("input");
    // The value without the auth_cookie= prefix. The test adds the prefix for cookie() and parses
    // the bare value for the way back.
    QTest::addColumn<QString>("cookieValue");
    QTest::addColumn<double>("expiry");
    QTest::addColumn<QString>("uid");

    QTest::newRow("known session") << knownJson << knownEncoded << 99.0 << QStringLiteral("\u00fc@x");

    // Letters of other scripts and a combining mark stay; an emoji is four UTF-8 bytes.
    QTest::newRow("letters, marks and emoji")
        << sessionJson({ { QStringLiteral("access-token"), QStringLiteral("\"\u0414\u0436\u6f22\"") },
               { QStringLiteral("client"), QStringLiteral("\"e\u0301\"") },
               { QStringLiteral("uid"), QStringLiteral("\"\U0001F600\"") },
               { QStringLiteral("expiry"), QStringLiteral("\"1\"") } })
        << QStringLiteral(
               "%7B%22access%2Dtoken%22%3A%22\u0414\u0436\u6f22%22%2C%22client%22%3A%22e\u0301%22%2C"
               "%22uid%22%3A%22%F0%9F%98%80%22%2C%22expiry%22%3A%221%22%7D")
        << 1.0 << QStringLiteral("\U0001F600");

    // The pasted text is encoded as it stands: its line breaks and spaces are kept.
    QTest::newRow("punctuation, line break, fraction")
        << QStringLiteral(
               "{\n \"access-token\":\"_.~%+/\",\"client\":\"c\",\"uid\":\"u\",\"expiry\":\"1.5\"}")
        << QStringLiteral(
               "%7B%0A%20%22access%2Dtoken%22%3A%22%5F%2E%7E%25%2B%2F%22%2C%22client%22%3A%22c%22%2C"
               "%22uid%22%3A%22u%22%2C%22expiry%22%3A%221%2E5%22%7D")
        << 1.5 << QStringLiteral("u");

    // "%\"" is no escape, so the text after the cookie name is read undecoded.
    QTest::newRow("invalid escape read undecoded")
        << QStringLiteral(
               "auth_cookie={\"access-token\":\"50%\",\"client\":\"c\",\"uid\":\"u\",\"expiry\":\"9\"}")
        << QStringLiteral("%7B%22access%2Dtoken%22%3A%2250%25%22%2C%22client%22%3A%22c%22%2C"
                          "%22uid%22%3A%22u%22%2C%22expiry%22%3A%229%22%7D")
        << 9.0 << QStringLiteral("u");
}

void TestCredential::cookieText()
{
    QFETCH(QString, input);
    QFETCH(QString, cookieValue);
    QFETCH(double, expiry);
    QFETCH(QString, uid);

    const SessionCredential credential = SessionCredential::parse(input);
    QCOMPARE(credential.cookie(), QStringLiteral("auth_cookie=") + cookieValue);
    QCOMPARE(credential.expiry(), expiry);
    // The uid comes back decoded: the emoji row expects the character itself here, though the
    // cookie carries it as %F0%9F%98%80.
    QCOMPARE(credential.uid(), uid);
    // The cookie value read back is the same session.
    QCOMPARE(SessionCredential::parse(cookieValue), credential);
}

void TestCredential::rejectedInput_data()
{
    QTest::addColumn<QString>("input");

    // Builds a session with the four members in fixed order from raw JSON values, so a row can
    // spoil one of them and leave the others good.
    const auto session
        = [](const QString &accessToken, const QString &client, const QString &uid, const QString &expiry) {
              return sessionJson(
                  { { QStringLiteral("access-token"), accessToken }, { QStringLiteral("client"), client },
                      { QStringLiteral("uid"), uid }, { QStringLiteral("expiry"), expiry } });
          };
    // These values carry their own JSON quotes. Together the four make a session that parses, so a
    // row's rejection comes from the one thing it changes.
    const QString a = QStringLiteral("\"a\"");
    const QString c = QStringLiteral("\"c\"");
    const QString u = QStringLiteral("\"u\"");
    const QString e = QStringLiteral("\"99\"");

    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral(" \r\n\t ");
    QTest::newRow("cookie name alone") << QStringLiteral("auth_cookie=");
    QTest::newRow("cookie name, empty value") << QStringLiteral("auth_cookie=\"\"; path=/");
    QTest::newRow("plain words") << QStringLiteral("not a cookie");
    // Drops the closing brace.
    QTest::newRow("truncated JSON") << session(a, c, u, e).chopped(1);
    // Drops the final %7D as a whole, so the escapes are still well formed and it is the decoded
    // JSON that lacks its brace.
    QTest::newRow("truncated encoding") << knownEncoded.chopped(3);
    QTest::newRow("JSON array") << QStringLiteral("[\"a\",\"c\",\"u\",\"99\"]");
    // Read as JSON this is a string, and with its quotes stripped it is a plain word; neither is
    // an object.
    QTest::newRow("JSON string") << quoted(QStringLiteral("abc"));
    // The number itself would do, but the member has to be a JSON string.
    QTest::newRow("expiry a JSON number") << session(a, c, u, QStringLiteral("99"));
    QTest::newRow("expiry a word") << session(a, c, u, QStringLiteral("\"soon\""));
    QTest::newRow("expiry infinite") << session(a, c, u, QStringLiteral("\"inf\""));
    QTest::newRow("expiry with a unit") << session(a, c, u, QStringLiteral("\"99s\""));
    // Blanks around the whole pasted text are accepted, but one inside the expiry string is not
    // trimmed away.
    QTest::newRow("expiry with a blank") << session(a, c, u, QStringLiteral("\" 99\""));
    QTest::newRow("expiry empty") << session(a, c, u, QStringLiteral("\"\""));
    QTest::newRow("client empty") << session(a, QStringLiteral("\"\""), u, e);
    QTest::newRow("access-token empty") << session(QStringLiteral("\"\""), c, u, e);
    QTest::newRow("uid empty") << session(a, c, QStringLiteral("\"\""), e);
    QTest::newRow("client missing") << sessionJson({ { QStringLiteral("access-token"), a },
        { QStringLiteral("uid"), u }, { QStringLiteral("expiry"), e } });
    QTest::newRow("client null") << session(a, QStringLiteral("null"), u, e);
    // The four needed members are good here; the numeric extra alone spoils the session, so the
    // string rule covers members beyond those four.
    QTest::newRow("extra member not a string") << sessionJson({ { QStringLiteral("access-token"), a },
        { QStringLiteral("client"), c }, { QStringLiteral("uid"), u }, { QStringLiteral("expiry"), e },
        { QStringLiteral("n"), QStringLiteral("1") } });
    // The same numeric expiry as above, reached through percent-decoding, so both ways in must
    // apply the same rule.
    QTest::newRow("encoded, expiry a JSON number")
        << QString::fromLatin1(QUrl::toPercentEncoding(session(a, c, u, QStringLiteral("99"))));
}

void TestCredential::rejectedInput()
{
    QFETCH(QString, input);

    // All rows expect the same sentence, whichever step of parsing gives up. An input wrongly
    // accepted shows up as "(nothing thrown)".
    QCOMPARE(raisedMessage([&] { (void)SessionCredential::parse(input); }),
        KanbanError::invalidSession().errorDescription());
}

void TestCredential::validateAtExpiry_data()
{
    // The bare text of the expiry; the test puts the JSON quotes around it.
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<double>("now");
    QTest::addColumn<bool>("expired");

    QTest::newRow("one second before") << QStringLiteral("99") << 98.0 << false;
    // The expiry moment itself counts as expired: with expiry 99, a now of 98 passes and 99 does
    // not.
    QTest::newRow("at the expiry second") << QStringLiteral("99") << 99.0 << true;
    QTest::newRow("long after") << QStringLiteral("99") << 1.0e9 << true;
    // Guards the fraction: cut down to 99, the expiry would already lie behind 99.25 and the
    // session would be refused.
    QTest::newRow("fraction, just before") << QStringLiteral("99.5") << 99.25 << false;
    QTest::newRow("fraction, at it") << QStringLiteral("99.5") << 99.5 << true;
}

void TestCredential::validateAtExpiry()
{
    QFETCH(QString, expiry);
    QFETCH(double, now);
    QFETCH(bool, expired);

    // Parsing is given no time, so a session that is long over still parses; its age is judged
    // when now is handed in below.
    const SessionCredential credential = SessionCredential::parse(sessionJson({
        { QStringLiteral("access-token"), QStringLiteral("\"a\"") },
        { QStringLiteral("client"), QStringLiteral("\"c\"") },
        { QStringLiteral("uid"), QStringLiteral("\"u\"") },
        { QStringLiteral("expiry"), quoted(expiry) },
    }));
    const QString raised = raisedMessage([&] { credential.validate(now); });
    QCOMPARE(raised,
        expired ? KanbanError::expiredSession().errorDescription() : QStringLiteral("(nothing thrown)"));
    // The query and the throwing check must agree on the same moment, the boundary included.
    QCOMPARE(credential.isExpired(now), expired);
}

void TestCredential::errorMessages_data()
{
    QTest::addColumn<KanbanError>("error");
    // The sentences are spelled out here, whereas other tests compare with errorDescription()
    // itself and would not notice a changed wording.
    QTest::addColumn<QString>("message");

    QTest::newRow("http") << KanbanError::http(500)
                          << QStringLiteral("Orvo returned HTTP 500. Please try again.");
    QTest::newRow("invalid session") << KanbanError::invalidSession()
                                     << QStringLiteral(
                                            "Paste the auth_cookie value or its decoded JSON object.");
    QTest::newRow("invalid configuration")
        << KanbanError::invalidConfiguration()
        << QStringLiteral("Enter a valid HTTPS API URL and a positive backlog ID.");
    QTest::newRow("expired session")
        << KanbanError::expiredSession()
        << QStringLiteral("Your Orvo session has expired. Open Connection and paste a new auth_cookie.");
    QTest::newRow("invalid response")
        << KanbanError::invalidResponse() << QStringLiteral("Orvo returned an unexpected response.");
}

void TestCredential::errorMessages()
{
    QFETCH(KanbanError, error);
    QFETCH(QString, message);

    QCOMPARE(error.errorDescription(), message);
    // Code that only sees std::exception still gets the sentence.
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

void TestCredential::errorEquality_data()
{
    QTest::addColumn<KanbanError>("left");
    QTest::addColumn<KanbanError>("right");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same status") << KanbanError::http(500) << KanbanError::http(500) << true;
    // The status is part of the value: two HTTP errors are equal when their numbers are.
    QTest::newRow("other status") << KanbanError::http(500) << KanbanError::http(503) << false;
    QTest::newRow("http and another kind")
        << KanbanError::http(500) << KanbanError::invalidResponse() << false;
    QTest::newRow("same kind") << KanbanError::invalidSession() << KanbanError::invalidSession() << true;
    QTest::newRow("other kind") << KanbanError::invalidSession() << KanbanError::expiredSession() << false;
}

void TestCredential::errorEquality()
{
    QFETCH(KanbanError, left);
    QFETCH(KanbanError, right);
    QFETCH(bool, equal);

    QCOMPARE(left == right, equal);
    // Asked both ways round, so a comparison that looks at the status of one side alone is caught.
    QCOMPARE(right == left, equal);
}

void TestCredential::queryItem_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("name"); // empty: no query item
    QTest::addColumn<QString>("value");

    const QString byId = QStringLiteral("q[id_eq]");
    const QString byText = QStringLiteral("q[search_by_issue_no_or_title]");
    const QString twentyFiveDigits = QStringLiteral("1234567890123456789012345");

    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("blank") << QStringLiteral(" \t\n ") << QString() << QString();
    QTest::newRow("id with blanks") << QStringLiteral(" 42 ") << byId << QStringLiteral("42");
    // An id is sent as a number, not as typed: 0042 becomes 42. The text searches below keep their
    // digits unchanged.
    QTest::newRow("leading zeros") << QStringLiteral("0042") << byId << QStringLiteral("42");
    QTest::newRow("largest 64-bit id")
        << QStringLiteral("9223372036854775807") << byId << QStringLiteral("9223372036854775807");
    // 9223372036854775807 is 2^63 - 1, the largest qint64. One more does not fit, and the search
    // falls back to text instead of wrapping round or being dropped.
    QTest::newRow("just beyond 64 bits")
        << QStringLiteral("9223372036854775808") << byText << QStringLiteral("9223372036854775808");
    // Ids start at 1, so zero is looked up as text.
    QTest::newRow("zero") << QStringLiteral("0") << byText << QStringLiteral("0");
    QTest::newRow("negative") << QStringLiteral("-5") << byText << QStringLiteral("-5");
    // QString::toLongLong would read this as 5, so a successful conversion alone does not make an
    // id; the sign has to rule it out.
    QTest::newRow("plus sign") << QStringLiteral("+5") << byText << QStringLiteral("+5");
    QTest::newRow("hash") << QStringLiteral("#42") << byText << QStringLiteral("#42");
    QTest::newRow("25 digits") << twentyFiveDigits << byText << twentyFiveDigits;
    QTest::newRow("digits with a blank") << QStringLiteral("4 2") << byText << QStringLiteral("4 2");
    // QChar::isDigit is true for these as well, so the id test must look for 0 to 9 and not for
    // digits of other scripts.
    QTest::newRow("Arabic-Indic digits")
        << QStringLiteral("\u0664\u0662") << byText << QStringLiteral("\u0664\u0662");
    // The outer blanks go, the two between the words stay.
    QTest::newRow("title trimmed only")
        << QStringLiteral("  Fix  Login \n") << byText << QStringLiteral("Fix  Login");
}

void TestCredential::queryItem()
{
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(QString, value);

    const std::optional<QueryItem> item = TicketSearch::queryItem(search);
    // An empty name cell stands for no query item; returning here keeps the dereferences below
    // away from an empty optional.
    if (name.isEmpty()) {
        QVERIFY(!item);
        return;
    }
    // On failure QVERIFY leaves the function, so the next lines can rely on a value.
    QVERIFY(item);
    QCOMPARE(item->first, name);
    QCOMPARE(item->second, value);
}

void TestCredential::configuration_data()
{
    QTest::addColumn<QString>("url");
    // The cells below are written qint64(53) and not 53 because QTest checks each cell's type
    // against its column at run time and stops on a plain int.
    QTest::addColumn<qint64>("backlogID");
    QTest::addColumn<qint64>("pageSize");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("accepted");

    const QString good = QStringLiteral("https://orvo.example/api/v1");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The good values that the rejection rows start from, each spoiling one of them.
    QTest::newRow("with a path") << good << qint64(53) << qint64(25) << 30.0 << true;
    // Also the smallest whole numbers that pass, 1 and 1, and a timeout below one second.
    QTest::newRow("with a port") << QStringLiteral("https://orvo.example:8443") << qint64(1) << qint64(1)
                                 << 0.5 << true;
    QTest::newRow("http") << QStringLiteral("http://orvo.example/api/v1") << qint64(53) << qint64(25) << 30.0
                          << false;
    QTest::newRow("query") << QStringLiteral("https://orvo.example/api/v1?page=2") << qint64(53) << qint64(25)
                           << 30.0 << false;
    // QUrl tells an empty query from none: query() is empty in both cases, but hasQuery() is true
    // here. Looking at the text alone would accept this URL.
    QTest::newRow("empty query") << QStringLiteral("https://orvo.example/api/v1?") << qint64(53) << qint64(25)
                                 << 30.0 << false;
    QTest::newRow("fragment") << QStringLiteral("https://orvo.example/api/v1#top") << qint64(53) << qint64(25)
                              << 30.0 << false;
    // As with the empty query, the bare # counts as a fragment although its text is empty.
    QTest::newRow("empty fragment") << QStringLiteral("https://orvo.example/api/v1#") << qint64(53)
                                    << qint64(25) << 30.0 << false;
    QTest::newRow("user name") << QStringLiteral("https://ada@orvo.example/api/v1") << qint64(53)
                               << qint64(25) << 30.0 << false;
    // The user name is empty here, so a check of the user name alone would let the password
    // through.
    QTest::newRow("password") << QStringLiteral("https://:secret@orvo.example/api/v1") << qint64(53)
                              << qint64(25) << 30.0 << false;
    QTest::newRow("no host") << QStringLiteral("https:///api/v1") << qint64(53) << qint64(25) << 30.0
                             << false;
    QTest::newRow("empty") << QString() << qint64(53) << qint64(25) << 30.0 << false;
    QTest::newRow("backlog 0") << good << qint64(0) << qint64(25) << 30.0 << false;
    QTest::newRow("backlog -1") << good << qint64(-1) << qint64(25) << 30.0 << false;
    QTest::newRow("page size 0") << good << qint64(53) << qint64(0) << 30.0 << false;
    QTest::newRow("timeout 0") << good << qint64(53) << qint64(25) << 0.0 << false;
    // Comparisons with NaN are false, so a test for timeout <= 0 would let it pass; the check has
    // to be put so that NaN fails it.
    QTest::newRow("timeout NaN") << good << qint64(53) << qint64(25) << nan << false;
}

void TestCredential::configuration()
{
    QFETCH(QString, url);
    QFETCH(qint64, backlogID);
    QFETCH(qint64, pageSize);
    QFETCH(double, timeout);
    QFETCH(bool, accepted);

    const QString raised
        = raisedMessage([&] { (void)OrvoConfiguration::make(QUrl(url), backlogID, pageSize, timeout); });
    QCOMPARE(raised,
        accepted ? QStringLiteral("(nothing thrown)")
                 : KanbanError::invalidConfiguration().errorDescription());
}

void TestCredential::configurationKeepsValues()
{
    const QUrl url(QStringLiteral("https://orvo.example:8443/api/v1"));
    // Backlog ID and page size have the same type, so the compiler would not notice them swapped;
    // the different numbers 53 and 25 do. The half second shows that the timeout is not rounded.
    const OrvoConfiguration configuration = OrvoConfiguration::make(url, 53, 25, 30.5);
    QCOMPARE(configuration.apiURL(), url);
    QCOMPARE(configuration.backlogID(), qint64(53));
    QCOMPARE(configuration.pageSize(), qint64(25));
    QCOMPARE(configuration.timeout(), 30.5);
}

// No window is needed, so this main sets up a QCoreApplication and runs without a display. The
// .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCredential)
#include "tst_credential.moc"
