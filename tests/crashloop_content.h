#pragma once

// What the crash-loop worker writes in each generation, shared with the test
// that kills it: the test rebuilds the exact content of the generation a file
// claims to hold and compares it whole.

#include "Records/Ticket.h"
#include "SavedBoards/SavedBoard.h"
#include "TicketCache/TicketCacheKey.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace CrashLoop {

// The four kinds of writes, as the worker's first argument names them.
inline const QString tickets = QStringLiteral("tickets");
inline const QString sessions = QStringLiteral("sessions");
inline const QString preferences = QStringLiteral("preferences");
inline const QString images = QStringLiteral("images");
inline const QString boards = QStringLiteral("boards");

// Generation g writes slot g % slots: several files (rows) per kind, so a kill
// must also leave the slots that were not being written alone.
[[nodiscard]] inline int slotCount(const QString &kind)
{
    if (kind == tickets || kind == images || kind == boards)
        return 3;
    if (kind == sessions)
        return 2;
    return 1;
}

[[nodiscard]] inline int slotOf(const QString &kind, qint64 generation)
{
    return int(generation % slotCount(kind));
}

// Sizes that move across SQLite's pages and overflow chains and across file
// system blocks, so that a torn write would show.
[[nodiscard]] inline qsizetype varyingLength(qint64 generation, qsizetype limit)
{
    return qsizetype((generation * 7919) % limit);
}

// ---- ticket cache ----

[[nodiscard]] inline TicketCacheKey ticketKey(int slot)
{
    return TicketCacheKey(QUrl(QStringLiteral("https://orvo.example/api/v1")),
        QStringLiteral("ada@orvo.example"), 53, 9000 + slot);
}

[[nodiscard]] inline Ticket ticket(qint64 generation)
{
    const int slot = slotOf(tickets, generation);
    Ticket t;
    t.id = 9000 + slot;
    t.backlogId = 53;
    t.title = QStringLiteral("generation %1").arg(generation);
    t.status = QStringLiteral("todo");
    t.issueKey = QStringLiteral("MOB-%1").arg(9000 + slot);
    t.priority = QStringLiteral("high");
    t.description = QString(varyingLength(generation, 24000), QChar(u'a' + int(generation % 26)))
        + QStringLiteral(" end");
    t.descriptionFormat = QStringLiteral("markdown");
    QList<TicketComment> comments;
    for (int i = 0; i < int(generation % 4); ++i) {
        TicketComment comment;
        comment.id = generation * 10 + i;
        comment.body = QStringLiteral("comment %1 of generation %2").arg(i).arg(generation);
        comments.append(comment);
    }
    t.comments = comments;
    return t;
}

// ---- saved boards ----

[[nodiscard]] inline SavedBoardKey boardKey(int slot)
{
    return SavedBoardKey(QUrl(QStringLiteral("https://orvo.example/api/v1")),
        QStringLiteral("ada@orvo.example"), 53 + slot, {});
}

// The backlog's name says the generation; the number of cards and their
// titles change with it, so boards span from one page to many overflow pages.
[[nodiscard]] inline SavedBoard board(qint64 generation)
{
    const int slot = slotOf(boards, generation);
    SavedBoard board;
    board.backlog.id = 53 + slot;
    board.backlog.name = QStringLiteral("generation %1").arg(generation);
    board.backlog.ticketStatuses
        = { { QStringLiteral("todo"), QStringLiteral("To Do"), QStringLiteral("0C66E4"), 1 },
              { QStringLiteral("done"), QStringLiteral("Done"), QStringLiteral("22A06B"), 2 } };
    board.backlog.members = { { 7, QStringLiteral("Ada"), QStringLiteral("ada@orvo.example") } };
    const int cards = int(1 + generation % 60);
    for (int i = 0; i < cards; ++i) {
        Ticket t;
        t.id = generation * 100 + i;
        t.backlogId = board.backlog.id;
        t.title = QStringLiteral("card %1 of generation %2 ").arg(i).arg(generation)
            + QString(varyingLength(generation + i, 900), u'x');
        t.status = i % 3 ? QStringLiteral("todo") : QStringLiteral("done");
        t.issueKey = QStringLiteral("MOB-%1").arg(i);
        t.priority = QStringLiteral("low");
        board.tickets.append(t);
    }
    board.pages.insert(QStringLiteral("todo"), { 1 + generation % 3, 4, qint64(cards) * 2 });
    board.pages.insert(QStringLiteral("done"), { 1, 1, cards / 3 + 1 });
    board.savedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + generation * 1000, Qt::UTC);
    return board;
}

// ---- stored session ----

[[nodiscard]] inline QString sessionHost(int slot)
{
    return slot == 0 ? QStringLiteral("orvo.example") : QStringLiteral("other.example");
}

[[nodiscard]] inline QString sessionText(qint64 generation)
{
    return QStringLiteral("{\"access-token\":\"token-%1-%2\",\"client\":\"client-%1\","
                          "\"uid\":\"ada@orvo.example\",\"expiry\":\"4102444800\"}")
        .arg(generation)
        .arg(QString(varyingLength(generation, 6000), u'x'));
}

// ---- preferences ----

// A key of another program's, written by the test before the first run: every
// generation must carry it over.
inline const QByteArray keptPreferences = R"({"keptByOthers":{"nested":[1,"two",null]}})";

[[nodiscard]] inline QJsonObject preferencesObject(qint64 generation)
{
    QJsonArray bookmarks;
    for (qint64 i = 0; i < generation % 40; ++i)
        bookmarks.append(generation + i);
    return QJsonObject {
        { QStringLiteral("keptByOthers"),
            QJsonObject {
                { QStringLiteral("nested"), QJsonArray { 1, QStringLiteral("two"), QJsonValue() } } } },
        { QStringLiteral("generation"), generation },
        { QStringLiteral("apiURL"),
            QStringLiteral("https://orvo.example/api/v1/%1")
                .arg(QString(varyingLength(generation, 3000), u'p')) },
        { QStringLiteral("timeout"), 30.5 + double(generation % 10) },
        { QStringLiteral("hideDone"), generation % 2 == 0 },
        { QStringLiteral("bookmarkedBacklogIDs"), bookmarks },
    };
}

// ---- image cache ----

[[nodiscard]] inline QString imageKey(int slot)
{
    const QByteArray name = QByteArray("crash loop image ").append(QByteArray::number(slot));
    return QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex());
}

// A real PNG whose colour names its generation and whose size changes with it.
[[nodiscard]] inline QByteArray imageBytes(qint64 generation)
{
    QImage image(int(8 + generation % 120), int(4 + generation % 90), QImage::Format_RGB32);
    image.fill(QColor::fromRgb(
        int(generation & 0xff), int((generation >> 8) & 0xff), int((generation >> 16) & 0xff)));
    // Noise that does not compress away, so files differ in size by kilobytes.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 3)
            image.setPixel(x, y, qRgb((x * 31 + y * 17 + int(generation)) & 0xff, (x * y) & 0xff, y & 0xff));
    }
    image.setPixel(
        0, 0, qRgb(int(generation & 0xff), int((generation >> 8) & 0xff), int((generation >> 16) & 0xff)));
    // The default resolution follows the display, which differs between processes.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

// The generation an image names, read from its first pixel.
[[nodiscard]] inline qint64 imageGeneration(const QImage &image)
{
    const QRgb pixel = image.pixel(0, 0);
    return qint64(qRed(pixel)) | (qint64(qGreen(pixel)) << 8) | (qint64(qBlue(pixel)) << 16);
}

} // namespace CrashLoop
