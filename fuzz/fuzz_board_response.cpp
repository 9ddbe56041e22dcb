// The service's board answer (snake_case keys). Reading fails only with the
// JSON reader's DecodingError; an accepted answer reads the same again, keeps
// every field through the field-name form, each of its tickets survives the
// cache, and merging the page changes what the board holds as the merge rule says.
#include "Board/BoardMerge.h"
#include "CachedCopy.h"
#include "Wire/DecodingError.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    BoardResponse board;
    try {
        board = WireDecoder::decode<BoardResponse>(input);
    } catch (const DecodingError &) {
        return 0;
    }
    FUZZ_CHECK(WireDecoder::decode<BoardResponse>(input) == board);
    FUZZ_CHECK(WireDecoder::decode<BoardResponse>(WireEncoder::encode(board), KeyStyle::FieldNames) == board);
    for (const Ticket &ticket : std::as_const(board.data))
        checkCachedCopy(ticket);

    // A page whose tickets are all held adds nothing; into an empty board the
    // first ticket of each id survives, in page order.
    FUZZ_CHECK(BoardMerge::append(board.data, board.data) == board.data);
    const QList<Ticket> merged = BoardMerge::append(board.data, {});
    QSet<qint64> seen;
    qsizetype next = 0;
    for (const Ticket &ticket : std::as_const(board.data)) {
        if (seen.contains(ticket.id))
            continue;
        seen.insert(ticket.id);
        FUZZ_CHECK(next < merged.size() && merged.at(next) == ticket);
        ++next;
    }
    FUZZ_CHECK(next == merged.size());
    return 0;
}
