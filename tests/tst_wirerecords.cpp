/*
 * Turns JSON answers into records with WireDecoder, writes records back with WireEncoder and
 * JsonWriter, and checks both directions. The reading tests share one board answer built as text,
 * in which a row or test supplies the second ticket, so the answer around it stays valid and a
 * failure can be pinned to its key path. Methods ending in _data fill the table that Qt Test
 * feeds, row by row, to the method of the same name. Keys come in two styles: snake_case is
 * accepted by default reading, while the encoder writes field names, so what it wrote is read back
 * with KeyStyle::FieldNames. Tests build their own input and share only constant text, so they can
 * run in any order.
 */
#include "tst_wirerecords.h"

#include "Wire/DecodingError.h"
#include "Wire/JsonWriter.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QTest>

namespace {

// A board answer whose second ticket is the one a row replaces, so a failure
// must name data[1] and must fail the whole answer.
QByteArray boardWithSecondTicket(const QByteArray &ticket)
{
    // The ticket is pasted in as raw text, so it can be broken or not even an object. The line
    // breaks and indentation inside the literal are part of the answer, and
    // boardPaginationMayBeAbsent searches for them: reformatting this text breaks that test.
    return R"({"data":[{"id":1,"backlog_id":53,"title":"First","status":"todo","issue_key":"MOB-1","priority":"low"},)"
        + ticket + R"(],
        "custom_data":{"selected_backlog":{"id":53,"name":"Mobile","ticket_statuses":[
            {"key":"todo","name":"To Do","color":"0A84FF","position":1}],
            "members":[{"user_id":7,"user_name":"Ada","user_email":null}]}},
        "meta":{"pagination":{"current_page":1,"total_pages":2,"total_count":11},
            "board_pagination":{"in_progress":{"current_page":1,"total_pages":2,"total_count":11}}}})";
}

// Left without its closing brace so that a row can append further members; whoever uses it as a
// whole ticket must add "}".
const QByteArray validTicket
    = R"({"id":2,"backlog_id":53,"title":"Résumé upload","status":"todo","issue_key":"MOB-2","priority":"high")";

Ticket fullTicket()
{
    // The values sit at edges where a round trip could lose something: the largest qint64, which a
    // double would round up to 2^63, a negative assigneeId, and a progress of 0, which must not
    // come back as absent.
    Ticket t;
    t.id = 9223372036854775807LL;
    t.backlogId = 53;
    // Mixes characters that JSON must escape (quote, backslash, control characters) with ones that
    // may stay as they are. The space after \x07 also ends the hex escape, which would otherwise
    // take in any hex digits that followed.
    t.title = QStringLiteral("Quote \" backslash \\ slash / tab \t newline \n bell \x07 日本語 🎉");
    t.status = QStringLiteral("in_review");
    t.issueKey = QStringLiteral("MOB-101");
    t.priority = QStringLiteral("urgent");
    t.assigneeId = -4;
    t.assigneeName = QStringLiteral("Ada Lovelace");
    t.dueDate = QStringLiteral("2027-01-15");
    t.commentCount = 2;
    t.progress = 0;
    t.description = QStringLiteral("# Heading\n\n* item");
    t.descriptionFormat = QStringLiteral("markdown");
    t.updatedAt = QStringLiteral("2026-12-18T09:30:00Z");
    // The two attachments complement each other: the first leaves out only its last value, the
    // second has just its id and that last value.
    t.attachments = QList<TicketAttachment> { { 5, QStringLiteral("a.png"), QStringLiteral("image/png"), 1024,
                                                  QStringLiteral("/files/a.png"), std::nullopt },
        { 6, {}, {}, {}, {}, QStringLiteral("2026-01-01") } };
    t.attachmentCount = 2;
    t.comments = QList<TicketComment> { { 10, 7, QStringLiteral("Hi"), QStringLiteral("markdown"),
        QStringLiteral("<p>Hi</p>"), QStringLiteral("2026-12-01T10:00:00Z"), {}, {} } };
    t.commentsPagination = CommentPagination { 10, 25, QStringLiteral("b2Zmc2V0PTEw") };
    return t;
}

} // namespace

