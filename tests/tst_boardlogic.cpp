/*
 * Runs the board's logic against tables of cases, with no window or server: appending pages of
 * tickets and comments, moving the selection across columns, filtering backlogs and comparing two
 * states of a board. Each _data slot fills the columns that its partner reads by name. The
 * builders stamp a version into the records, so a test can see which of two copies with one id
 * survived. The toString overloads make differing values readable, and asVariant and asOptional
 * carry optional ids through the columns.
 */
#include "Board/BoardChanges.h"
#include "Board/BoardMerge.h"
#include "Board/BoardNavigation.h"
#include "Board/CommentMerge.h"
#include "Records/BacklogSummary.h"

#include <QTest>
#include <functional>

// Test columns store their values in QVariant, which needs these types to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Ticket)
Q_DECLARE_METATYPE(TicketComment)
Q_DECLARE_METATYPE(BoardDirection)
Q_DECLARE_METATYPE(BoardChanges::TicketChange)

char *toString(const BoardChanges::TicketChange &change)
{
    // Indexed by the number of the kind, so the order must follow BoardChanges::Kind, and a kind
    // added there needs its name here.
    static const char *const kinds[] = { "New", "Moved", "Changed" };
    // TicketChange { 2, Kind::New, true } prints as "Change(2, New, reassigned)". The returned
    // string is allocated on the heap, and Qt Test frees it after printing.
    return QTest::toString(QStringLiteral("Change(%1, %2%3)")
                               .arg(change.ticketID)
                               .arg(QLatin1StringView(kinds[int(change.kind)]))
                               .arg(change.reassigned ? QStringLiteral(", reassigned") : QString()));
}

// Lets a failing list comparison name the tickets that differ.
char *toString(const Ticket &ticket)
{
    // The title holds the version tag, so two copies of one id print differently.
    return QTest::toString(QStringLiteral("Ticket(%1, %2)").arg(ticket.id).arg(ticket.title));
}

// An absent body prints like an empty one; the id still tells which comment it is.
char *toString(const TicketComment &comment)
{
    return QTest::toString(
        QStringLiteral("Comment(%1, %2)").arg(comment.id).arg(comment.body.value_or(QString())));
}

namespace {

// The version tag goes into two fields so a later copy of the same id is told apart.
Ticket ticket(qint64 id, const QString &version)
{
    Ticket t;
    t.id = id;
    t.backlogId = 53;
    t.title = QStringLiteral("Ticket %1 %2").arg(id).arg(version);
    t.status = version == u"v1" ? QStringLiteral("todo") : QStringLiteral("done");
    t.issueKey = QStringLiteral("MOB-%1").arg(id);
    t.priority = QStringLiteral("low");
    return t;
}

TicketComment comment(qint64 id, const QString &version)
{
    // As with tickets, the version goes into two fields, here the body and updatedAt, so a
    // replaced copy cannot pass for the held one.
    TicketComment c;
    c.id = id;
    c.authorId = 7;
    c.body = QStringLiteral("Comment %1 %2").arg(id).arg(version);
    c.updatedAt = version;
    return c;
}

// A ticket with every other field set, so the merge is seen to leave them alone.
Ticket ticketWithDetails()
{
    // The comments stay unset here, so that each case can decide whether the ticket already holds
    // a list.
    Ticket t = ticket(9, QStringLiteral("v1"));
    t.assigneeId = 4;
    t.assigneeName = QStringLiteral("Ada");
    t.dueDate = QStringLiteral("2027-01-15");
    t.commentCount = 3;
    t.progress = 40;
    t.description = QStringLiteral("Body");
    t.descriptionFormat = QStringLiteral("markdown");
    t.updatedAt = QStringLiteral("2026-12-18T09:30:00Z");
    // An empty list and not an absent one: a merge that turned the one into the other would be
    // noticed.
    t.attachments = QList<TicketAttachment> {};
    t.attachmentCount = 0;
    // The cursor is there to be replaced: commentMerge appends a page without one, so a merge that
    // only copied the fields present would leave this behind.
    t.commentsPagination = CommentPagination { 10, 25, QStringLiteral("old-cursor") };
    return t;
}

// An invalid variant stands for "no id". A present id keeps the type qint64, the same as in the
// expected column, so the two compare directly.
QVariant asVariant(std::optional<qint64> id)
{
    return id ? QVariant::fromValue(*id) : QVariant();
}

// Undoes asVariant. Validity decides and not the value, so an id of 0 would still count as
// present.
std::optional<qint64> asOptional(const QVariant &id)
{
    return id.isValid() ? std::optional(id.value<qint64>()) : std::nullopt;
}

} // namespace

