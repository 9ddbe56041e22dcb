/*
 * Checks the JSON text that CommentDocument builds from a Ticket for the page that shows its
 * description, comments and images. Small builders make a ticket, comments and attachments; a test
 * fills in the fields it is about, has ticketSource build the text, often through document(), and
 * compares values of the parsed result. Other tests call entries, displayDate and bounded
 * directly. Rows come from the _data slot that Qt Test runs before the slot of the same name.
 * Limits are read from CommentDocument's constants, so the expected cuts move with them.
 */
#include "Detail/CommentDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The data tables carry these types: Ticket as a column of its own, the other three inside QList
// columns. The macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(TicketComment)
Q_DECLARE_METATYPE(TicketAttachment)
Q_DECLARE_METATYPE(Member)
Q_DECLARE_METATYPE(Ticket)

namespace {

// Test rows use an invalid QVariant for an absent value.
std::optional<QString> optionalText(const QVariant &value)
{
    // Validity decides, not content: QVariant("") is valid and gives a present but empty string,
    // which the rows for an empty description, cursor and error message rely on.
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

// Works like optionalText: QVariant(0) is valid and stays a present 0, so a row can tell a total
// of zero from no total. The rows hold plain ints, which value() converts to qint64.
std::optional<qint64> optionalNumber(const QVariant &value)
{
    return value.isValid() ? std::optional(value.value<qint64>()) : std::nullopt;
}

// The smallest ticket the tests start from. It leaves description, comments, attachments and
// comment count unset, so a test sees the effect of just the fields it adds.
Ticket ticket()
{
    Ticket t;
    t.id = 31;
    t.backlogId = 5;
    t.title = QStringLiteral("Crash on start");
    t.status = QStringLiteral("todo");
    t.issueKey = QStringLiteral("MOB-31");
    t.priority = QStringLiteral("high");
    return t;
}

// Author 7 is the id the tests give their member Ada. No body format is set, so the comment is
// read as Markdown, and without a stamp it sorts after the dated ones and shows an empty date.
TicketComment comment(qint64 id, const std::optional<QString> &createdAt = std::nullopt)
{
    TicketComment c;
    c.id = id;
    c.authorId = 7;
    c.body = QStringLiteral("Comment %1").arg(id);
    c.createdAt = createdAt;
    return c;
}

// The address is optional so that a row can tell an absent one (std::nullopt) from an empty one
// (QString()); the images test expects both to be left out.
TicketAttachment attachment(qint64 id, const std::optional<QString> &fileName, const QString &contentType,
    const std::optional<QString> &url)
{
    TicketAttachment a;
    a.id = id;
    a.fileName = fileName;
    a.contentType = contentType;
    a.url = url;
    return a;
}

// Builds the document without a ticket address; tests that need the link call ticketSource
// themselves with a fifth argument. Parsing drops the order of the keys and the spacing, which
// exactText checks on the raw text instead.
QJsonObject document(const Ticket &ticket, const QList<Member> &members = {}, bool loading = false,
    const std::optional<QString> &error = std::nullopt)
{
    return QJsonDocument::fromJson(CommentDocument::ticketSource(ticket, members, loading, error).toUtf8())
        .object();
}

// Keeps the order of the array, so comparing the result checks both which comments are shown and
// how they are sorted.
QList<qint64> entryIds(const QJsonObject &document)
{
    QList<qint64> ids;
    for (const auto &entry : document.value(u"comments").toArray())
        ids.append(entry.toObject().value(u"id").toInteger());
    return ids;
}

// For tests with a single comment. With an empty comments array the value is undefined and the
// result an empty object.
QJsonObject firstEntry(const QJsonObject &document)
{
    return document.value(u"comments").toArray().first().toObject();
}

// The expected form of one element of "images". Objects compare by keys and values, so the order
// in which the two are given here does not matter.
QJsonObject image(const QString &source, const QString &title)
{
    return QJsonObject { { QStringLiteral("source"), source }, { QStringLiteral("title"), title } };
}

// Short formats without a day period, so the rows do not depend on how a Qt
// version spaces "AM"; an offset that no daylight-saving rule moves.
const QLocale germany(QLocale::German, QLocale::Germany);
// 5 * 3600 + 30 * 60 = 19800 seconds east of UTC. The half hour makes a mix-up with UTC or a
// whole-hour zone show in the minutes: 09:30Z becomes 15:00.
const QTimeZone plusFiveThirty(5 * 3600 + 30 * 60);

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once for each
// row of its _data partner. Nothing is shared between slots: each builds its own ticket, so they
// can be reordered or run one at a time.
class TestCommentDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exactText();

    void description_data();
    void description();

    void commentBody_data();
    void commentBody();

    void deletedCommentsAreLeftOutButCounted();

    void total_data();
    void total();

    void partial_data();
    void partial();

    void loadingAndError_data();
    void loadingAndError();

    void order_data();
    void order();

    void author_data();
    void author();

    void images_data();
    void images();

    void displayDate_data();
    void displayDate();

    void entriesShowDatesInTheGivenLocaleAndZone();

    void longTextsAreCut_data();
    void longTextsAreCut();

    void theTextsOfATicketAreBoundedTogether_data();
    void theTextsOfATicketAreBoundedTogether();

    void longNamesAndDatesAreCut();

    void aBoundedCopyShowsWhatTheTicketShows_data();
    void aBoundedCopyShowsWhatTheTicketShows();
};

// The closing column states by hand what the test's own closingFor() should return for the row's
// format, so an error in that helper shows up as a failed comparison.
void TestCommentDocument::longTextsAreCut_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withURL");
    QTest::addColumn<bool>("surrogateAtCut");
    QTest::addColumn<QString>("closing"); // how the closing line starts