// Each row gives the text of the second ticket and the path the error must name. The ticket is
// element 1 of data, hence data[1] in the paths.
void TestWireRecords::readingRules_data()
{
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QString>("failingPath"); // empty: the answer reads

    const QByteArray base = validTicket;
    QTest::newRow("all optionals absent") << base + "}" << QString();
    QTest::newRow("null optional") << base + R"(,"assignee_id":null})" << QString();
    // Text is not converted to a number, even when it holds nothing but digits.
    QTest::newRow("number as string")
        << base + R"(,"assignee_id":"12"})" << QStringLiteral("data[1].assignee_id");
    QTest::newRow("required missing")
        << QByteArray(R"({"id":2,"backlog_id":53,"status":"todo","issue_key":"K","priority":"p"})")
        << QStringLiteral("data[1].title");
    QTest::newRow("required null") << QByteArray(
        R"({"id":2,"backlog_id":53,"title":null,"status":"todo","issue_key":"K","priority":"p"})")
                                   << QStringLiteral("data[1].title");
    QTest::newRow("fraction") << base + R"(,"progress":12.5})" << QStringLiteral("data[1].progress");
    // What counts is the value, not the spelling: 12.0 and 1e2 are whole and read as 12 and 100,
    // while 12.5 above is refused rather than rounded.
    QTest::newRow("whole number written with fraction") << base + R"(,"progress":12.0})" << QString();
    QTest::newRow("exponent") << base + R"(,"progress":1e2})" << QString();
    QTest::newRow("largest 64-bit") << base + R"(,"comment_count":9223372036854775807})" << QString();
    QTest::newRow("smallest 64-bit") << base + R"(,"comment_count":-9223372036854775808})" << QString();
    // 9223372036854775808 is 2^63, one more than a qint64 holds. It must fail instead of wrapping
    // round or being clamped to the largest value.
    QTest::newRow("beyond 64 bits") << base + R"(,"comment_count":9223372036854775808})"
                                    << QStringLiteral("data[1].comment_count");
    QTest::newRow("far beyond 64 bits") << base + R"(,"comment_count":123456789012345678901234567890})"
                                        << QStringLiteral("data[1].comment_count");
    QTest::newRow("far below 64 bits") << base + R"(,"comment_count":-123456789012345678901234567890})"
                                       << QStringLiteral("data[1].comment_count");
    // A double ends near 1.8e308, so a JSON reader may reject 1e400 before any field is looked at.
    // The error must still name the field, whatever type that field has, as the string and record
    // rows below also require.
    QTest::newRow("beyond a double") << base + R"(,"progress":1e400})" << QStringLiteral("data[1].progress");
    QTest::newRow("beyond a double, negative")
        << base + R"(,"progress":-1.5E+400})" << QStringLiteral("data[1].progress");
    QTest::newRow("beyond a double for a string")
        << base + R"(,"due_date":1e400})" << QStringLiteral("data[1].due_date");
    QTest::newRow("beyond a double for a record")
        << base + R"(,"comments_pagination":1e400})" << QStringLiteral("data[1].comments_pagination");
    // A number that no field receives must not fail the answer, however large it is.
    QTest::newRow("unknown key beyond 64 bits")
        << base + R"(,"request_id":123456789012345678901234567890})" << QString();
    QTest::newRow("unknown key beyond a double") << base + R"(,"score":1e400})" << QString();
    // The same holds at depth: -1e400 inside a list and 2^64 inside an object in that list are
    // skipped, and the string "1e400" beside them is only text.
    QTest::newRow("unknown key, nested numbers beyond range")
        << base + R"(,"extra":{"n":[-1e400,{"m":18446744073709551616}],"s":"1e400"}})" << QString();
    QTest::newRow("unknown key below a double's smallest") << base + R"(,"tiny":1e-400})" << QString();
    // This is exactly 2^63 written as a double. The largest qint64 rounds to the same double, so a
    // range check that compares doubles with "not greater than" would let it through.
    QTest::newRow("2^63 as a double")
        << base + R"(,"comment_count":9.223372036854775808e18})" << QStringLiteral("data[1].comment_count");
    QTest::newRow("Boolean for a number")
        << base + R"(,"progress":true})" << QStringLiteral("data[1].progress");
    QTest::newRow("number for a string")
        << base + R"(,"due_date":20270115})" << QStringLiteral("data[1].due_date");
    // "Progress" has no underscore, so it is not converted and does not match progress; its text
    // value is therefore ignored instead of failing as a wrong type.
    QTest::newRow("unknown keys ignored") << base + R"(,"labels":[1,"x",{}],"Progress":"x"})" << QString();
    // Default reading also takes field names, because converting a key without underscores leaves
    // it as it is.
    QTest::newRow("field-name key") << QByteArray(
        R"({"id":2,"backlogId":53,"title":"t","status":"s","issueKey":"K","priority":"p"})")
                                    << QString();
    QTest::newRow("upper-case snake key")
        << QByteArray(R"({"id":2,"BACKLOG_ID":53,"title":"t","status":"s","issue__key":"K","priority":"p"})")
        << QString();
    // Conversion keeps leading underscores, so this key becomes _backlogId and the required field
    // counts as missing. The path names it in the spelling of the wire.
    QTest::newRow("leading underscore is not the field")
        << QByteArray(R"({"id":2,"_backlog_id":53,"title":"t","status":"s","issue_key":"K","priority":"p"})")
        << QStringLiteral("data[1].backlog_id");
    // The first attachment is good, so the path has to carry the index of the second one inside
    // the ticket's own index.
    QTest::newRow("bad element in a nested list")
        << base + R"(,"attachments":[{"id":1},{"id":"2"}]})" << QStringLiteral("data[1].attachments[1].id");
    QTest::newRow("object for a list")
        << base + R"(,"attachments":{"id":1}})" << QStringLiteral("data[1].attachments");
    QTest::newRow("list for a record")
        << base + R"(,"comments_pagination":[]})" << QStringLiteral("data[1].comments_pagination");
    // No field was reached, so the path stops at the list element.
    QTest::newRow("ticket not an object") << QByteArray("42") << QStringLiteral("data[1]");
}

