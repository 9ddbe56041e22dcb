// The service's single-ticket answer (snake_case keys). Reading fails only with
// DecodingError; an accepted ticket reads the same again, and survives the
// field-name form and the cache.
#include "CachedCopy.h"
#include "Wire/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    TicketResponse response;
    try {
        response = WireDecoder::decode<TicketResponse>(input);
    } catch (const DecodingError &) {
        return 0;
    }
    FUZZ_CHECK(WireDecoder::decode<TicketResponse>(input) == response);
    FUZZ_CHECK(
        WireDecoder::decode<TicketResponse>(WireEncoder::encode(response), KeyStyle::FieldNames) == response);
    checkCachedCopy(response.data);
    return 0;
}