    QTest::newRow("markdown with a link") << "markdown" << true << false << "\n\n---\n\n*This text";
    QTest::newRow("markdown without a link") << "markdown" << false << false << "\n\n---\n\n*This text";
    QTest::newRow("rich text") << "richtext" << true << false << "<hr><p><em>This text";
    QTest::newRow("HTML, any case") << "HTML" << true << false << "<hr><p><em>This text";
    QTest::newRow("an unknown format reads as Markdown")
        << "textile" << true << false << "\n\n---\n\n*This text";
    QTest::newRow("never half a character") << "markdown" << false << true << "\n\n---\n\n*This text";
}

// About 2 MB of each text reaches the page, then a line saying it was cut,
// with a link to the ticket in Orvo when its address is known.
void TestCommentDocument::longTextsAreCut()
{
    QFETCH(QString, format);
    QFETCH(bool, withURL);
    QFETCH(bool, surrogateAtCut);
    QFETCH(QString, closing);
    // The text is built around the limit. With "bc", the b at index bound - 1 is the last
    // character kept and the c is dropped. With the emoji, two UTF-16 units long, its first half
    // sits at bound - 1 and its second half at bound, so a cut at the limit would split it.
    const qsizetype bound = CommentDocument::maximumSourceLength;
    QString text = QString(bound - 1, u'a');
    text += surrogateAtCut ? QStringLiteral("\U0001F600") : QStringLiteral("bc");
    text += QStringLiteral("tail");
    // The same text goes into the description and a comment, since both have the same limit.
    // Together they keep about 4 MB, below the limit for all texts of a ticket, so only the limit
    // for one text acts here.
    Ticket t = ticket();
    t.description = text;
    t.descriptionFormat = format;
    TicketComment c = comment(5);
    c.body = text;
    c.bodyFormat = format;
    t.comments = QList<TicketComment> { c };
    const QUrl url(QStringLiteral("https://orvo.example/pms/backlogs/53/tickets/1025"));
    const QJsonObject doc = QJsonDocument::fromJson(
        CommentDocument::ticketSource(t, {}, false, std::nullopt, withURL ? std::optional(url) : std::nullopt)
            .toUtf8())
                                .object();
    // Where the limit would split the emoji, the cut moves back by one unit and the whole
    // character goes, leaving bound - 1 units.
    const qsizetype kept = surrogateAtCut ? bound - 1 : bound;
    const QJsonObject entry = doc.value(u"comments").toArray().at(0).toObject();
    // Each closing line in the format the page reads that text in.
    const auto closingFor = [&](const QString &shownAs) {
        // A description keeps its format as given, while a comment's is either richtext or
        // markdown. With "HTML" the description therefore ends in the <hr> form, but the comment,
        // read as Markdown, ends in the --- form.
        return shownAs == u"richtext" || shownAs.toLower() == u"html"
            ? QStringLiteral("<hr><p><em>This text")
            : QStringLiteral("\n\n---\n\n*This text");
    };
    QCOMPARE(closingFor(format), closing);
    // Pairs each source with the format it is read in: for the description the row's own, for the
    // comment the one its entry reports.
    const QList<std::pair<QString, QString>> sources { { doc.value(u"source").toString(), format },
        { entry.value(u"source").toString(), entry.value(u"format").toString() } };
    for (const auto &[source, shownAs] : sources) {
        // First the kept text unchanged, then the closing line right behind it, with nothing in
        // between. "tail" lies past the cut in both texts, so finding it would mean that the rest
        // came through.
        QCOMPARE(source.left(kept), text.left(kept));
        QVERIFY2(source.mid(kept).startsWith(closingFor(shownAs)), qPrintable(source.mid(kept, 40)));
        QVERIFY(!source.contains(u"tail"));
        QCOMPARE(source.contains(url.toString()), withURL);
        QCOMPARE(source.contains(u"Open the ticket in Orvo"), withURL);
    }
    // At the bound exactly, nothing is cut.
    t.description = QString(bound, u'a');
    // Leaves the description as the only text, so an uncut result depends on its length alone.
    t.comments.reset();
    QCOMPARE(document(t).value(u"source").toString(), *t.description);
}

namespace {

// What of a document's texts is theirs: each source less its closing line.
qsizetype shownCharacters(const QJsonObject &document)
{
    // Finds where the closing line starts: the Markdown mark if there is one, else the rich-text
    // mark, else the end of the source. The test texts must not contain either mark themselves, or
    // they would be counted too short.
    const auto text = [](const QString &source) {
        const qsizetype closing = source.indexOf(u"\n\n---\n\n*");
        const qsizetype rich = source.indexOf(u"<hr><p><em>");
        return closing >= 0 ? closing : rich >= 0 ? rich : source.size();
    };
    // Counts the way the limit does: the description by its characters alone, a comment by its
    // characters plus entryLength for its framing.
    qsizetype total = text(document.value(u"source").toString());
    for (const auto &entry : document.value(u"comments").toArray())
        total += text(entry.toObject().value(u"source").toString()) + CommentDocument::entryLength;
    return total;
}

// Gives all comments the same stamp, so their order rests on the id alone and the greatest id
// counts as the newest.
TicketComment longComment(qint64 id, const QString &body, const QString &format = QStringLiteral("markdown"))
{
    TicketComment c = comment(id, QStringLiteral("2026-01-01T00:00:00Z"));
    c.body = body;
    c.bodyFormat = format;
    return c;
}

} // namespace