void TestWireRecords::readingRules()
{
    QFETCH(QByteArray, ticket);
    QFETCH(QString, failingPath);
    // Both outcomes are checked against failingPath: an answer that reads although a path was
    // expected fails in the try block, and an error on a row without a path fails in the handler,
    // showing the error's own text.
    try {
        const BoardResponse board = WireDecoder::decode<BoardResponse>(boardWithSecondTicket(ticket));
        QVERIFY2(failingPath.isEmpty(), "a bad answer was read");
        QCOMPARE(board.data.size(), 2);
        QCOMPARE(board.data[1].id, 2);
    } catch (const DecodingError &error) {
        QVERIFY2(!failingPath.isEmpty(), qPrintable(error.errorDescription()));
        QCOMPARE(error.keyPath(), failingPath);
        QVERIFY(error.errorDescription().contains(failingPath));
    }
}

void TestWireRecords::readsTheValuesSent()
{
    // Repeats some accepted rows to check the values themselves, since readingRules only proves
    // that such a ticket reads.
    const BoardResponse board = WireDecoder::decode<BoardResponse>(boardWithSecondTicket(
        validTicket + R"(,"assignee_id":null,"progress":1e2,"comment_count":-9223372036854775808})"));
    const Ticket &t = board.data[1];
    QCOMPARE(t.title, QStringLiteral("Résumé upload"));
    QVERIFY(!t.assigneeId);
    QCOMPARE(t.progress, 100);
    QCOMPARE(t.commentCount, std::numeric_limits<qint64>::min());
    // A list that was not sent stays absent; it does not become an empty list. otherAnswers has
    // the opposite case, where an empty list was sent.
    QVERIFY(!t.comments);
    QCOMPARE(board.customData.selectedBacklog.ticketStatuses.first().color, QStringLiteral("0A84FF"));
    QVERIFY(!board.customData.selectedBacklog.members.first().userEmail);
    // Map keys are data: the status key keeps its underscore.
    QVERIFY(board.meta.boardPagination);
    QCOMPARE(board.meta.boardPagination->keys(), QStringList { QStringLiteral("in_progress") });
    QVERIFY(board.meta.pagination.hasMore());
}