// A slot with a _data partner runs once for each of its rows; commentMergeTakesThePagesCursor has
// none and runs once.
class TestBoardLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boardMerge_data();
    void boardMerge();

    void commentMerge_data();
    void commentMerge();
    void commentMergeTakesThePagesCursor();

    void navigation_data();
    void navigation();

    void backlogMatches_data();
    void backlogMatches();

    void boardChanges_data();
    void boardChanges();
};

void TestBoardLogic::boardMerge_data()
{
    QTest::addColumn<QList<Ticket>>("existing");
    QTest::addColumn<QList<Ticket>>("incoming");
    QTest::addColumn<QList<Ticket>>("expected");

    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");

    // Neither list is sorted by id: 2, 1 followed by 4, 3 must stay 2, 1, 4, 3, so the order of
    // arrival is what counts.
    QTest::newRow("new tickets after the held ones")
        << QList { ticket(2, v1), ticket(1, v1) } << QList { ticket(4, v1), ticket(3, v1) }
        << QList { ticket(2, v1), ticket(1, v1), ticket(4, v1), ticket(3, v1) };
    // Tickets 1 and 2 arrive again as "v2" and are dropped, and only 3 is added. Had the later
    // copies replaced the held ones, their titles and statuses would differ from the expected
    // list.
    QTest::newRow("held ids skipped, first-arrived copy kept")
        << QList { ticket(2, v1), ticket(1, v1) } << QList { ticket(1, v2), ticket(3, v1), ticket(2, v2) }
        << QList { ticket(2, v1), ticket(1, v1), ticket(3, v1) };
    QTest::newRow("page entirely held")
        << QList { ticket(1, v1), ticket(2, v1) } << QList { ticket(2, v2), ticket(1, v2) }
        << QList { ticket(1, v1), ticket(2, v1) };
    // Repeats are also dropped when nothing was held before: the second 3 meets the first one from
    // the same page.
    QTest::newRow("into an empty board")
        << QList<Ticket> {} << QList { ticket(3, v1), ticket(1, v1), ticket(3, v2) }
        << QList { ticket(3, v1), ticket(1, v1) };
    QTest::newRow("repeat within the page")
        << QList { ticket(1, v1) } << QList { ticket(2, v1), ticket(2, v2), ticket(1, v2) }
        << QList { ticket(1, v1), ticket(2, v1) };
    QTest::newRow("empty page") << QList { ticket(1, v1) } << QList<Ticket> {} << QList { ticket(1, v1) };
}

void TestBoardLogic::boardMerge()
{
    QFETCH(QList<Ticket>, existing);
    QFETCH(QList<Ticket>, incoming);
    QFETCH(QList<Ticket>, expected);

    // The new page is the first argument and the held list the second. Swapping them would put the
    // new tickets in front, and the first row would fail.
    QCOMPARE(BoardMerge::append(incoming, existing), expected);
}

