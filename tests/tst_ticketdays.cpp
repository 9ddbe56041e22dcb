/*
 * Turns the date texts of tickets into calendar days in the user's zone and compares them with
 * what a settable clock calls today. The first tests feed TicketDays directly from tables: a text
 * goes through dayOf() to a QDate, and due() or daysUnchanged() weighs that against the clock's
 * date. The next ones drive BoardClock with a moment the test picks, checking how long it waits
 * and when look() signals a new day or zone. The last ones put a ColumnTicketsModel on such a
 * clock, or on none, and read the result through its roles. Moving the clock takes two steps:
 * assign the moment, then call look().
 */
#include "Models/BoardClock.h"
#include "Models/ColumnTicketsModel.h"
#include "Models/TicketDays.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The moment in UTC, seen where the user's offset from UTC is `offsetHours`.
QDateTime seenAt(const char *utc, double offsetHours)
{
    // The texts end in Z, so ISODate reads them as UTC and not as the machine's local time, which
    // keeps the rows independent of where the tests run.
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    Q_ASSERT(moment.isValid());
    // The instant stays the same and only its wall date and time move: 22:00Z at offset 2 becomes
    // 00:00 on the next day, which is what date() then returns. The offset is a double for zones
    // such as 5.5, or 19800 seconds.
    return moment.toTimeZone(QTimeZone(int(offsetHours * 3600)));
}

// A clock that says what the test last set.
struct SetClock {
    // Shared with each source handed out, so assigning through the pointer changes what an already
    // built clock reads next. It starts as a null moment; set it before building a clock.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>();
    BoardClock::Now source() const
    {
        // Captures a copy of the pointer, not the struct, so the source stays valid on its own,
        // and reads the moment anew at each call.
        return [now = now] { return *now; };
    }
};

Ticket ticket(qint64 id, std::optional<QString> due, std::optional<QString> updated = {})
{
    Ticket t;
    t.id = id;
    t.issueKey = QStringLiteral("MOB-%1").arg(id);
    t.title = QStringLiteral("Ticket %1").arg(id);
    t.status = QStringLiteral("todo");
    t.priority = QStringLiteral("medium");
    t.dueDate = std::move(due);
    t.updatedAt = std::move(updated);
    return t;
}

} // namespace

// The days a card's dates fall on where the user is, what it says of its due
// date, how long it has gone unchanged, and the day changing under a board.
class TestTicketDays : public QObject {
    Q_OBJECT

    static QVariant roleOf(const ColumnTicketsModel &model, int row, int role)
    {
        return model.data(model.index(row), role);
    }

private Q_SLOTS:
    // Each `now` carries both the moment and the user's zone, so a single column decides what
    // today is and how a zoned due text is placed.
    void dueDateAgainstTheClock_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("expected");

        // Noon in UTC lies far from either midnight, so rows using it depend on the text alone.
        const QDateTime noon = seenAt("2027-01-04T12:00:00Z", 0);
        QTest::newRow("yesterday") << "2027-01-03" << noon << int(TicketDays::Overdue);
        QTest::newRow("a year ago") << "2026-01-04" << noon << int(TicketDays::Overdue);
        QTest::newRow("today") << "2027-01-04" << noon << int(TicketDays::Today);
        QTest::newRow("tomorrow") << "2027-01-05" << noon << int(TicketDays::Tomorrow);
        QTest::newRow("in two days") << "2027-01-06" << noon << int(TicketDays::InTwoDays);
        QTest::newRow("in three days") << "2027-01-07" << noon << int(TicketDays::Later);
        QTest::newRow("across the year")
            << "2027-01-01" << seenAt("2026-12-31T12:00:00Z", 0) << int(TicketDays::Tomorrow);
        // 2028 has a 29 February, two days after the 27th; a calendar without it would find no
        // such day.
        QTest::newRow("leap day") << "2028-02-29" << seenAt("2028-02-27T08:00:00Z", 0)
                                  << int(TicketDays::InTwoDays);