// The first two numbers overflow 64 bits but fit a double; the last two overflow a double as well.
void TestWireRecords::unknownKeysHoldAnyNumber_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234567890");
    QTest::newRow("below 64 bits") << QByteArray("-123456789012345678901234567890");
    QTest::newRow("beyond a double") << QByteArray("1e400");
    QTest::newRow("beyond a double, negative") << QByteArray("-2.5E+400");
}

// Every kind of answer, with the number under a key no record has, beside
// texts that look like such numbers and must stay as sent.
void TestWireRecords::unknownKeysHoldAnyNumber()
{
    QFETCH(QByteArray, number);
    // Holds the number once as a plain value and once inside a list. The trailing comma lets the
    // fragment go straight after an opening brace or between two members.
    const QByteArray extra = R"("request_id":)" + number + R"(,"trace":[)" + number + "],";
    // In the JSON text the number stands between an escaped quote and an escaped backslash that
    // touches the closing quote. Code that misjudges where the string ends would take the digits
    // for a real number and change the title; titleText is what the title must decode to.
    const QByteArray title = R"(Quote \" and )" + number + R"( \\)";
    const QString titleText
        = QStringLiteral("Quote \" and ") + QString::fromLatin1(number) + QStringLiteral(" \\");
    // comment_count follows the unknown members, so reading it as 3 shows that the reader picked
    // up at the right place after skipping them.
    const QByteArray ticket = R"({"id":4,"backlog_id":1,"title":")" + title
        + R"(","status":"s","issue_key":"k","priority":"p",)" + extra + R"("comment_count":3})";

    // mid(1) drops the board's own opening brace, so the unknown members also stand at the top
    // level of the answer, not just in its second ticket.
    const BoardResponse board
        = WireDecoder::decode<BoardResponse>(QByteArray("{" + extra + boardWithSecondTicket(ticket).mid(1)));
    QCOMPARE(board.data.size(), 2);
    QCOMPARE(board.data[1].title, titleText);
    QCOMPARE(board.data[1].commentCount, 3);

    const TicketResponse response
        = WireDecoder::decode<TicketResponse>(QByteArray("{" + extra + R"("data":)" + ticket + "}"));
    QCOMPARE(response.data.title, titleText);

    // Here the unknown members appear at three levels: the answer, a comment and the pagination
    // record.
    const CommentPage page
        = WireDecoder::decode<CommentPage>(QByteArray("{" + extra + R"("data":[{"id":1,)" + extra
            + R"("body":"x"}],"meta":{"pagination":{)" + extra + R"("per_page":10,"next_cursor":null}}})"));
    QCOMPARE(page.data.size(), 1);
    QCOMPARE(page.meta.pagination.perPage, 10);

    const BacklogsResponse backlogs = WireDecoder::decode<BacklogsResponse>(QByteArray("{" + extra
        + R"("data":[{"id":3,"name":"Ops",)" + extra
        + R"("ticket_count":2}],"meta":{"pagination":{"current_page":1,"total_pages":1,"total_count":1}}})"));
    QCOMPARE(backlogs.data.first().ticketCount, 2);
}

void TestWireRecords::boardPaginationMayBeAbsent()
{
    QByteArray json = boardWithSecondTicket(validTicket + "}");
    // The search text must match the layout in boardWithSecondTicket, newline and twelve spaces
    // included. The check below stops the test if the two drift apart, before remove() could cut
    // at a wrong place.
    const qsizetype start = json.indexOf(",\n            \"board_pagination\"");
    QVERIFY(start > 0);
    const QByteArray end = "\"total_count\":11}}";
    // Four braces close the answer after the last total_count. The cut takes the first two, which
    // end in_progress and board_pagination, and leaves the two that close meta and the whole
    // answer.
    json.remove(start, json.indexOf(end, start) + end.size() - start);
    QVERIFY(!WireDecoder::decode<BoardResponse>(json).meta.boardPagination);
}