void TestBoardLogic::commentMerge_data()
{
    // Tells a ticket that has no comment list yet from one that holds an empty list; the held
    // column alone could not express that.
    QTest::addColumn<bool>("heldPresent");
    QTest::addColumn<QList<TicketComment>>("held");
    QTest::addColumn<QList<TicketComment>>("page");
    QTest::addColumn<QList<TicketComment>>("expected");

    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");
    using Comments = QList<TicketComment>;

    // Even an empty page must leave a list behind: the test requires the merged comments to have a
    // value, so "loaded, none there" differs from "not loaded".
    QTest::newRow("empty page into a ticket without comments")
        << false << Comments {} << Comments {} << Comments {};
    QTest::newRow("first page") << false << Comments {} << Comments { comment(1, v1), comment(2, v1) }
                                << Comments { comment(1, v1), comment(2, v1) };
    QTest::newRow("next page after the held ones")
        << true << Comments { comment(1, v1), comment(2, v1) } << Comments { comment(3, v1) }
        << Comments { comment(1, v1), comment(2, v1), comment(3, v1) };
    // Of the four comments in the page only the first 3 is new: 2 and 1 are held already, and the
    // second 3 repeats one just added.
    QTest::newRow("held copies kept, repeats dropped")
        << true << Comments { comment(1, v1), comment(2, v1) }
        << Comments { comment(2, v2), comment(3, v1), comment(3, v2), comment(1, v2) }
        << Comments { comment(1, v1), comment(2, v1), comment(3, v1) };
    QTest::newRow("empty page keeps the held ones")
        << true << Comments { comment(1, v1) } << Comments {} << Comments { comment(1, v1) };
}

void TestBoardLogic::commentMerge()
{
    QFETCH(bool, heldPresent);
    QFETCH(QList<TicketComment>, held);
    QFETCH(QList<TicketComment>, page);
    QFETCH(QList<TicketComment>, expected);

    Ticket ticket = ticketWithDetails();
    // Without this assignment the optional stays empty, the state of a ticket whose comments were
    // never loaded.
    if (heldPresent)
        ticket.comments = held;
    CommentPage commentPage;
    commentPage.data = page;
    // Numbers but no cursor, the opposite of what is tested in commentMergeTakesThePagesCursor.
    commentPage.meta.pagination = CommentPagination { 20, 40, std::nullopt };

    const Ticket merged = CommentMerge::append(commentPage, ticket);
    QVERIFY(merged.comments.has_value());
    QCOMPARE(*merged.comments, expected);
    // The page's pagination replaces the old one whole: no cursor left from before.
    QCOMPARE(merged.commentsPagination, std::optional(commentPage.meta.pagination));

    // Puts the two fields that the merge may change back to their old values. If the result then
    // equals the original ticket, nothing else that the comparison covers was touched.
    Ticket unchanged = merged;
    unchanged.comments = ticket.comments;
    unchanged.commentsPagination = ticket.commentsPagination;
    QCOMPARE(unchanged, ticket);
}

void TestBoardLogic::commentMergeTakesThePagesCursor()
{
    Ticket ticket = ticketWithDetails();
    // Starts without any pagination, so the cursor found afterwards can only have come from the
    // page.
    ticket.commentsPagination.reset();
    CommentPage page;
    page.data = { comment(1, QStringLiteral("v1")) };
    page.meta.pagination = CommentPagination { std::nullopt, std::nullopt, QStringLiteral("next") };

    const Ticket merged = CommentMerge::append(page, ticket);
    QCOMPARE(merged.commentsPagination, std::optional(page.meta.pagination));
}