// Works out from the constants how many comments should fit, independently of the code under test.
// Each row has to leave out at least one comment, because the test expects the last one shown to
// say how many are missing.
void TestCommentDocument::theTextsOfATicketAreBoundedTogether_data()
{
    QTest::addColumn<int>("comments");
    QTest::addColumn<int>("length"); // of each comment
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("whole"); // comments shown whole
    QTest::addColumn<bool>("oneCut"); // then one cut by the total

    // The framing counts for each comment, however short. 40,000 bodies of 44 characters are just
    // 1,760,000 characters, far below the total of about 8 MB, so in that row it is entryLength
    // that makes the list end early.
    const int entry = int(CommentDocument::entryLength);
    const int afterDescription = int(CommentDocument::maximumTotalLength) - 11; // "Description"
    // Whole comments while they fit, then one cut if its framing still fits.
    const auto row = [&](const char *name, int comments, int length, const char *format) {
        // Integer division gives the comments that fit whole, and rest is what remains. When some
        // are left over, rest is below entry + length, so one more is shown cut if rest covers at
        // least its framing; otherwise it is left out altogether.
        const int whole = std::min(comments, afterDescription / (entry + length));
        const int rest = afterDescription - whole * (entry + length);
        QTest::newRow(name) << comments << length << format << whole
                            << (whole < comments && rest >= entry && rest - entry < length);
    };
    // Framing comes on top of the text, so if the total is four times this length, four such
    // comments do not fit whole: three do, and the fourth is cut.
    const int mebibytes2 = int(CommentDocument::maximumSourceLength);
    row("30 comments of 2 MB", 30, mebibytes2, "markdown");
    row("in rich text", 30, mebibytes2, "richtext");
    // Here entry + length is a quarter of the space, rounded down. Four comments leave at most 3
    // characters, too few for the framing of a fifth, so nothing is cut and one comment is
    // missing. This is the row that needs the singular "1 older comment".
    row("four fit, a fifth is left out", 5, afterDescription / 4 - entry, "markdown");
    // Short comments end at their framing.
    row("40,000 short comments", 40000, 44, "markdown");
    // At 44 + 297 = 341 characters each, the bodies alone come to 13,640,000, above the total even
    // before framing is added.
    row("40,000 that end on the bound", 40000, 44 + 297, "markdown");
}

// About 8 MB of the description and the comments reach the page together,
// newest first; the text that goes past it is cut with the same line as a
// text too long by itself, and the last comment shown says how many older
// ones are left out, with the link to the ticket in Orvo.
void TestCommentDocument::theTextsOfATicketAreBoundedTogether()
{
    QFETCH(int, comments);
    QFETCH(int, length);
    QFETCH(QString, format);
    QFETCH(int, whole);
    QFETCH(bool, oneCut);

    Ticket t = ticket();
    t.description = QStringLiteral("Description");
    QList<TicketComment> list;
    // QString shares its data between copies, so thousands of comments with this body cost the
    // memory of one.
    const QString body(length, u'x');
    for (int i = 1; i <= comments; ++i) {
        TicketComment c = longComment(i, body, format);
        // unnumbered
        if (format == u"richtext")
            c.bodyHtml = body;
        // By now a rich comment has the same text in both bodies, so the comparisons below hold
        // for either format.
        list.append(c);
    }
    t.comments = list;
    const QUrl url(QStringLiteral("https://orvo.example/pms/backlogs/53/tickets/1025"));
    const QJsonObject doc
        = QJsonDocument::fromJson(CommentDocument::ticketSource(t, {}, false, std::nullopt, url).toUtf8())
              .object();
    // Text that does not parse gives an empty object, in which later lookups would read as 0 or
    // "". This check tells broken JSON apart from wrong values.
    QVERIFY(!doc.isEmpty());
    // The total still counts the comments left out; only the array is shortened.
    QCOMPARE(doc.value(u"total").toInteger(), comments);
    QCOMPARE(doc.value(u"link").toString(), url.toString());
    QCOMPARE(doc.value(u"source").toString(), *t.description);

    const QJsonArray entries = doc.value(u"comments").toArray();
    // The entries expected on the page: those that fit whole and, where there is room for its
    // framing, one cut short.
    const int shown = whole + (oneCut ? 1 : 0);
    QCOMPARE(entries.size(), shown);
    QList<qint64> newestFirst;
    for (int i = 0; i < shown; ++i)
        newestFirst.append(comments - i);
    // The stamps are equal and the ids run from 1 to comments, so the greatest id comes first. The
    // comments left out must therefore be the ones with the smallest ids.
    QCOMPARE(entryIds(doc), newestFirst);
    for (int i = 0; i + 1 < shown; ++i)
        QCOMPARE(entries.at(i).toObject().value(u"source").toString(), body);

    // Only the last entry carries the closing line; the loop above has checked that the ones
    // before it are their bare bodies.
    const QString last = entries.last().toObject().value(u"source").toString();
    const qsizetype omitted = comments - shown;
    const QString closingStart
        = format == u"richtext" ? QStringLiteral("<hr><p><em>") : QStringLiteral("\n\n---\n\n*");
    const qsizetype closing = last.indexOf(closingStart);
    // The body consists of x alone, so the first mark found is the start of the closing line. A
    // position of 0 would mean that an entry was spent on a comment with no text left.
    QVERIFY2(closing > 0, qPrintable(last.right(200)));
    // An uncut last comment keeps its whole body in front of the line. A cut one has to be a true
    // beginning of it, and shorter, which the next check makes sure of.
    QCOMPARE(last.left(closing), oneCut ? body.left(closing) : body);
    if (oneCut)
        QVERIFY(closing < body.size());
    const QString line = last.mid(closing);
    // The sentence about cutting appears only when a text was cut. When the comments merely ran
    // out of room between two of them, the line gives just the number of older ones.
    QCOMPARE(line.contains(u"longer than 8 MB in all and were cut here"), oneCut);
    const QString left = omitted == 1 ? QStringLiteral("1 older comment is not shown.")
                                      : QStringLiteral("%1 older comments are not shown.").arg(omitted);
    QVERIFY2(line.contains(left), qPrintable(line));
    QVERIFY(line.contains(u"Open the ticket in Orvo"));
    QVERIFY(line.contains(url.toString()));
    // Checks the limit from both sides: the texts stay within the total, yet what is left unused
    // is less than one more comment with its framing would need. Stopping too early fails the
    // second check.
    QVERIFY(shownCharacters(doc) <= CommentDocument::maximumTotalLength);
    QVERIFY(
        shownCharacters(doc) > CommentDocument::maximumTotalLength - length - CommentDocument::entryLength);
}