// Covers bodies that are not JSON at all, JSON that is damaged or cut short, and valid JSON whose
// top level is not an object.
void TestWireRecords::answersOtherThanAnObject_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>");
    // The first 120 bytes end inside the second ticket, after one complete ticket has already gone
    // by.
    QTest::newRow("truncated") << boardWithSecondTicket(validTicket + "}").left(120);
    QTest::newRow("array") << QByteArray("[]");
    // A complete answer followed by even one stray character is refused as a whole.
    QTest::newRow("trailing garbage") << boardWithSecondTicket(validTicket + "}") + "x";
    QTest::newRow("sign-in page") << QByteArray(
        "<!DOCTYPE html><html><body><form>Sign in</form></body></html>");
    QTest::newRow("missing comma") << QByteArray(R"({"data":[] "meta":{}})");
    QTest::newRow("a scalar") << QByteArray("true");
}

void TestWireRecords::answersOtherThanAnObject()
{
    QFETCH(QByteArray, body);
    try {
        (void)WireDecoder::decode<BoardResponse>(body);
        QFAIL("the answer was read");
    } catch (const DecodingError &error) {
        // The reader's own words, as one sentence with one full stop, whether
        // or not they bring their own.
        const QString message = error.errorDescription();
        // The apostrophe is the typographic one, U+2019; a plain ' in the message would fail here.
        QVERIFY2(message.startsWith(u"The data couldn’t be read"), qPrintable(message));
        QVERIFY2(message.endsWith(u'.') && !message.endsWith(u"..") && !message.contains(u". ."),
            qPrintable(message));
        QCOMPARE(message, message.trimmed());
    }
}

void TestWireRecords::otherAnswers()
{
    const auto backlogs = WireDecoder::decode<BacklogsResponse>(
        R"({"data":[{"id":3,"name":"Ops","can_view":false,"ticket_count":null}],"meta":{"pagination":{"current_page":1,"total_pages":1,"total_count":1}}})");
    QCOMPARE(backlogs.data.first().canView, false);
    QVERIFY(!backlogs.data.first().ticketCount);
    // A Boolean is as strict as a number: the text "true" does not stand in for true.
    const QByteArray textForBoolean
        = R"({"data":[{"id":3,"name":"Ops","can_view":"true"}],"meta":{"pagination":{"current_page":1,"total_pages":1,"total_count":1}}})";
    QVERIFY_THROWS_EXCEPTION(DecodingError, WireDecoder::decode<BacklogsResponse>(textForBoolean));

    const auto page = WireDecoder::decode<CommentPage>(
        R"({"data":[{"id":1,"body":"x","deleted_at":null}],"meta":{"pagination":{"per_page":10,"next_cursor":null}}})");
    QCOMPARE(page.data.size(), 1);
    QVERIFY(!page.meta.pagination.nextCursor);
    // meta is required on a comment page, even when the page has no comments.
    const QByteArray withoutMeta = R"({"data":[]})";
    QVERIFY_THROWS_EXCEPTION(DecodingError, WireDecoder::decode<CommentPage>(withoutMeta));

    const auto response = WireDecoder::decode<TicketResponse>(
        R"({"data":{"id":4,"backlog_id":1,"title":"t","status":"s","issue_key":"k","priority":"p","attachments":[{"id":8}],"comments":[],"comments_pagination":{}}})");
    // An attachment sent with only an id must equal one whose other fields were never set, so
    // missing keys leave the defaults untouched.
    TicketAttachment onlyID;
    onlyID.id = 8;
    QCOMPARE(response.data.attachments->first(), onlyID);
    QCOMPARE(response.data.comments->size(), 0);
    // An empty object still gives a record that is present, with default values, which differs
    // from the key being absent.
    QCOMPARE(*response.data.commentsPagination, CommentPagination {});
}

void TestWireRecords::paginationHasMore_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("hasMore");
    QTest::newRow("first of three") << qint64(1) << qint64(3) << true;
    QTest::newRow("last") << qint64(3) << qint64(3) << false;
    QTest::newRow("no pages") << qint64(1) << qint64(0) << false;
    QTest::newRow("beyond the end") << qint64(5) << qint64(3) << false;
    // The comparison is plain current < total with no special case for negative numbers: -2 is
    // below -1, so there is more.
    QTest::newRow("negative total") << qint64(-2) << qint64(-1) << true;
}