void TestBoardLogic::navigation_data()
{
    // A board is reduced to ids: the outer list holds the columns from left to right, each inner
    // list its cards from top to bottom.
    QTest::addColumn<QList<QList<qint64>>>("columns");
    QTest::addColumn<QVariant>("from"); // invalid: nothing selected
    QTest::addColumn<BoardDirection>("direction");
    QTest::addColumn<QVariant>("expected"); // invalid: nothing to select

    using Columns = QList<QList<qint64>>;
    // Columns 0 and 2 are empty, so moves to the side have to pass over them, and column 3 has a
    // single card, so deeper rows have to be clamped.
    const Columns gaps { {}, { 5, 6, 7 }, {}, { 8 } };
    const Columns two { { 5, 6, 7 }, { 8, 9 } };
    const auto id = [](qint64 value) { return QVariant::fromValue(value); };
    const QVariant none;

    // With no selection the direction does not lead away from anything; the first card of the
    // first filled column is chosen.
    QTest::newRow("nothing selected") << gaps << none << BoardDirection::Down << id(5);
    // 7 is in row 2 of column 1. Column 2 is empty and is skipped; column 3 ends at row 0, so the
    // move lands on 8.
    QTest::newRow("right over an empty column, row clamped")
        << gaps << id(7) << BoardDirection::Right << id(8);
    // 8 is in row 0, so the move goes to 5. The row a selection had before it was clamped is not
    // remembered.
    QTest::newRow("left over an empty column") << gaps << id(8) << BoardDirection::Left << id(5);
    QTest::newRow("right keeps the row") << gaps << id(5) << BoardDirection::Right << id(8);
    QTest::newRow("up") << gaps << id(6) << BoardDirection::Up << id(5);
    QTest::newRow("down") << gaps << id(6) << BoardDirection::Down << id(7);
    // Moves do not wrap around: at an edge the same id comes back, not an empty result, so the
    // selection stays.
    QTest::newRow("up at the top") << gaps << id(5) << BoardDirection::Up << id(5);
    QTest::newRow("down at the bottom") << gaps << id(7) << BoardDirection::Down << id(7);
    QTest::newRow("right at the last column") << gaps << id(8) << BoardDirection::Right << id(8);
    // Column 0 lies to the left but is empty, so there is nowhere to go, and 6 keeps its row as
    // well.
    QTest::newRow("left at the first filled column") << gaps << id(6) << BoardDirection::Left << id(6);
    // An id that is no longer on the board is treated like no selection, which gives 5 again.
    QTest::newRow("unknown id") << gaps << id(42) << BoardDirection::Up << id(5);
    QTest::newRow("left keeps the row") << two << id(9) << BoardDirection::Left << id(6);
    QTest::newRow("left from the top row") << two << id(8) << BoardDirection::Left << id(5);
    // Row 2 is clamped to the last row of the shorter column, row 1, and not to its top: the
    // result is 9 and not 8.
    QTest::newRow("right from a deeper row") << two << id(7) << BoardDirection::Right << id(9);
    QTest::newRow("empty board, nothing selected")
        << Columns { {}, {} } << none << BoardDirection::Down << none;
    // With no cards left the answer is nothing; the id passed in must not be handed back.
    QTest::newRow("empty board, stale id") << Columns { {}, {} } << id(5) << BoardDirection::Left << none;
    QTest::newRow("no columns") << Columns {} << id(5) << BoardDirection::Right << none;
    // A second occurrence would move to 3 or to 7.
    QTest::newRow("id in two columns")
        << Columns { { 1, 2 }, { 3, 2 } } << id(2) << BoardDirection::Up << id(1);
    QTest::newRow("id twice in a column")
        << Columns { { 4, 9, 4, 7 } } << id(4) << BoardDirection::Down << id(9);
}

void TestBoardLogic::navigation()
{
    QFETCH(QList<QList<qint64>>, columns);
    QFETCH(QVariant, from);
    QFETCH(BoardDirection, direction);
    QFETCH(QVariant, expected);

    // Both sides are compared as variants, so "nothing to select" matches only an invalid one and
    // never an id of 0.
    QCOMPARE(asVariant(BoardNavigation::move(asOptional(from), direction, columns)), expected);
}

