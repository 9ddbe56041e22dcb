// Writes one kind of file over and over through the application's own code,
// one generation after another, until it is killed:
//
//   crashloop_worker KIND FIRST_GENERATION [COUNT]
//
// KIND is tickets, boards, sessions, preferences or images (see crashloop_content.h);
// the files go where the application keeps them, under XDG_DATA_HOME and
// XDG_CONFIG_HOME. After each write has returned it prints the generation on a
// line of its own. With COUNT it stops after that many writes.

#include "Await.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/CredentialStore.h"
#include "Storage/ImageDiskCache.h"
#include "Storage/PreferencesStore.h"
#include "crashloop_content.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

// A preferences write that fails only warns; here that must end the run, or a
// lost write would look like a write the kill undid.
void failOnWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::_Exit(3);
}

void report(qint64 generation)
{
    // One write(2) per line, unbuffered: a line seen is a write done.
    const QByteArray line = QByteArray::number(generation) + '\n';
    if (::write(STDOUT_FILENO, line.constData(), std::size_t(line.size())) != line.size())
        std::_Exit(4);
}

void writeTicket(qint64 generation)
{
    SQLiteTicketCache cache(
        QUrl::fromLocalFile(AppFolders::applicationSupport() + u'/' + SQLiteTicketCache::fileName),
        SQLiteTicketCache::defaultBusyTimeoutMilliseconds);
    Await::result(cache.write(CrashLoop::ticket(generation),
        CrashLoop::ticketKey(CrashLoop::slotOf(CrashLoop::tickets, generation))));
}

void writeBoard(qint64 generation)
{
    SavedBoardStore store(
        QUrl::fromLocalFile(AppFolders::applicationSupport() + u'/' + SavedBoardStore::fileName));
    Await::result(store.write(
        CrashLoop::board(generation), CrashLoop::boardKey(CrashLoop::slotOf(CrashLoop::boards, generation))));
}

void writeSession(qint64 generation)
{
    CredentialStore().save(CrashLoop::sessionText(generation),
        CrashLoop::sessionHost(CrashLoop::slotOf(CrashLoop::sessions, generation)));
}

void writePreferences(qint64 generation)
{
    const QJsonObject wanted = CrashLoop::preferencesObject(generation);
    PreferencesStore &store = PreferencesStore::standard();
    store.update([&] {
        store.setInteger(QStringLiteral("generation"), generation);
        store.setString(QStringLiteral("apiURL"), wanted.value(QLatin1StringView("apiURL")).toString());
        store.setFloating(QStringLiteral("timeout"), wanted.value(QLatin1StringView("timeout")).toDouble());
        store.setBoolean(QStringLiteral("hideDone"), wanted.value(QLatin1StringView("hideDone")).toBool());
        QList<qint64> bookmarks;
        for (const QJsonValue &id : wanted.value(QLatin1StringView("bookmarkedBacklogIDs")).toArray())
            bookmarks.append(id.toInteger());
        store.setIntegerArray(QStringLiteral("bookmarkedBacklogIDs"), bookmarks);
    });
}

void writeImage(qint64 generation)
{
    Await::result(ImageDiskCache::shared()->write(CrashLoop::imageBytes(generation),
        CrashLoop::imageKey(CrashLoop::slotOf(CrashLoop::images, generation))));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(failOnWarnings);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: crashloop_worker KIND FIRST_GENERATION [COUNT]\n", stderr);
        return 2;
    }
    const QString kind = arguments.at(1);
    void (*write)(qint64) = kind == CrashLoop::tickets ? writeTicket
        : kind == CrashLoop::sessions                  ? writeSession
        : kind == CrashLoop::preferences               ? writePreferences
        : kind == CrashLoop::images                    ? writeImage
        : kind == CrashLoop::boards                    ? writeBoard
                                                       : nullptr;
    bool numbers = true;
    const qint64 first = arguments.at(2).toLongLong(&numbers);
    const qint64 count = arguments.size() > 3 ? arguments.at(3).toLongLong() : -1;
    if (!write || !numbers) {
        std::fprintf(stderr, "crashloop_worker: unknown kind or generation\n");
        return 2;
    }
    try {
        for (qint64 generation = first; count < 0 || generation < first + count; ++generation) {
            write(generation);
            report(generation);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "crashloop_worker: a write failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