void TestWireRecords::paginationHasMore()
{
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(bool, hasMore);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((Pagination { current, total, 0 }.hasMore()), hasMore);
}

void TestWireRecords::writtenTicketReadsBackEqual()
{
    const Ticket ticket = fullTicket();
    // The encoder writes field names, never the wire's snake_case, so this text needs
    // KeyStyle::FieldNames when it is read back below.
    const QByteArray json = WireEncoder::encode(ticket);
    QVERIFY(json.contains(R"("backlogId":53)"));
    QVERIFY(json.contains(R"("commentsPagination":{)"));
    QVERIFY(!json.contains("backlog_id"));
    QVERIFY(!json.contains("deletedAt\":null")); // absent optionals are left out
    QCOMPARE(WireDecoder::decode<Ticket>(json, KeyStyle::FieldNames), ticket);

    Ticket minimal;
    minimal.id = 1;
    const QByteArray minimalJson = WireEncoder::encode(minimal);
    // The exact bytes matter here: required fields are written even at their defaults, optionals
    // that are not set leave no key, and the order of the keys is fixed with no white space
    // between them.
    const QByteArray expectedMinimal
        = R"({"id":1,"backlogId":0,"title":"","status":"","issueKey":"","priority":""})";
    QCOMPARE(minimalJson, expectedMinimal);
    QCOMPARE(WireDecoder::decode<Ticket>(minimalJson, KeyStyle::FieldNames), minimal);
}

void TestWireRecords::fieldNameReadingRefusesWireKeys()
{
    const QByteArray wire = validTicket + "}";
    // The same bytes read well in the default style first, so the refusal below can only come from
    // the key style.
    QCOMPARE(WireDecoder::decode<Ticket>(wire).title, QStringLiteral("Résumé upload"));
    try {
        (void)WireDecoder::decode<Ticket>(wire, KeyStyle::FieldNames);
        QFAIL("a snake_case payload was read as a cached record");
    } catch (const DecodingError &error) {
        // id is spelled alike in both styles and reads; backlogId is the first field whose wire
        // spelling does not count. The path uses the field name here, where default reading would
        // report backlog_id.
        QCOMPARE(error.keyPath(), QStringLiteral("backlogId"));
    }
}

void TestWireRecords::writtenBoardReadsBackEqual()
{
    BoardResponse board = WireDecoder::decode<BoardResponse>(boardWithSecondTicket(validTicket + "}"));
    // The board now holds one ticket with nearly everything set and one with few fields, so both
    // shapes go through the same round trip.
    board.data[0] = fullTicket();
    QCOMPARE(WireDecoder::decode<BoardResponse>(WireEncoder::encode(board), KeyStyle::FieldNames), board);
}

