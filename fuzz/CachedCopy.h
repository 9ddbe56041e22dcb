#pragma once

#include "FuzzCheck.h"
#include "Records/Ticket.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

// What the ticket cache does with every ticket the service sent: write it with
// the field names and read it back. The copy must equal the original, and
// writing it again must give the same bytes (the cache compares nothing, but a
// payload that drifts on every write would).
inline void checkCachedCopy(const Ticket &ticket)
{
    const QByteArray payload = WireEncoder::encode(ticket);
    const Ticket copy = WireDecoder::decode<Ticket>(payload, KeyStyle::FieldNames);
    FUZZ_CHECK(copy == ticket);
    FUZZ_CHECK(WireEncoder::encode(copy) == payload);
}