void TestBoardLogic::backlogMatches_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description"); // null: absent
    QTest::addColumn<QString>("projectName"); // null: absent
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");

    const QString mobile = QStringLiteral("Mobile App");
    // 27 digits, while a signed 64-bit number has at most 19, so this cannot be read as an id.
    const QString beyond64 = QStringLiteral("123456789012345678901234567");

    QTest::newRow("empty query") << qint64(1) << mobile << QString() << QString() << QString() << true;
    // Blanks around a query do not count, so one made only of blanks lets each backlog through, as
    // the empty one does.
    QTest::newRow("blank query") << qint64(1) << mobile << QString() << QString() << QStringLiteral(" \t ")
                                 << true;
    QTest::newRow("id") << qint64(12) << mobile << QString() << QString() << QStringLiteral("12") << true;
    QTest::newRow("id with blanks") << qint64(12) << mobile << QString() << QString()
                                    << QStringLiteral(" 12 ") << true;
    // A query that reads as a number is compared with the id alone. The name, description and
    // project all contain 12, but the id is 3, so there is no match.
    QTest::newRow("other id, number in every text")
        << qint64(3) << QStringLiteral("Sprint 12") << QStringLiteral("12") << QStringLiteral("P12")
        << QStringLiteral("12") << false;
    QTest::newRow("id with plus") << qint64(12) << mobile << QString() << QString() << QStringLiteral("+12")
                                  << true;
    // "+12" is read as the number 12, so its literal presence in the name does not help.
    QTest::newRow("other id with plus") << qint64(3) << QStringLiteral("+12 list") << QString() << QString()
                                        << QStringLiteral("+12") << false;
    QTest::newRow("negative id") << qint64(-3) << mobile << QString() << QString() << QStringLiteral("-3")
                                 << true;
    QTest::newRow("negative number, other id") << qint64(3) << QStringLiteral("Budget -3") << QString()
                                               << QString() << QStringLiteral("-3") << false;
    // "12a" is not a number, so it is looked for in the texts and never compared with the id, not
    // even in part.
    QTest::newRow("digits and letters, id")
        << qint64(12) << mobile << QString() << QString() << QStringLiteral("12a") << false;
    QTest::newRow("digits and letters, name") << qint64(3) << QStringLiteral("Build 12A") << QString()
                                              << QString() << QStringLiteral("12a") << true;
    // A number too large for an id falls back to the text search and is found in the name.
    QTest::newRow("beyond 64 bits, in name")
        << qint64(3) << QStringLiteral("Ref ") + beyond64 << QString() << QString() << beyond64 << true;
    QTest::newRow("beyond 64 bits, nowhere")
        << qint64(3) << mobile << QString() << QString() << beyond64 << false;
    QTest::newRow("name ignoring case")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("APP") << true;
    QTest::newRow("description") << qint64(1) << mobile << QStringLiteral("Payments rework") << QString()
                                 << QStringLiteral("REWORK") << true;
    QTest::newRow("project without diacritics")
        << qint64(1) << mobile << QStringLiteral("Notes") << QStringLiteral("\u00c9quipe Caf\u00e9")
        << QStringLiteral("cafe") << true;
    QTest::newRow("query with diacritics") << qint64(1) << QStringLiteral("cafe") << QString() << QString()
                                           << QStringLiteral("CAF\u00c9") << true;
    // The name spells the accented letter as e plus a combining accent, the query as one
    // character; both must reduce to the same text.
    QTest::newRow("decomposed accent in the name")
        << qint64(1) << QStringLiteral("Cafe\u0301 menu") << QString() << QString()
        << QStringLiteral("caf\u00e9") << true;
    QTest::newRow("name only, found")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("mob") << true;
    QTest::newRow("name only, not found")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("web") << false;
    QTest::newRow("in no text") << qint64(1) << mobile << QStringLiteral("Payments") << QStringLiteral("Core")
                                << QStringLiteral("web") << false;
}

void TestBoardLogic::backlogMatches()
{
    QFETCH(qint64, id);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, projectName);
    QFETCH(QString, query);
    QFETCH(bool, matches);

    BacklogSummary backlog;
    backlog.id = id;
    backlog.name = name;
    // A null string leaves the field as it was constructed, so the search also meets backlogs that
    // lack these texts.
    if (!description.isNull())
        backlog.description = description;
    if (!projectName.isNull())
        backlog.projectName = projectName;
    QCOMPARE(backlog.matches(query), matches);
}