        // A moment with a zone falls on the day it is where the user is.
        QTest::newRow("UTC late evening is tomorrow two hours east")
            << "2027-01-04T23:30:00Z" << seenAt("2027-01-04T20:00:00Z", 2) << int(TicketDays::Tomorrow);
        QTest::newRow("and still today five hours west")
            << "2027-01-04T23:30:00Z" << seenAt("2027-01-04T20:00:00Z", -5) << int(TicketDays::Today);
        // 00:30 at +02:00 is 22:30Z on the 4th, so the day written in the text is not the day the
        // user sees.
        QTest::newRow("an offset in the text, seen from UTC")
            << "2027-01-05T00:30:00+02:00" << seenAt("2027-01-04T10:00:00Z", 0) << int(TicketDays::Today);
        QTest::newRow("the same, seen from its own offset")
            << "2027-01-05T00:30:00+02:00" << seenAt("2027-01-04T10:00:00Z", 2) << int(TicketDays::Tomorrow);
        // 22:00 at -05:00 is 03:00Z on the 4th. Taking the written 3rd would make it overdue.
        QTest::newRow("a negative offset past midnight UTC")
            << "2027-01-03T22:00:00-05:00" << seenAt("2027-01-04T10:00:00Z", 0) << int(TicketDays::Today);
        // 18:45Z plus 5:30 is 00:15 on the 5th, while the clock shows 15:30 on the 4th. An offset
        // cut to whole hours would give 23:45 and the wrong day.
        QTest::newRow("half-hour zone")
            << "2027-01-04T18:45:00Z" << seenAt("2027-01-04T10:00:00Z", 5.5) << int(TicketDays::Tomorrow);
        // The clock's own midnight.
        QTest::newRow("a second before local midnight")
            << "2027-01-04" << seenAt("2027-01-04T21:59:59Z", 2) << int(TicketDays::Today);
        // The clock reads 00:00 on the 5th here. A bare date is not shifted by the zone, so the
        // 4th is over from this second on.
        QTest::newRow("local midnight")
            << "2027-01-04" << seenAt("2027-01-04T22:00:00Z", 2) << int(TicketDays::Overdue);
        QTest::newRow("already tomorrow at UTC+14")
            << "2027-01-04" << seenAt("2027-01-04T10:00:00Z", 14) << int(TicketDays::Overdue);
        // At -12 the clock reads 23:00 on the 3rd, so the 4th is still ahead although UTC has
        // reached it.
        QTest::newRow("still yesterday at UTC-12")
            << "2027-01-04" << seenAt("2027-01-04T11:00:00Z", -12) << int(TicketDays::Tomorrow);
        // A time without a zone is the day as written.
        QTest::newRow("local time late at night")
            << "2027-01-05T23:59" << seenAt("2027-01-04T12:00:00Z", 2) << int(TicketDays::Tomorrow);
        // The clock reads 00:00 on the 4th. Were the text taken as UTC, it would land at noon on
        // the 3rd and count as overdue.
        QTest::newRow("local time with seconds")
            << "2027-01-04T00:00:00" << seenAt("2027-01-04T12:00:00Z", -12) << int(TicketDays::Today);

        // The forms of ISO 8601 a service writes.
        QTest::newRow("fraction") << "2027-01-04T10:00:00.123456Z" << noon << int(TicketDays::Today);
        QTest::newRow("comma fraction") << "2027-01-04T10:00:00,5Z" << noon << int(TicketDays::Today);
        QTest::newRow("lower-case t and z") << "2027-01-05t10:00:00z" << noon << int(TicketDays::Tomorrow);
        QTest::newRow("space for T") << "2027-01-03 10:00:00+00:00" << noon << int(TicketDays::Overdue);
        // 01:00 at +0200 is 23:00Z on the 4th; dropping the colonless offset would yield tomorrow
        // instead.
        QTest::newRow("offset without colon") << "2027-01-05T01:00:00+0200" << noon << int(TicketDays::Today);
        QTest::newRow("offset in hours") << "2027-01-05T01:00:00+02" << noon << int(TicketDays::Today);
        // Second 60 is accepted and stays in the day it closes, rather than rolling over to the
        // 5th.
        QTest::newRow("leap second") << "2027-01-04T23:59:60Z" << noon << int(TicketDays::Today);
        QTest::newRow("spaces around") << "  2027-01-05\n" << noon << int(TicketDays::Tomorrow);

