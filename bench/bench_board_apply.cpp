// Applying a board answer to the board model: a full apply of a fresh answer
// (indexes, grouping, column rows) beside an automatic refresh that brings
// back exactly what is shown, which must stay a small fraction of it. The fresh
// apply runs with the usual backlog (10 statuses, 20 members), with a large
// organisation (10,000 members) and with 20,000 statuses. Beside them, the
// comparison a refresh makes for the change marks, on 20,000 tickets (goal:
// under 20 ms).
#include "Board/BoardChanges.h"
#include "Models/BoardColumnsModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Storage/PreferencesStore.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int defaultStatuses = 10;
constexpr int defaultMembers = 20;
constexpr int ticketCount = 2000;

// Built anew on every call, so two answers never share their lists: the model
// must compare them field by field, as it does with a freshly read answer.
BoardSource::FetchedBoard boardAnswer(int statusCount = defaultStatuses, int memberCount = defaultMembers)
{
    BoardSource::FetchedBoard fetched;
    Backlog &backlog = fetched.answer.customData.selectedBacklog;
    backlog.id = 53;
    backlog.name = QStringLiteral("Mobile App");
    for (int s = 0; s < statusCount; ++s)
        backlog.ticketStatuses.append({ QStringLiteral("status_%1").arg(s),
            QStringLiteral("Status %1").arg(s), QStringLiteral("0A84FF"), s });
    for (int m = 0; m < memberCount; ++m)
        backlog.members.append({ m + 1, QStringLiteral("Member Nümber %1").arg(m), std::nullopt });
    for (int i = 0; i < ticketCount; ++i) {
        Ticket t;
        t.id = 100000 + i;
        t.backlogId = 53;
        t.title = QStringLiteral("Résumé upload fails on iPad when the name has accents #%1").arg(i);
        t.status = QStringLiteral("status_%1").arg(i % statusCount);
        t.issueKey = QStringLiteral("MOB-%1").arg(i);
        t.priority = QStringLiteral("high");
        t.assigneeId = i % 21 == 0 ? std::nullopt : std::optional<qint64>(i % 20 + 1);
        t.dueDate = QStringLiteral("2027-01-15");
        t.commentCount = i % 7;
        t.updatedAt = QStringLiteral("2026-12-18T09:30:00Z");
        fetched.tickets.append(t);
    }
    for (int s = 0; s < statusCount; ++s)
        fetched.pages.insert(
            QStringLiteral("status_%1").arg(s), { 1, 1, std::max(1, ticketCount / statusCount) });
    fetched.answer.data = fetched.tickets;
    // Through the wire reader, as a real answer arrives: texts that repeat
    // across tickets (status keys, priorities, dates) share their storage.
    fetched.answer
        = WireDecoder::decode<BoardResponse>(WireEncoder::encode(fetched.answer), KeyStyle::FieldNames);
    fetched.tickets = fetched.answer.data;
    return fetched;
}

struct Fixture {
    QTemporaryDir folder;
    PreferencesStore preferences { folder.filePath(QStringLiteral("preferences.json")) };
    ConnectionSettings settings;

    std::unique_ptr<BoardModel> model()
    {
        return std::make_unique<BoardModel>(
            std::nullopt, false, settings, [](const ConnectionSettings &) {}, &preferences);
    }
};

void applyFreshBoard(benchmark::State &state)
{
    Fixture fixture;
    const BoardSource::FetchedBoard fetched = boardAnswer(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = fixture.model();
        state.ResumeTiming();
        model->source().applyFetched(fetched, {});
        benchmark::DoNotOptimize(model->content().columns()->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

// The model keeps its own lists from the first apply; the answer applied again
// is a separate but equal copy, so every field is compared every time.
void applyUnchangedBoard(benchmark::State &state)
{
    Fixture fixture;
    auto model = fixture.model();
    model->source().applyFetched(boardAnswer(), {});
    const BoardSource::FetchedBoard fetched = boardAnswer();
    for (auto _ : state)
        model->source().applyFetched(fetched, {});
}

// Two boards of 20,000 tickets made apart, so no text is shared: one in 50
// moved, one in 50 retitled, one in 100 reassigned, 200 new at the end.
void diffLargeBoard(benchmark::State &state)
{
    constexpr int count = 20000;
    const auto make = [](int i, int version) {
        Ticket t;
        t.id = 100000 + i;
        t.backlogId = 53;
        t.title = QStringLiteral("Résumé upload fails on iPad when the name has accents #%1").arg(i);
        t.status = QStringLiteral("status_%1").arg(i % defaultStatuses);
        t.issueKey = QStringLiteral("MOB-%1").arg(i);
        t.priority = QStringLiteral("high");
        t.assigneeId = i % 20 + 1;
        if (version == 1) {
            if (i % 50 == 0)
                t.status = QStringLiteral("status_%1").arg((i + 1) % defaultStatuses);
            if (i % 50 == 1)
                t.title += QStringLiteral(" (edited)");
            if (i % 100 == 2)
                t.assigneeId = 99;
        }
        return t;
    };
    QList<Ticket> before;
    QList<Ticket> after;
    for (int i = 0; i < count; ++i) {
        before.append(make(i, 0));
        after.append(make(i, 1));
    }
    for (int i = count; i < count + 200; ++i)
        after.append(make(i, 1));
    QMap<QString, Pagination> pages;
    for (int s = 0; s < defaultStatuses; ++s)
        pages.insert(QStringLiteral("status_%1").arg(s), { 1, 1, count / defaultStatuses });
    for (auto _ : state) {
        const QList<BoardChanges::TicketChange> changes = BoardChanges::diff(before, pages, after);
        benchmark::DoNotOptimize(changes.size());
    }
}

} // namespace

// Arguments: statuses, members.
BENCHMARK(applyFreshBoard)
    ->ArgNames({ "statuses", "members" })
    ->Args({ defaultStatuses, defaultMembers })
    ->Args({ defaultStatuses, 10 })
    ->Args({ defaultStatuses, 10000 })
    ->Args({ 20000, defaultMembers })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(applyUnchangedBoard)->Unit(benchmark::kMicrosecond);
BENCHMARK(diffLargeBoard)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