// The changed column says whether bounded() has to return something different from the original.
// It is false only for the ticket that fits.
void TestCommentDocument::aBoundedCopyShowsWhatTheTicketShows_data()
{
    QTest::addColumn<Ticket>("original");
    QTest::addColumn<bool>("changed");

    const QString big(CommentDocument::maximumSourceLength, u'x');
    Ticket normal = ticket();
    normal.description = QStringLiteral("Short");
    // Carries both bodies although the page shows just one. A ticket within the limits keeps even
    // the unseen one, since bounded() must return it equal to the original.
    TicketComment both = longComment(1, QStringLiteral("plain"), QStringLiteral("richtext"));
    both.bodyHtml = QStringLiteral("<p>rich</p>");
    TicketComment markdown = longComment(2, QStringLiteral("*md*"));
    markdown.bodyHtml = QStringLiteral("<p><em>md</em></p>");
    normal.comments = QList { both, markdown };
    QTest::newRow("a ticket that fits is left as it is") << normal << false;

    Ticket thirty = ticket();
    QList<TicketComment> comments;
    for (int i = 1; i <= 30; ++i)
        comments.append(longComment(i, big));
    thirty.comments = comments;
    QTest::newRow("30 comments of 2 MB") << thirty << true;

    Ticket description = ticket();
    // Two full lengths, so half of the description has to go although there are no comments at
    // all.
    description.description = big + big;
    QTest::newRow("a description of 4 MB") << description << true;

    // The cut falls right after the first half of a character.
    Ticket surrogate = ticket();
    surrogate.description = QString(CommentDocument::maximumSourceLength - 1, u'a')
        + QStringLiteral("\U0001F600\U0001F600tail");
    QTest::newRow("never half a character") << surrogate << true;
    Ticket surrogateAfter = ticket();
    // The cut falls cleanly before the emoji. The copy may hold one character past the cut, and
    // here that character is two units long, so it has to be kept whole or not at all.
    surrogateAfter.description
        = QString(CommentDocument::maximumSourceLength, u'a') + QStringLiteral("\U0001F600tail");
    QTest::newRow("the character after the cut whole") << surrogateAfter << true;

    // Bodies the page never shows: the HTML of a Markdown comment, the plain
    // text of a rich one, deleted comments.
    Ticket hidden = ticket();
    // Odd ids are Markdown with a huge HTML body, even ids rich text with a huge plain body, and
    // the seventh is deleted. The texts on show are tiny, so the row fails unless the hidden
    // bodies are dropped.
    QList<TicketComment> unseen;
    for (int i = 1; i <= 6; ++i) {
        TicketComment c = longComment(
            i, QStringLiteral("short"), i % 2 ? QStringLiteral("markdown") : QStringLiteral("richtext"));
        c.bodyHtml = i % 2 ? big : QStringLiteral("<p>short</p>");
        if (!(i % 2))
            c.body = big;
        unseen.append(c);
    }
    TicketComment deleted = longComment(7, big);
    deleted.deletedAt = QStringLiteral("2026-01-02T00:00:00Z");
    unseen.append(deleted);
    hidden.comments = unseen;
    QTest::newRow("bodies that are not shown") << hidden << true;

    // Newer comments come first whatever their order in the ticket.
    Ticket mixed = ticket();
    // (i * 5) % 8 + 1 visits each id from 1 to 8 once, in the order 6, 3, 8, 5, 2, 7, 4, 1. Ids 8
    // and 7 are rich text without an HTML body, so their plain body is shown and counted.
    QList<TicketComment> shuffled;
    for (int i = 1; i <= 8; ++i)
        shuffled.append(longComment(
            (i * 5) % 8 + 1, big, i % 3 ? QStringLiteral("markdown") : QStringLiteral("richtext")));
    mixed.comments = shuffled;
    QTest::newRow("comments in any order") << mixed << true;
}

// The copy the detail window holds and saves gives the page the same document
// as the ticket itself, holds no more text than that document shows, and
// bounded again stays as it is.
void TestCommentDocument::aBoundedCopyShowsWhatTheTicketShows()
{
    QFETCH(Ticket, original);
    QFETCH(bool, changed);

    // The copy must still lead to the same closing lines. A text trimmed to exactly the limit
    // would count as uncut and lose its line, which is why the copy may hold slightly more than
    // the page shows.
    const Ticket copy = CommentDocument::bounded(original);
    QCOMPARE(!(copy == original), changed);
    const QUrl url(QStringLiteral("https://orvo.example/pms/backlogs/53/tickets/1025"));
    const QString expected = CommentDocument::ticketSource(original, {}, false, std::nullopt, url);
    QVERIFY(CommentDocument::ticketSource(copy, {}, false, std::nullopt, url) == expected);
    // Saving and loading a copy may bound it again, so a second pass must not shorten it further.
    QVERIFY(CommentDocument::bounded(copy) == copy);

    if (!changed)
        return;
    // What the copy holds: the shown texts, each with at most one character
    // (two halves of one) past its cut.
    const QJsonObject doc = QJsonDocument::fromJson(expected.toUtf8()).object();
    qsizetype held = copy.description.value_or(QString()).size();
    // Counts the texts that may run past their cut, starting at 1 for the description; each of
    // them is allowed two UTF-16 units.
    qsizetype texts = 1;
    for (const TicketComment &c : copy.comments.value_or(QList<TicketComment>())) {
        held += c.body.value_or(QString()).size() + c.bodyHtml.value_or(QString()).size();
        // Holds only for a copy that was changed: it keeps at most the one body that its format
        // shows. A ticket that fits has returned above with both.
        QVERIFY(!c.body || !c.bodyHtml);
        ++texts;
    }
    QVERIFY2(held <= shownCharacters(doc) + 2 * texts, qPrintable(QString::number(held)));
}

