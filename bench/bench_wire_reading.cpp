// Reading a board answer into records, beside Qt's own JSON parser alone on the
// same bytes: the ratio of the two is what matters, not the absolute times.
#include "Wire/WireDecoder.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// About 360 KB: 1,000 tickets of 15 snake_case keys, non-ASCII titles, some nulls.
QByteArray boardAnswer()
{
    static const QByteArray answer = [] {
        QRandomGenerator random(42);
        const char *statuses[] = { "backlog", "todo", "in_progress", "in_review", "done" };
        const char *priorities[] = { "urgent", "high", "medium", "low", "none" };
        const char *titles[] = { "Résumé upload fails on iPad when the file name has accents",
            "日本語 locale crashes the settings screen on first launch",
            "Crash when rotating the device during video playback, Ünïcödé",
            "Improve onboarding copy for the new “Spaces” feature – draft" };
        QByteArray json = R"({"data":[)";
        for (int i = 0; i < 1000; ++i) {
            if (i)
                json += ',';
            const bool assigned = random.bounded(4) != 0;
            json += R"({"id":)" + QByteArray::number(100000 + i) + R"(,"backlog_id":53,"title":")"
                + titles[i % 4] + R"(","status":")" + statuses[i % 5] + R"(","issue_key":"MOB-)"
                + QByteArray::number(1000 + i) + R"(","priority":")" + priorities[random.bounded(5)] + '"'
                + R"(,"assignee_id":)" + (assigned ? QByteArray::number(random.bounded(1, 40)) : "null")
                + R"(,"assignee_name":)" + (assigned ? R"("Zoë Ångström-Müller")" : "null")
                + R"(,"due_date":)" + (i % 3 ? R"("2027-01-15")" : "null") + R"(,"comment_count":)"
                + QByteArray::number(random.bounded(30)) + R"(,"progress":)"
                + (i % 2 ? QByteArray::number(random.bounded(101)) : "null")
                + R"(,"description_format":"markdown","updated_at":"2026-12-18T09:30:00Z")"
                + R"(,"attachment_count":)" + QByteArray::number(random.bounded(5))
                + R"(,"description":"Steps: open the app, go to *Settings* → _Language_, pick 日本語.")"
                + '}';
        }
        json += R"(],"custom_data":{"selected_backlog":{"id":53,"name":"Mobile App","ticket_statuses":[)";
        for (int s = 0; s < 5; ++s) {
            json += (s ? "," : "") + QByteArray(R"({"key":")") + statuses[s] + R"(","name":"Status )"
                + QByteArray::number(s) + R"(","color":"0A84FF","position":)" + QByteArray::number(s) + '}';
        }
        json
            += R"(],"members":[{"user_id":7,"user_name":"Ada Lovelace","user_email":"ada@orvo.example"}]}},)";
        json
            += R"("meta":{"pagination":{"current_page":1,"total_pages":5,"total_count":1000},"board_pagination":{)";
        for (int s = 0; s < 5; ++s) {
            json += (s ? "," : "") + QByteArray("\"") + statuses[s]
                + R"(":{"current_page":1,"total_pages":4,"total_count":200})";
        }
        json += "}}}";
        return json;
    }();
    return answer;
}

void readIntoRecords(benchmark::State &state)
{
    const QByteArray json = boardAnswer();
    for (auto _ : state) {
        BoardResponse board = WireDecoder::decode<BoardResponse>(json);
        benchmark::DoNotOptimize(board);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * json.size());
    state.counters["tickets"] = 1000;
}

void qtJsonParseAlone(benchmark::State &state)
{
    const QByteArray json = boardAnswer();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * json.size());
}

} // namespace

BENCHMARK(readIntoRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(qtJsonParseAlone)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
