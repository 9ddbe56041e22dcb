// A ticket as the cache stores it (field-name keys, no key conversion), read
// from a payload that may have been damaged on disk. Reading fails only with
// DecodingError; what it accepts is written back to the same record and the
// same bytes, so a copy never drifts between a read and the next write.
#include "CachedCopy.h"
#include "Wire/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    Ticket ticket;
    try {
        ticket = WireDecoder::decode<Ticket>(input, KeyStyle::FieldNames);
    } catch (const DecodingError &) {
        return 0;
    }
    FUZZ_CHECK(WireDecoder::decode<Ticket>(input, KeyStyle::FieldNames) == ticket);
    checkCachedCopy(ticket);
    return 0;
}