// Answers past the size whose reading buffers are kept (a board of thousands of
// tickets) read exactly as small ones, before and after small and broken ones:
// the records own their texts once the buffers are given back.
void TestWireRecords::largeAnswersReadAsSmallOnesDo()
{
    BoardResponse large = WireDecoder::decode<BoardResponse>(boardWithSecondTicket(validTicket + "}"));
    // Only the tickets are replaced; the custom data and pagination of the small answer stay.
    large.data.clear();
    for (int i = 0; i < 6000; ++i) {
        Ticket t = fullTicket();
        // Each ticket gets its own id and title, so tickets that were swapped, repeated or left
        // with another's text make the comparison fail.
        t.id = 100000 + i;
        t.title = QStringLiteral("Ticket number %1 of a large board, with a title of ordinary length").arg(i);
        large.data.append(t);
    }
    const QByteArray wire = WireEncoder::encode(large);
    // 6000 tickets pass 2 MiB once they average about 350 bytes each. If tickets are ever written
    // shorter, raise the count instead of lowering this limit.
    QVERIFY2(wire.size() > 2 * 1024 * 1024, "the answer must be far past the kept buffers");
    const QByteArray small = boardWithSecondTicket(validTicket + "}");

    // The order of the reads is the test: large, small, large, broken, small, large, so that each
    // kind of answer is read after another kind has used the reader.
    QCOMPARE(WireDecoder::decode<BoardResponse>(wire, KeyStyle::FieldNames), large);
    QCOMPARE(WireDecoder::decode<BoardResponse>(small).data.size(), 2);
    QCOMPARE(WireDecoder::decode<BoardResponse>(wire, KeyStyle::FieldNames), large);
    try {
        (void)WireDecoder::decode<BoardResponse>(wire.left(wire.size() - 1), KeyStyle::FieldNames);
        QFAIL("a cut-off answer was read");
    } catch (const DecodingError &) {
    }
    QCOMPARE(WireDecoder::decode<BoardResponse>(small).data.at(1).title, QStringLiteral("Résumé upload"));
    const BoardResponse again = WireDecoder::decode<BoardResponse>(wire, KeyStyle::FieldNames);
    // Compared before the whole board because a mismatch here prints both titles.
    QCOMPARE(again.data.constLast().title, large.data.constLast().title);
    QCOMPARE(again, large);
}

void TestWireRecords::keyConversion_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("converted");
    QTest::newRow("snake") << QStringLiteral("backlog_id") << QStringLiteral("backlogId");
    QTest::newRow("three words") << QStringLiteral("comments_pagination_x")
                                 << QStringLiteral("commentsPaginationX");
    // A key without underscores is returned as it is; lowering its letters would turn backlogId
    // into backlogid and lose the field.
    QTest::newRow("already camel") << QStringLiteral("backlogId") << QStringLiteral("backlogId");
    // With underscores, the first word is lowered and each later one keeps only its first letter
    // as a capital: ISSUE and KEY give issue and Key.
    QTest::newRow("upper case") << QStringLiteral("ISSUE_KEY") << QStringLiteral("issueKey");
    QTest::newRow("run of underscores") << QStringLiteral("issue__key") << QStringLiteral("issueKey");
    // Underscores at either end are set aside, the middle is converted, and they are put back in
    // the same number.
    QTest::newRow("kept outer underscores")
        << QStringLiteral("__issue_key_") << QStringLiteral("__issueKey_");
    QTest::newRow("outer only") << QStringLiteral("_id_") << QStringLiteral("_id_");
    QTest::newRow("underscores only") << QStringLiteral("___") << QStringLiteral("___");
    QTest::newRow("empty") << QString() << QString();
}

void TestWireRecords::keyConversion()
{
    QFETCH(QString, key);
    QFETCH(QString, converted);
    QCOMPARE(WireDecoder::convertFromSnakeCase(key), converted);
}

void TestWireRecords::writerKeepsNumberKindsAndEscapes()
{
    JsonWriter out;
    out.beginObject();
    // A whole double keeps its fraction, 30.0, while the integer 30 below is written as 30, so the
    // kind of number can still be told from the text.
    out.field("timeout", 30.0);
    out.field("small", 0.1);
    out.field("count", qint64(30));
    out.field("flag", false);
    out.key("list");
    out.beginArray();
    out.value(qint64(1));
    // raw() puts finished JSON in unchanged, but the writer still counts it as an element and
    // places the commas around it.
    out.raw(R"({"kept":[1,2]})");
    out.null();
    out.endArray();
    out.field("text", QStringLiteral("a/b \"é\" \x01"));
    out.endObject();
    const QByteArray expected
        = R"({"timeout":30.0,"small":0.1,"count":30,"flag":false,"list":[1,{"kept":[1,2]},null],"text":"a/b \"é\" \u0001"})";
    QCOMPARE(out.json(), expected);

    // With this option only the slashes change, each to \/; the ü is still written as itself.
    JsonWriter escaped(JsonWriter::Slashes::Escaped);
    escaped.value(QStringLiteral("https://host/ü"));
    const QByteArray expectedEscaped = R"("https:\/\/host\/ü")";
    QCOMPARE(escaped.json(), expectedEscaped);
}

// Runs on QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestWireRecords)