// Compares the raw text, because a parsed QJsonObject no longer shows the order of the keys. The
// stamp "soon" is no valid time and is passed on as written, so the result does not depend on the
// locale or time zone of the machine. Without an address there is no "link" key.
void TestCommentDocument::exactText()
{
    Ticket t = ticket();
    t.description = QStringLiteral("Steps:\n1. Open \"Settings\"");
    t.descriptionFormat = QStringLiteral("markdown");
    TicketComment c = comment(5, QStringLiteral("soon"));
    c.body = QStringLiteral("Seen it");
    t.comments = QList { c };
    t.attachments = QList { attachment(8, QStringLiteral("crash.png"), QStringLiteral("image/png"),
        QStringLiteral("https://orvo.example/files/8")) };

    const QString text = CommentDocument::ticketSource(
        t, { Member { 7, QStringLiteral("Ada"), std::nullopt } }, true, QStringLiteral("Offline"));

    // In a raw string \n and \" stay two characters each, which is just how JSON escapes the line
    // break and the quotes of the description.
    const char *const expected
        = R"({"source":"Steps:\n1. Open \"Settings\"","format":"markdown",)"
          R"("comments":[{"id":5,"author":"Ada","date":"soon","source":"Seen it","format":"markdown"}],)"
          R"("total":1,"partial":false,"loading":true,"error":"Offline",)"
          R"("images":[{"source":"https://orvo.example/files/8","title":"crash.png"}]})";
    QCOMPARE(text, QString::fromUtf8(expected));
}

// An absent description is replaced by a placeholder, an empty one is kept. The format is passed
// on as given, even an unknown one, and is markdown only when absent; comments are stricter, as
// commentBody_data shows.
void TestCommentDocument::description_data()
{
    QTest::addColumn<QVariant>("description");
    QTest::addColumn<QVariant>("descriptionFormat");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");

    QTest::newRow("none") << QVariant() << QVariant() << "No description."
                          << "markdown";
    QTest::newRow("none, format given") << QVariant() << QVariant("richtext") << "No description."
                                        << "richtext";
    QTest::newRow("markdown") << QVariant("**Bold**") << QVariant("markdown") << "**Bold**"
                              << "markdown";
    QTest::newRow("format absent") << QVariant("Plain") << QVariant() << "Plain"
                                   << "markdown";
    QTest::newRow("rich text") << QVariant("<p>Hi</p>") << QVariant("richtext") << "<p>Hi</p>"
                               << "richtext";
    QTest::newRow("unknown format passed on") << QVariant("h1. Title") << QVariant("textile") << "h1. Title"
                                              << "textile";
    QTest::newRow("empty description kept") << QVariant("") << QVariant("markdown") << ""
                                            << "markdown";
}

void TestCommentDocument::description()
{
    QFETCH(QVariant, description);
    QFETCH(QVariant, descriptionFormat);
    QFETCH(QString, source);
    QFETCH(QString, format);

    Ticket t = ticket();
    t.description = optionalText(description);
    t.descriptionFormat = optionalText(descriptionFormat);

    const QJsonObject json = document(t);
    QCOMPARE(json.value(u"source").toString(), source);
    QCOMPARE(json.value(u"format").toString(), format);
}

// Only the exact spelling "richtext" selects the HTML body, with the plain body as fallback and
// then an empty text. Any other format, "html" and "RichText" included, shows the plain body as
// Markdown and never falls back to the HTML one.
void TestCommentDocument::commentBody_data()
{
    QTest::addColumn<QVariant>("bodyFormat");
    QTest::addColumn<QVariant>("body");
    QTest::addColumn<QVariant>("bodyHtml");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");

    QTest::newRow("rich text with both forms")
        << QVariant("richtext") << QVariant("Hi") << QVariant("<p>Hi</p>") << "<p>Hi</p>"
        << "richtext";
    QTest::newRow("rich text with only the body")
        << QVariant("richtext") << QVariant("Hi") << QVariant() << "Hi"
        << "richtext";
    QTest::newRow("rich text with neither") << QVariant("richtext") << QVariant() << QVariant() << ""
                                            << "richtext";
    QTest::newRow("html is read as markdown")
        << QVariant("html") << QVariant("<b>Hi</b>") << QVariant("<p><b>Hi</b></p>") << "<b>Hi</b>"
        << "markdown";
    QTest::newRow("markdown") << QVariant("markdown") << QVariant("*Hi*") << QVariant() << "*Hi*"
                              << "markdown";
    QTest::newRow("format absent") << QVariant() << QVariant("Hi") << QVariant("<p>Hi</p>") << "Hi"
                                   << "markdown";
    QTest::newRow("rich text spelled differently")
        << QVariant("RichText") << QVariant("Hi") << QVariant("<p>Hi</p>") << "Hi"
        << "markdown";
    QTest::newRow("no body") << QVariant("markdown") << QVariant() << QVariant("<p>Hi</p>") << ""
                             << "markdown";
}