        // Anything else is shown as sent and never overdue, whatever day it names.
        for (const char *text : { "", "tomorrow", "2027-13-01", "2027-02-30", "2027-1-5", "27-01-04",
                 "20270103", "2027-01-03T25:00Z", "2027-01-03T10:60Z", "2027-01-03T10:00:00+2",
                 "2027-01-03T10:00:00+24:00", "2027-01-03Z", "2027-01-03T", "2027-01-03T10:00:00.Z",
                 "2027-01-03T10:00:00Zjunk", "01/03/2027", "<b>2027-01-03</b>", "２０２７-01-03",
                 "2027-01-03T10", "-2027-01-03" }) {
            // Several of these name 3 January, the day before the clock's, so a reader content
            // with the first ten characters would call them overdue. The text is part of the row
            // name to tell the rows apart, and is decoded as UTF-8 because one holds full-width
            // digits.
            QTest::newRow(qPrintable(QStringLiteral("unreadable \"%1\"").arg(QString::fromUtf8(text))))
                << QString::fromUtf8(text) << noon << int(TicketDays::Unreadable);
        }
    }

    void dueDateAgainstTheClock()
    {
        QFETCH(QString, due);
        QFETCH(QDateTime, now);
        QFETCH(int, expected);
        TicketDays days(now.timeZone());
        // The `true` says a due date was sent. It is what separates a text that gives no valid
        // day, Unreadable, from a ticket without a due date, None.
        QCOMPARE(int(TicketDays::due(days.dayOf(due), true, now.date())), expected);
        // Read again from the spans of the zone it kept: the same day.
        QCOMPARE(int(TicketDays::due(days.dayOf(due), true, now.date())), expected);
    }

    // A zone whose offset changes: the moment's own offset counts, not the hour's.
    void dueAcrossAChangeOfOffset_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QDate>("day");
        // Berlin goes from +01:00 to +02:00 at 01:00 UTC on 28 March 2027.
        QTest::newRow("before the change") << "2027-03-27T22:59:59Z" << QDate(2027, 3, 27);
        QTest::newRow("an hour before midnight in summer time")
            << "2027-03-28T21:59:59Z" << QDate(2027, 3, 28);
        // 22:00Z plus two hours is 00:00 on the 29th; with the winter offset it would be 23:00 on
        // the 28th.
        QTest::newRow("midnight in summer time") << "2027-03-28T22:00:00Z" << QDate(2027, 3, 29);
        QTest::newRow("midnight in winter time") << "2027-03-27T23:00:00Z" << QDate(2027, 3, 28);
        // One second before the change +01:00 still holds, giving 01:59:59 on the 28th.
        QTest::newRow("within the hour of the change") << "2027-03-28T00:59:59Z" << QDate(2027, 3, 28);
    }

    void dueAcrossAChangeOfOffset()
    {
        QFETCH(QString, due);
        QFETCH(QDate, day);
        const QTimeZone berlin("Europe/Berlin");
        // A named zone depends on the system's zone database, unlike the fixed offsets used
        // elsewhere here.
        if (!berlin.isValid())
            QSKIP("no time zone data on this machine");
        TicketDays days(berlin);
        // Every hour around the change first, so the spans it keeps are tried too.
        for (int hour = 0; hour < 72; ++hour)
            std::ignore = days.dayOf(QDateTime(QDate(2027, 3, 26), QTime(0, 0), QTimeZone::utc())
                                         .addSecs(hour * 3600 + 1800)
                                         .toString(Qt::ISODate));
        // The loop asked for half past each hour from 26 March 00:30Z to 28 March 23:30Z, on both
        // sides of the change. A kept span reaching past it would apply the wrong offset and move
        // a moment near midnight to another day.
        QCOMPARE(days.dayOf(due), day);
    }

    void daysUnchanged_data()
    {
        QTest::addColumn<QString>("updated"); // null: absent
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        const QDateTime noon = seenAt("2027-01-04T12:00:00Z", 0);
        // Ten days to 31 December and four more make 14; calendar days are counted, not spans of
        // 24 hours.
        QTest::newRow("fourteen days") << "2026-12-21T10:00:00Z" << noon << 14;
        QTest::newRow("twenty-three days") << "2026-12-12" << noon << 23;
        QTest::newRow("today") << "2027-01-04T11:59:00Z" << noon << 0;
        // 23:30Z on the 20th is 01:30 on the 21st at +2, so the count is 14 where UTC would give
        // 15.
        QTest::newRow("the zone moves it a day")
            << "2026-12-20T23:30:00Z" << seenAt("2027-01-04T12:00:00Z", 2) << 14;
        // A day after today gives -1, the same answer as for no readable day, so a card has one
        // value to test for.
        QTest::newRow("after now") << "2027-01-05T00:00:00Z" << noon << -1;
        QTest::newRow("unreadable") << "last week" << noon << -1;
        QTest::newRow("absent") << QString() << noon << -1;
    }

    void daysUnchanged()
    {
        QFETCH(QString, updated);
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        TicketDays reader(now.timeZone());
        QCOMPARE(
            TicketDays::daysUnchanged(updated.isNull() ? QDate() : reader.dayOf(updated), now.date()), days);
    }

    void absentDueDateSaysNothing()
    {
        // With `false` the invalid day means absent, so the answer is None rather than Unreadable.
        QCOMPARE(TicketDays::due(QDate(), false, QDate(2027, 1, 4)), TicketDays::None);
    }

    // The clock looks again just past local midnight, and at least hourly.
    void clockLooksAgainAtMidnight_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("wait");
        // Local time is 23:59:30: thirty seconds to midnight plus one second beyond it, 31'000 ms,
        // so the look falls inside the new day.
        QTest::newRow("half a minute before") << seenAt("2027-01-04T21:59:30Z", 2) << qint64(31'000);
        QTest::newRow("at noon: within the hour") << seenAt("2027-01-04T10:00:00Z", 2) << qint64(3'600'000);
        // At 00:00 the next midnight is a whole day off, so the hourly limit decides and the wait
        // is not zero.
        QTest::newRow("on the stroke") << seenAt("2027-01-04T22:00:00Z", 2) << qint64(3'600'000);
        QTest::newRow("ten minutes before, far west")
            << seenAt("2027-01-05T11:50:00Z", -12) << qint64(601'000);
    }

    void clockLooksAgainAtMidnight()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, wait);
        BoardClock clock([now] { return now; });
        QCOMPARE(clock.today(), now.date());
        QCOMPARE(clock.untilNextLook().count(), wait);
    }

    void clockTellsOnlyANewDayOrZone()
    {
        SetClock set;
        *set.now = seenAt("2027-01-04T20:00:00Z", 2);
        BoardClock clock(set.source());
        QSignalSpy changed(&clock, &BoardClock::dayChanged);
        *set.now = seenAt("2027-01-04T21:59:59Z", 2);
        clock.look();
        // The clock reads 23:59:59 on the 4th, still the day it started with, so the look stays
        // silent.
        QCOMPARE(changed.size(), 0);
        *set.now = seenAt("2027-01-04T22:00:01Z", 2);
        clock.look();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(clock.today(), QDate(2027, 1, 5));
        // The user travels west: the same day, another zone.
        *set.now = seenAt("2027-01-05T10:00:00Z", -2);
        clock.look();
        // 10:00Z at -2 is 08:00 on the 5th. The date is unchanged, but a text with a zone may now
        // fall on another day, so listeners must hear of it.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(clock.zone(), QTimeZone(-2 * 3600));
    }

    // At midnight the cards' day roles change in place: no row is rebuilt.
    void aNewDayChangesTheCardsInPlace()
    {
        SetClock set;
        *set.now = seenAt("2027-01-04T21:00:00Z", 2);
        // Declared before the model that is given its address, so it is destroyed after it.
        BoardClock clock(set.source());
        ColumnTicketsModel model([](const Ticket &) { return QStringLiteral("Ada"); }, nullptr, &clock);
        // Checks the model's structure and signals as they happen, so an inconsistent change fails
        // even where no line below looks at it.
        QAbstractItemModelTester tester(&model);
        // One row for each kind of due value: a bare date, a moment with a zone, an unreadable
        // text and none at all.
        model.setTickets({ ticket(1, "2027-01-05", "2026-12-21T10:00:00Z"), ticket(2, "2027-01-04T22:30:00Z"),
            ticket(3, "soon"), ticket(4, std::nullopt, "2027-01-04") });
        const auto due
            = [&model](int row) { return roleOf(model, row, ColumnTicketsModel::DueStateRole).toInt(); };
        const auto unchanged
            = [&model](int row) { return roleOf(model, row, ColumnTicketsModel::DaysUnchangedRole).toInt(); };
        QCOMPARE(due(0), int(TicketDays::Tomorrow));
        QCOMPARE(due(1), int(TicketDays::Tomorrow)); // 00:30 local on the 5th
        QCOMPARE(due(2), int(TicketDays::Unreadable));
        QCOMPARE(due(3), int(TicketDays::None));
        QCOMPARE(unchanged(0), 14);
        QCOMPARE(unchanged(1), -1);
        QCOMPARE(unchanged(3), 0);
        QCOMPARE(model.roleNames().value(ColumnTicketsModel::DueStateRole), "dueState");
        QCOMPARE(model.roleNames().value(ColumnTicketsModel::DaysUnchangedRole), "daysUnchanged");

        // The spies start after the first setTickets(), so only what the clock and the later
        // refresh cause is counted.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        *set.now = seenAt("2027-01-04T22:00:05Z", 2);
        clock.look();
        QCOMPARE(reset.size(), 0);
        // One signal spans rows 0 to 3 and names both day roles, since a new day can alter either
        // on any card.
        QCOMPARE(changed.size(), 1);
        const QList<int> roles = changed.first().at(2).value<QList<int>>();
        QVERIFY(roles.contains(ColumnTicketsModel::DueStateRole));
        QVERIFY(roles.contains(ColumnTicketsModel::DaysUnchangedRole));
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);
        QCOMPARE(due(0), int(TicketDays::Today));
        QCOMPARE(due(1), int(TicketDays::Today));
        QCOMPARE(unchanged(0), 15);
        QCOMPARE(unchanged(3), 1);

        // Far west the same moment is still the 4th: the zoned date is read again.
        *set.now = seenAt("2027-01-05T08:00:00Z", -10);
        clock.look();
        QCOMPARE(clock.today(), QDate(2027, 1, 4));
        // The bare date stays the 5th in every zone, so it is tomorrow again once today goes back
        // to the 4th.
        QCOMPARE(due(0), int(TicketDays::Tomorrow));
        QCOMPARE(due(1), int(TicketDays::Today)); // 12:30 local on the 4th

        // A refresh that moves the due date reports its day with it.
        changed.clear();
        // Same ids in the same order with only the first due date changed, so one dataChanged is
        // enough and the rows stay.
        model.setTickets({ ticket(1, "2027-01-03", "2026-12-21T10:00:00Z"), ticket(2, "2027-01-04T22:30:00Z"),
            ticket(3, "soon"), ticket(4, std::nullopt, "2027-01-04") });
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.first().at(2).value<QList<int>>().contains(ColumnTicketsModel::DueStateRole));
        QCOMPARE(due(0), int(TicketDays::Overdue));
        QCOMPARE(reset.size(), 0);
    }

    // Without a clock, dates are shown as sent and nothing is unchanged for long.
    void withoutAClockDatesReadAsSent()
    {
        ColumnTicketsModel model([](const Ticket &) { return QString(); });
        model.setTickets({ ticket(1, "2000-01-01", "2000-01-01") });
        // The date is well formed and long past; with a clock it would be Overdue. Without one
        // there is no today to compare it with.
        QCOMPARE(roleOf(model, 0, ColumnTicketsModel::DueStateRole).toInt(), int(TicketDays::Unreadable));
        QCOMPARE(roleOf(model, 0, ColumnTicketsModel::DaysUnchangedRole).toInt(), -1);
    }
};

QTEST_GUILESS_MAIN(TestTicketDays)

#include "tst_ticketdays.moc"