void TestBoardLogic::boardChanges_data()
{
    using BoardChanges::Kind;
    using BoardChanges::TicketChange;
    QTest::addColumn<QList<Ticket>>("before");
    QTest::addColumn<QList<Ticket>>("after");
    QTest::addColumn<bool>("todoHasMorePages");
    QTest::addColumn<QList<TicketChange>>("expected");

    const QString v1 = QStringLiteral("v1");
    const Ticket one = ticket(1, v1);
    const Ticket two = ticket(2, v1);
    // Takes the ticket by value, so each variant is a changed copy and the original stays the
    // baseline for "before".
    const auto with = [](Ticket t, const std::function<void(Ticket &)> &change) {
        change(t);
        return t;
    };
    const Ticket retitled = with(one, [](Ticket &t) { t.title = QStringLiteral("Other title"); });
    const Ticket reprioritised = with(one, [](Ticket &t) { t.priority = QStringLiteral("high"); });
    const Ticket assigned = with(one, [](Ticket &t) { t.assigneeId = 7; });
    const Ticket moved = with(one, [](Ticket &t) { t.status = QStringLiteral("in_progress"); });
    const Ticket movedAndAssigned = with(moved, [](Ticket &t) { t.assigneeId = 7; });
    // What the card does not show, or shows without being news.
    const Ticket quietlyChanged = with(one, [](Ticket &t) {
        t.commentCount = 4;
        t.progress = 50;
        // The name changes while assigneeId stays the same, so this must not be reported as a new
        // assignee.
        t.assigneeName = QStringLiteral("Ada");
        t.updatedAt = QStringLiteral("2026-12-19T10:00:00Z");
    });

    // The two cards also swap places, which shows that a different order alone is no change.
    QTest::newRow("unchanged") << QList { one, two } << QList { two, one } << false << QList<TicketChange> {};
    QTest::newRow("other fields only")
        << QList { one } << QList { quietlyChanged } << false << QList<TicketChange> {};
    // Ticket 2 was not on the old board, and its column had been loaded whole, so it must be new.
    // A new card carries the reassigned flag even without an assignee.
    QTest::newRow("new card, whole column")
        << QList { one } << QList { two, one } << false << QList { TicketChange { 2, Kind::New, true } };
    // The same new card, but more pages of the column were still to come: it may have been there
    // all along, so it is not reported.
    QTest::newRow("absent card of a column not loaded whole")
        << QList { one } << QList { one, two } << true << QList<TicketChange> {};
    QTest::newRow("title") << QList { one } << QList { retitled } << false
                           << QList { TicketChange { 1, Kind::Changed, false } };
    QTest::newRow("priority") << QList { one } << QList { reprioritised } << false
                              << QList { TicketChange { 1, Kind::Changed, false } };
    QTest::newRow("assignee") << QList { one } << QList { assigned } << false
                              << QList { TicketChange { 1, Kind::Changed, true } };
    // Losing the assignee counts as reassigned, just as gaining one does.
    QTest::newRow("unassigned") << QList { assigned } << QList { one } << false
                                << QList { TicketChange { 1, Kind::Changed, true } };
    QTest::newRow("moved") << QList { one } << QList { moved } << false
                           << QList { TicketChange { 1, Kind::Moved, false } };
    // Two differences give a single entry: the move decides the kind, and the assignee only sets
    // the flag. The unfinished column does not matter, because the card was already held before.
    QTest::newRow("moved and assigned") << QList { one } << QList { movedAndAssigned } << true
                                        << QList { TicketChange { 1, Kind::Moved, true } };
    QTest::newRow("removed cards are no mark")
        << QList { one, two } << QList { two } << false << QList<TicketChange> {};
    // The old board had 1 before 2; the result follows the new board, so the entry for 2 comes
    // first.
    QTest::newRow("in the order of the new board")
        << QList { one, two } << QList { with(two, [](Ticket &t) { t.title = QStringLiteral("x"); }), moved }
        << false
        << QList { TicketChange { 2, Kind::Changed, false }, TicketChange { 1, Kind::Moved, false } };
}

void TestBoardLogic::boardChanges()
{
    QFETCH(QList<Ticket>, before);
    QFETCH(QList<Ticket>, after);
    QFETCH(bool, todoHasMorePages);
    QFETCH(QList<BoardChanges::TicketChange>, expected);

    // Describes how far the old board was loaded, by column. Only the second number varies: 2 is
    // above the first number and says that pages remain, 1 says that the column is complete.
    QMap<QString, Pagination> pages { { QStringLiteral("todo"), { 1, todoHasMorePages ? 2 : 1, 12 } } };
    QCOMPARE(BoardChanges::diff(before, pages, after), expected);
}

// These tests need only a core application, so they run without a display.
QTEST_GUILESS_MAIN(TestBoardLogic)
#include "tst_boardlogic.moc"