// The format of the entry is compared as well, since the page must read the text in the form that
// was chosen, not in the one the comment names.
void TestCommentDocument::commentBody()
{
    QFETCH(QVariant, bodyFormat);
    QFETCH(QVariant, body);
    QFETCH(QVariant, bodyHtml);
    QFETCH(QString, source);
    QFETCH(QString, format);

    TicketComment c = comment(1);
    c.bodyFormat = optionalText(bodyFormat);
    c.body = optionalText(body);
    c.bodyHtml = optionalText(bodyHtml);
    Ticket t = ticket();
    t.comments = QList { c };

    const QJsonObject entry = firstEntry(document(t));
    QCOMPARE(entry.value(u"source").toString(), source);
    QCOMPARE(entry.value(u"format").toString(), format);
}

// The deleted comment lies between the other two in time, so leaving it out must not disturb their
// order: 3, then 1.
void TestCommentDocument::deletedCommentsAreLeftOutButCounted()
{
    Ticket t = ticket();
    TicketComment deleted = comment(2, QStringLiteral("2024-03-02T09:00:00Z"));
    deleted.deletedAt = QStringLiteral("2024-03-04T09:00:00Z");
    t.comments = QList { comment(1, QStringLiteral("2024-03-01T09:00:00Z")), deleted,
        comment(3, QStringLiteral("2024-03-03T09:00:00Z")) };
    // The second field is the total and the third the cursor of the next page. The total of 3
    // includes the deleted comment and must not be lowered to the 2 shown.
    t.commentsPagination = CommentPagination { 20, 3, std::nullopt };

    const QJsonObject json = document(t);
    QCOMPARE(entryIds(json), (QList<qint64> { 3, 1 }));
    QCOMPARE(json.value(u"total").toInteger(), 3);
}

// Sets the order of the sources for the total: the pagination, then the ticket's comment count,
// then the number of comments carried, then 0. A source is skipped when it is absent, not when it
// is zero.
void TestCommentDocument::total_data()
{
    QTest::addColumn<QVariant>("totalCount");
    QTest::addColumn<QVariant>("commentCount");
    QTest::addColumn<int>("carried"); // -1: no comment page loaded
    QTest::addColumn<qint64>("total");

    // The numbers for the last column are written as qint64 because Qt Test wants the streamed
    // type to match the column's type.
    QTest::newRow("pagination's total first") << QVariant(30) << QVariant(12) << 2 << qint64(30);
    QTest::newRow("a zero total is still a total") << QVariant(0) << QVariant(12) << 2 << qint64(0);
    QTest::newRow("then the comment count") << QVariant() << QVariant(12) << 2 << qint64(12);
    QTest::newRow("comment count before any page") << QVariant() << QVariant(5) << -1 << qint64(5);
    QTest::newRow("then the comments carried, deleted ones too")
        << QVariant() << QVariant() << 3 << qint64(3);
    QTest::newRow("an empty page") << QVariant() << QVariant() << 0 << qint64(0);
    QTest::newRow("nothing known") << QVariant() << QVariant() << -1 << qint64(0);
}

void TestCommentDocument::total()
{
    QFETCH(QVariant, totalCount);
    QFETCH(QVariant, commentCount);
    QFETCH(int, carried);
    QFETCH(qint64, total);

    Ticket t = ticket();
    t.commentCount = optionalNumber(commentCount);
    // A value of -1 leaves both the comments and the pagination absent, which differs from 0,
    // where an empty page has been loaded.
    if (carried >= 0) {
        // The optional has to hold a list before the loop can append through it; for 0 it stays an
        // empty list.
        t.comments = QList<TicketComment> {};
        for (int id = 1; id <= carried; ++id)
            t.comments->append(comment(id));
        // With three carried and the first one deleted, a total of 3 shows that deleted comments
        // are counted.
        if (carried > 0)
            t.comments->first().deletedAt = QStringLiteral("2024-03-04T09:00:00Z");
        t.commentsPagination = CommentPagination { 20, optionalNumber(totalCount), std::nullopt };
    }

    QCOMPARE(document(t).value(u"total").toInteger(), total);
}

// The document is partial when there is a cursor for a further page. An empty cursor means the
// same as none.
void TestCommentDocument::partial_data()
{
    QTest::addColumn<bool>("paginated");
    QTest::addColumn<QVariant>("nextCursor");
    QTest::addColumn<bool>("partial");

    QTest::newRow("no comment page yet") << false << QVariant() << false;
    QTest::newRow("last page") << true << QVariant() << false;
    QTest::newRow("empty cursor") << true << QVariant("") << false;
    QTest::newRow("further page") << true << QVariant("c2") << true;
}

void TestCommentDocument::partial()
{
    QFETCH(bool, paginated);
    QFETCH(QVariant, nextCursor);
    QFETCH(bool, partial);

    Ticket t = ticket();
    if (paginated) {
        t.comments = QList { comment(1) };
        // The page holds 1 of 2 comments in each row, so the result follows the cursor and not a
        // comparison of the counts.
        t.commentsPagination = CommentPagination { 1, 2, optionalText(nextCursor) };
    }

    // Compared as a QJsonValue because toBool() would also read a missing key as false; this way
    // the key has to be there.
    QCOMPARE(document(t).value(u"partial"), QJsonValue(partial));
}

// Loading and error are independent of each other: a retry shows both at once.
void TestCommentDocument::loadingAndError_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QVariant>("error");

    QTest::newRow("idle") << false << QVariant();
    QTest::newRow("loading") << true << QVariant();
    QTest::newRow("failed page") << false << QVariant("The network connection was lost.");
    QTest::newRow("retrying after a failure") << true << QVariant("The network connection was lost.");
    QTest::newRow("empty message") << false << QVariant("");
}

void TestCommentDocument::loadingAndError()
{
    QFETCH(bool, loading);
    QFETCH(QVariant, error);

    const QJsonObject json = document(ticket(), {}, loading, optionalText(error));
    QCOMPARE(json.value(u"loading"), QJsonValue(loading));
    // Without an error the key is left out, while an empty message still writes it. The presence
    // of the key is what tells the page about a failure, not the length of the text.
    QCOMPARE(json.contains(u"error"), error.isValid());
    if (error.isValid())
        QCOMPARE(json.value(u"error").toString(), error.toString());
}

