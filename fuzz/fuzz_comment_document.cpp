// The document the renderer page is given, built from every ticket of a board
// answer with that answer's members. It is one JSON object with its members in
// the fixed order, carrying the description, the visible comments newest first
// with their texts unchanged, the counts, the flags and the images with an
// address, so the page reads exactly what the ticket holds.
#include "Detail/CommentDocument.h"
#include "FuzzCheck.h"
#include "Wire/DecodingError.h"
#include "Wire/WireDecoder.h"

#include <QHash>
#include <algorithm>
#include <simdjson.h>
#include <string_view>

namespace {

using simdjson::dom::element;

QString text(element value)
{
    std::string_view utf8;
    FUZZ_CHECK(value.get_string().get(utf8) == simdjson::SUCCESS);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

qint64 integer(element value)
{
    int64_t number = 0;
    FUZZ_CHECK(value.get_int64().get(number) == simdjson::SUCCESS);
    return number;
}

bool flag(element value)
{
    bool b = false;
    FUZZ_CHECK(value.get_bool().get(b) == simdjson::SUCCESS);
    return b;
}

void checkDocument(
    const Ticket &ticket, const QList<Member> &members, bool loading, const std::optional<QString> &error)
{
    const QByteArray json = CommentDocument::ticketSource(ticket, members, loading, error).toUtf8();
    simdjson::dom::parser parser;
    element root;
    FUZZ_CHECK(parser.parse(json.constData(), std::size_t(json.size())).get(root) == simdjson::SUCCESS);
    simdjson::dom::object object;
    FUZZ_CHECK(root.get_object().get(object) == simdjson::SUCCESS);

    QList<std::string_view> keys;
    for (const auto member : object)
        keys.append(member.key);
    QList<std::string_view> expectedKeys { "source", "format", "comments", "total", "partial", "loading" };
    if (error)
        expectedKeys.append("error");
    expectedKeys.append("images");
    FUZZ_CHECK(keys == expectedKeys);

    FUZZ_CHECK(text(object["source"]) == ticket.description.value_or(QStringLiteral("No description.")));
    FUZZ_CHECK(text(object["format"]) == ticket.descriptionFormat.value_or(QStringLiteral("markdown")));
    FUZZ_CHECK(flag(object["loading"]) == loading);
    if (error)
        FUZZ_CHECK(text(object["error"]) == *error);
    FUZZ_CHECK(flag(object["partial"])
        == (ticket.commentsPagination && ticket.commentsPagination->nextCursor
            && !ticket.commentsPagination->nextCursor->isEmpty()));
    const qint64 total = integer(object["total"]);
    if (ticket.commentsPagination && ticket.commentsPagination->totalCount)
        FUZZ_CHECK(total == *ticket.commentsPagination->totalCount);
    else if (ticket.commentCount)
        FUZZ_CHECK(total == *ticket.commentCount);
    else
        FUZZ_CHECK(total == (ticket.comments ? ticket.comments->size() : 0));

    // The visible comments, newest first by their time text, then by id.
    QList<TicketComment> visible;
    for (const TicketComment &comment : ticket.comments.value_or(QList<TicketComment> {})) {
        if (!comment.deletedAt)
            visible.append(comment);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const TicketComment &a, const TicketComment &b) {
        const QString x = a.createdAt.value_or(QString());
        const QString y = b.createdAt.value_or(QString());
        return x != y ? x > y : a.id > b.id;
    });
    simdjson::dom::array comments;
    FUZZ_CHECK(object["comments"].get_array().get(comments) == simdjson::SUCCESS);
    FUZZ_CHECK(qsizetype(comments.size()) == visible.size());
    QHash<qint64, QString> names;
    for (const Member &member : members)
        names.insert(member.userId, member.userName);
    qsizetype i = 0;
    for (const element entry : comments) {
        const TicketComment &comment = visible.at(i++);
        FUZZ_CHECK(integer(entry["id"]) == comment.id);
        // Comments alike in time and id may come in either order: only their place is fixed.
        const auto alike = std::count_if(visible.cbegin(), visible.cend(), [&](const TicketComment &other) {
            return other.id == comment.id && other.createdAt == comment.createdAt;
        });
        if (alike > 1)
            continue;
        const QString format = text(entry["format"]);
        const QString source = text(entry["source"]);
        if (comment.bodyFormat == u"richtext") {
            FUZZ_CHECK(format == u"richtext");
            FUZZ_CHECK(source == comment.bodyHtml.value_or(comment.body.value_or(QString())));
        } else {
            FUZZ_CHECK(format == u"markdown");
            FUZZ_CHECK(source == comment.body.value_or(QString()));
        }
        QString author = QStringLiteral("Unknown author");
        if (comment.authorId)
            author = names.value(
                *comment.authorId, QStringLiteral("User #") + QString::number(*comment.authorId));
        // A long name is cut, whole characters and an ellipsis.
        if (author.size() > CommentDocument::maximumLabelLength) {
            qsizetype end = CommentDocument::maximumLabelLength - 1;
            if (author.at(end - 1).isHighSurrogate())
                --end;
            author = author.left(end) + u'…';
        }
        FUZZ_CHECK(text(entry["author"]) == author);
        FUZZ_CHECK(comment.createdAt || text(entry["date"]).isEmpty());
    }

    simdjson::dom::array images;
    FUZZ_CHECK(object["images"].get_array().get(images) == simdjson::SUCCESS);
    QList<TicketAttachment> shown;
    for (const TicketAttachment &attachment : ticket.imageAttachments()) {
        if (attachment.url)
            shown.append(attachment);
    }
    FUZZ_CHECK(qsizetype(images.size()) == shown.size());
    i = 0;
    for (const element image : images) {
        const TicketAttachment &attachment = shown.at(i++);
        FUZZ_CHECK(text(image["source"]) == *attachment.url);
        FUZZ_CHECK(text(image["title"]) == attachment.title());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BoardResponse board;
    try {
        board = WireDecoder::decode<BoardResponse>(FuzzInput::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    const QList<Member> &members = board.customData.selectedBacklog.members;
    for (const Ticket &ticket : std::as_const(board.data)) {
        // The flags and the error vary with the ticket, so the fuzzer reaches every form.
        const bool loading = ticket.id & 1;
        const std::optional<QString> error = ticket.id & 2 ? std::optional(ticket.title) : std::nullopt;
        checkDocument(ticket, members, loading, error);
    }
    return 0;
}
