// Applying a board answer to the board model: a full apply of a fresh answer
// (indexes, grouping, column rows) beside an automatic refresh that brings
// back exactly what is shown, which must stay a small fraction of it. The fresh
// apply runs with the usual backlog (10 statuses, 20 members), with a large
// organisation (10,000 members) and with 20,000 statuses.
#include "Models/BoardColumnsModel.h"
#include "Models/BoardModel.h"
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
BoardModel::FetchedBoard boardAnswer(int statusCount = defaultStatuses, int memberCount = defaultMembers)
{
    BoardModel::FetchedBoard fetched;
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
    const BoardModel::FetchedBoard fetched = boardAnswer(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = fixture.model();
        state.ResumeTiming();
        model->applyFetched(fetched, {});
        benchmark::DoNotOptimize(model->columns()->rowCount());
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
    model->applyFetched(boardAnswer(), {});
    const BoardModel::FetchedBoard fetched = boardAnswer();
    for (auto _ : state)
        model->applyFetched(fetched, {});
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