// The sort goes by the stamp as text, greatest first, then by greater id. Comments without a stamp
// come last, again by greater id, so 3 and 5 without a time follow the dated 2 as 5, 3.
void TestCommentDocument::order_data()
{
    QTest::addColumn<QList<TicketComment>>("comments");
    QTest::addColumn<QList<qint64>>("ids");

    const QString first = QStringLiteral("2024-03-01T09:00:00Z");
    const QString second = QStringLiteral("2024-03-02T09:00:00Z");
    const QString third = QStringLiteral("2024-03-03T09:00:00Z");

    QTest::newRow("newest first") << QList { comment(1, first), comment(2, third), comment(3, second) }
                                  << QList<qint64> { 2, 3, 1 };
    QTest::newRow("same time, greater id first")
        << QList { comment(4, first), comment(9, first), comment(6, first) } << QList<qint64> { 9, 6, 4 };
    QTest::newRow("without a time last, by id")
        << QList { comment(3), comment(2, first), comment(5) } << QList<qint64> { 2, 5, 3 };
    // 10:00 at +02:00 is the earlier instant, but the stamps are ordered as written.
    QTest::newRow("stamps compared as written") << QList { comment(1, QStringLiteral("2024-03-01T09:00:00Z")),
        comment(2, QStringLiteral("2024-03-01T10:00:00+02:00")) }
                                                << QList<qint64> { 2, 1 };
    QTest::newRow("none") << QList<TicketComment> {} << QList<qint64> {};
}

void TestCommentDocument::order()
{
    QFETCH(QList<TicketComment>, comments);
    QFETCH(QList<qint64>, ids);

    Ticket t = ticket();
    t.comments = comments;

    QCOMPARE(entryIds(document(t)), ids);
}

// Names come from the members by id. An unknown id gives "User #" with the id, and an absent one
// "Unknown author".
void TestCommentDocument::author_data()
{
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QVariant>("authorId");
    QTest::addColumn<QString>("author");

    const Member ada { 7, QStringLiteral("Ada"), std::nullopt };
    const Member renamed { 7, QStringLiteral("Ada Lovelace"), QStringLiteral("ada@orvo.example") };
    const Member grace { 8, QStringLiteral("Grace"), std::nullopt };

    QTest::newRow("no author") << QList { ada } << QVariant() << "Unknown author";
    QTest::newRow("member") << QList { grace, ada } << QVariant(7) << "Ada";
    // When an id occurs twice, the later entry wins, so the result is "Ada Lovelace" although Ada
    // comes first in the list.
    QTest::newRow("later member with the same id")
        << QList { ada, grace, renamed } << QVariant(7) << "Ada Lovelace";
    QTest::newRow("not a member") << QList { ada, grace } << QVariant(42) << "User #42";
    QTest::newRow("no members") << QList<Member> {} << QVariant(7) << "User #7";
    // A member that was found but has an empty name shows that empty name; the "User #7" form is
    // only for ids that are not in the list.
    QTest::newRow("member without a name")
        << QList { Member { 7, QString(), std::nullopt } } << QVariant(7) << "";
}

// A name or a stamp of megabytes on every comment would pass any bound of the
// texts alone.
void TestCommentDocument::longNamesAndDatesAreCut()
{
    // The limit includes the ellipsis, so a cut label is bound - 1 characters of the text and then
    // U+2026. The run of nines is no valid time and would otherwise be passed on as written at its
    // full length.
    const qsizetype bound = CommentDocument::maximumLabelLength;
    TicketComment c = comment(1, QString(3 * bound, u'9'));
    Ticket t = ticket();
    t.comments = QList { c };
    const QJsonObject entry
        = firstEntry(document(t, { Member { 7, QString(2 * bound, u'n') + u"\U0001F600", std::nullopt } }));
    for (const QString key : { "author", "date" }) {
        const QString shown = entry.value(key).toString();
        QCOMPARE(shown.size(), bound);
        QVERIFY2(shown.endsWith(u"\u2026"), qPrintable(key));
    }
    QCOMPARE(entry.value(u"author").toString().left(bound - 1), QString(bound - 1, u'n'));
}

void TestCommentDocument::author()
{
    QFETCH(QList<Member>, members);
    QFETCH(QVariant, authorId);
    QFETCH(QString, author);

    TicketComment c = comment(1);
    c.authorId = optionalNumber(authorId);
    Ticket t = ticket();
    t.comments = QList { c };

    QCOMPARE(firstEntry(document(t, members)).value(u"author").toString(), author);
}

// An attachment counts as an image by its content type, in any letter case. Its address is passed
// on unchanged, also when relative or a data URL, and without a file name the title becomes "Image
// #" with the id.
void TestCommentDocument::images_data()
{
    QTest::addColumn<QList<TicketAttachment>>("attachments");
    QTest::addColumn<QJsonArray>("images");

    const QString png = QStringLiteral("image/png");
    // Has an image type and an address, so its deletion stamp is the one reason for it to be left
    // out.
    TicketAttachment deleted = attachment(4, QStringLiteral("old.png"), png, QStringLiteral("files/4"));
    deleted.deletedAt = QStringLiteral("2024-03-01T09:00:00Z");

    QTest::newRow("no attachments") << QList<TicketAttachment> {} << QJsonArray {};
    QTest::newRow("images in attachment order") << QList {
        attachment(3, QStringLiteral("b.png"), png, QStringLiteral("https://orvo.example/files/3")),
        attachment(1, QStringLiteral("report.pdf"), QStringLiteral("application/pdf"),
            QStringLiteral("https://orvo.example/files/1")),
        attachment(2, std::nullopt, QStringLiteral("IMAGE/JPEG"), QStringLiteral("files/2")),
        attachment(5, QStringLiteral("dot.gif"), QStringLiteral("image/gif"),
            QStringLiteral("data:image/gif;base64,R0lGODlhAQABAAAAACw=")),
    } << QJsonArray { image(QStringLiteral("https://orvo.example/files/3"), QStringLiteral("b.png")), image(QStringLiteral("files/2"), QStringLiteral("Image #2")), image(QStringLiteral("data:image/gif;base64,R0lGODlhAQABAAAAACw="), QStringLiteral("dot.gif")) };
    QTest::newRow("images without an address or deleted")
        << QList { attachment(6, QStringLiteral("a.png"), png, std::nullopt),
               attachment(7, QStringLiteral("e.png"), png, QString()), deleted }
        << QJsonArray {};
}

