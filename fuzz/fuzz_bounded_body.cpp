// An answer's body taken as it arrives, in pieces, under a bound: as sent, or
// inflated. The first bytes choose the Content-Encoding, the bound and how the
// body is cut into pieces; with "packed" the rest is compressed here first, so
// that valid streams of any content are tried, otherwise the rest is the
// stream itself. Never more than the bound is held, a refused body is empty,
// the pieces do not change the outcome, and a body as sent or packed here
// comes back as it was exactly when it fits the bound.
#include "Client/BoundedBody.h"
#include "FuzzCheck.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace {

// What a reply is to the body: bytes that arrive over time.
class Arrivals : public QIODevice {
public:
    Arrivals() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void arrive(QByteArrayView bytes) { m_pending.append(bytes); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return m_pending.size() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = std::min(maxSize, qint64(m_pending.size()));
        std::memcpy(data, m_pending.constData(), size_t(size));
        m_pending.remove(0, qsizetype(size));
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending;
};

// The outcome: the body, or none when it was refused.
std::optional<QByteArray> taken(
    const QByteArray &encoding, qint64 bound, QByteArrayView stream, qsizetype piece)
{
    BoundedBody body(bound);
    Arrivals reply;
    body.setEncoding(encoding);
    bool going = true;
    for (qsizetype at = 0; going && at < stream.size(); at += piece) {
        reply.arrive(stream.sliced(at, std::min(piece, stream.size() - at)));
        going = body.take(reply);
        // The bound holds after every piece, not only at the end.
        FUZZ_CHECK(body.isRefused() != going);
    }
    if (going)
        going = body.take(reply) && body.finish();
    const QByteArray bytes = body.takeBytes();
    FUZZ_CHECK(bytes.size() <= std::max(bound, qint64(0)));
    if (!going) {
        FUZZ_CHECK(bytes.isEmpty());
        return std::nullopt;
    }
    return bytes;
}

QByteArray packed(QByteArrayView plain, int windowBits)
{
    z_stream stream {};
    FUZZ_CHECK(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    if (input.size() < 3)
        return 0;
    // First byte: the encoding (low bits) and whether the rest is packed here.
    static const QByteArray encodings[]
        = { "", "gzip", "deflate", "identity", "GZip ", "br", "gzip, gzip", "x-gzip" };
    const auto choice = uchar(input.at(0));
    const QByteArray &encoding = encodings[choice % 8];
    const bool packHere = (choice & 0x80) != 0;
    // Second: the bound, third: the size of the pieces.
    const qint64 bound = qint64(uchar(input.at(1))) * 16 - 16;
    const qsizetype piece = qsizetype(uchar(input.at(2))) + 1;
    const QByteArrayView rest = input.sliced(3);

    const bool asSent = encoding.isEmpty() || encoding == "identity";
    const bool compressed
        = encoding == "gzip" || encoding == "deflate" || encoding == "GZip " || encoding == "x-gzip";
    QByteArray stream = rest.toByteArray();
    if (packHere && compressed)
        stream = packed(rest, encoding == "deflate" ? MAX_WBITS : MAX_WBITS + 16);

    const std::optional<QByteArray> result = taken(encoding, bound, stream, piece);
    // The pieces change nothing: all at once gives the same.
    FUZZ_CHECK(taken(encoding, bound, stream, std::max(stream.size(), qsizetype(1))) == result);

    if (asSent || (packHere && compressed)) {
        const bool fits = rest.size() <= bound;
        FUZZ_CHECK(result.has_value() == fits);
        if (fits)
            FUZZ_CHECK(*result == rest);
    } else if (!compressed) {
        // Encodings never asked for: only an empty body passes, as nothing.
        FUZZ_CHECK(result.has_value() == stream.isEmpty());
    }
    return 0;
}
