// The service's comment page (snake_case keys), merged into a ticket that
// already holds comments, as the detail does with "Load more". Reading fails
// only with DecodingError. The merged ticket holds the held comments, then the
// page's new ones once each, the page's pagination and every other field as it
// was; merging the same page again changes nothing; the result survives the cache.
#include "Board/CommentMerge.h"
#include "CachedCopy.h"
#include "Wire/DecodingError.h"

#include <QSet>

namespace {

Ticket heldTicket()
{
    // Ids 1 to 3 are the ones the seed pages use, so the fuzzer meets held ones.
    static const QByteArray held = R"({"id":7,"backlogId":3,"title":"Held","status":"todo","issueKey":"ORV-7",
        "priority":"high","commentCount":5,"comments":[{"id":1,"body":"first"},{"id":3,"body":"third",
        "deletedAt":"2024-03-02T10:00:00Z"}],"commentsPagination":{"perPage":2,"totalCount":5,
        "nextCursor":"c2"}})";
    return WireDecoder::decode<Ticket>(held, KeyStyle::FieldNames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    CommentPage page;
    try {
        page = WireDecoder::decode<CommentPage>(input);
    } catch (const DecodingError &) {
        return 0;
    }
    const CommentPage again = WireDecoder::decode<CommentPage>(input);
    FUZZ_CHECK(again.data == page.data && again.meta.pagination == page.meta.pagination);

    static const Ticket held = heldTicket();
    const Ticket merged = CommentMerge::append(page, held);
    FUZZ_CHECK(merged.comments.has_value());
    FUZZ_CHECK(merged.commentsPagination == page.meta.pagination);

    QList<TicketComment> expected = *held.comments;
    QSet<qint64> seen;
    for (const TicketComment &comment : std::as_const(expected))
        seen.insert(comment.id);
    for (const TicketComment &comment : std::as_const(page.data)) {
        if (!seen.contains(comment.id)) {
            seen.insert(comment.id);
            expected.append(comment);
        }
    }
    FUZZ_CHECK(*merged.comments == expected);

    Ticket rest = merged;
    rest.comments = held.comments;
    rest.commentsPagination = held.commentsPagination;
    FUZZ_CHECK(rest == held);

    FUZZ_CHECK(CommentMerge::append(page, merged) == merged);
    checkCachedCopy(merged);
    return 0;
}