void TestCommentDocument::images()
{
    QFETCH(QList<TicketAttachment>, attachments);
    QFETCH(QJsonArray, images);

    Ticket t = ticket();
    t.attachments = attachments;

    // Arrays compare element by element, so this also checks that the images keep the order of the
    // attachments.
    QCOMPARE(document(t).value(u"images").toArray(), images);
}

// All rows are shown at +05:30. 20:00 at -05:00 is 01:00Z on the next day and so 06:30 on 2 March.
// The leap second 23:59:60Z counts as midnight, which gives 05:30 on 1 January.
void TestCommentDocument::displayDate_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("shown");

    QTest::newRow("fractional seconds") << germany << "2024-03-01T09:30:12.345Z"
                                        << "1. März 2024, 15:00";
    QTest::newRow("one fractional digit, offset") << germany << "2024-03-01T15:00:00.5+05:30"
                                                  << "1. März 2024, 15:00";
    // Rounding up would reach 09:31Z and show 15:01; dropping the fraction keeps 15:00.
    QTest::newRow("microseconds are cut, not rounded") << germany << "2024-03-01T09:30:59.999999Z"
                                                       << "1. März 2024, 15:00";
    QTest::newRow("whole seconds, into the next day") << germany << "2024-03-01T20:00:00-05:00"
                                                      << "2. März 2024, 06:30";
    QTest::newRow("lower-case separator and zone") << germany << "2024-03-01t09:30:00z"
                                                   << "1. März 2024, 15:00";
    QTest::newRow("leap second") << germany << "2016-12-31T23:59:60Z"
                                 << "1. Jan. 2017, 05:30";

    // The abbreviated month and the short time, without seconds, in every locale.
    const QString december = QStringLiteral("2026-12-07T17:10:05Z");
    QTest::newRow("C") << QLocale::c() << december << "7 Dec 2026, 22:40";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << december
                           << "Dec 7, 2026, 10:40 PM";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << december
                           << "7 Dec 2026, 22:40";
    QTest::newRow("de_DE") << germany << december << "7. Dez. 2026, 22:40";
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << december << "7 déc. 2026, 22:40";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << december
                           << "2026年12月7日, 22:40";
    QTest::newRow("hu_HU, weekday last")
        << QLocale(QLocale::Hungarian, QLocale::Hungary) << december << "2026. dec. 7., 22:40";

    // Anything that is not a full time with seconds and offset comes back exactly as it was. The
    // list covers missing parts, a blank in place of the T, a one-digit month, a day and hours out
    // of range, a dot without digits, an offset without a colon, trailing text and digits that are
    // not ASCII.
    const char *const unchanged[] = {
        "yesterday",
        "",
        "2024-03-01T09:30:00", // no offset: the time would be a guess
        "2024-03-01T09:30Z",
        "2024-03-01 09:30:00Z",
        "2024-03-01",
        "2024-3-01T09:30:00Z",
        "2024-02-30T09:30:00Z",
        "2024-03-01T24:00:00Z",
        "2024-03-01T09:30:00.Z",
        "2024-03-01T09:30:00+0530",
        "2024-03-01T09:30:00+24:00",
        "2024-03-01T09:30:00Z and more",
        "٢٠٢٤-03-01T09:30:00Z",
    };
    // Each text is used as the row's input and as its expected result, and is quoted in the row's
    // name so that a failure, even for the empty text, can be told apart.
    for (const char *text : unchanged)
        QTest::addRow("as written: \"%s\"", text)
            << germany << QString::fromUtf8(text) << QString::fromUtf8(text);
}

void TestCommentDocument::displayDate()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, createdAt);
    QFETCH(QString, shown);

    // The zone is passed in rather than taken from the system, so the expected times are the same
    // on each machine.
    QCOMPARE(CommentDocument::displayDate(createdAt, locale, plusFiveThirty), shown);
}

// Calls entries() directly, since ticketSource takes neither a locale nor a zone. The comment
// without a stamp gets an empty date and comes second although its id is greater.
void TestCommentDocument::entriesShowDatesInTheGivenLocaleAndZone()
{
    Ticket t = ticket();
    t.comments = QList { comment(1, QStringLiteral("2024-03-01T09:30:00Z")), comment(2) };

    const QList<CommentDocument::Entry> entries = CommentDocument::entries(
        t, { Member { 7, QStringLiteral("Ada"), std::nullopt } }, germany, plusFiveThirty);
    const QList<CommentDocument::Entry> expected {
        { 1, QStringLiteral("Ada"), QStringLiteral("1. März 2024, 15:00"), QStringLiteral("Comment 1"),
            QStringLiteral("markdown") },
        { 2, QStringLiteral("Ada"), QString(), QStringLiteral("Comment 2"), QStringLiteral("markdown") },
    };
    QCOMPARE(entries, expected);
}

// Starts only a QCoreApplication, so these tests run without a display. The .moc file has to be
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCommentDocument)
#include "tst_commentdocument.moc"
