/*
 * Moves the bytes of one answer from a device into a growing buffer, copied or run through zlib,
 * and compares the buffer with the bound after each step. The encoding picks the route and has to
 * be settled before the first byte; after that, bytes may be taken in as many rounds as they
 * arrive in, with one closing check at the end. Refusal is final: it drops the buffer and the zlib
 * state, and later takes and the closing check answer false.
 */
#include "BoundedBody.h"

#include <algorithm>
#include <zlib.h>

namespace {

// The most taken from the device or inflated in one go: what a bomb inflates
// past the bound is one step at most.
constexpr qint64 step = qint64(256) * 1024;
constexpr qsizetype inputStep = qsizetype(64) * 1024;

} // namespace

struct BoundedBody::Inflater {
    z_stream stream {};
    bool ready = false;
    bool ended = false; // the compressed stream is complete
    QByteArray input { inputStep, Qt::Uninitialized };

    // A zlib or a gzip header, whichever comes: servers send either as "deflate".
    Inflater() : ready(inflateInit2(&stream, MAX_WBITS + 32) == Z_OK) { }
    ~Inflater()
    {
        // inflateEnd may run only on a stream that inflateInit2 has set up.
        if (ready)
            inflateEnd(&stream);
    }
    // The stream points to state that zlib allocated, so a copy would free the same state twice.
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
};

BoundedBody::BoundedBody(qint64 maximumBytes) : m_maximumBytes(maximumBytes) { }

BoundedBody::~BoundedBody() = default;

void BoundedBody::setEncoding(const QByteArray &contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toLower();
    // NetworkReplies::fetch passes the header again once the transfer is over, so the same name
    // has to go through after the start.
    if (m_started) {
        if (name != m_contentEncoding)
            refuse();
        return;
    }
    m_contentEncoding = name;
    if (name.isEmpty() || name == "identity")
        m_encoding = Encoding::Identity;
    else if (name == "gzip" || name == "x-gzip" || name == "deflate")
        m_encoding = Encoding::Compressed;
    else
        m_encoding = Encoding::Unreadable; // not asked for, or more than one
}

bool BoundedBody::take(QIODevice &device)
{
    if (m_refused)
        return false;
    switch (m_encoding) {
    case Encoding::Identity:
        return takeAsSent(device);
    case Encoding::Unreadable: {
        // Harmless while there is no body at all.
        char first = 0;
        if (device.read(&first, 1) <= 0)
            return true;
        m_started = true;
        refuse();
        return false;
    }
    case Encoding::Compressed:
        break;
    }
    // Made on first need, so a body sent as is never pays for the input buffer.
    if (!m_inflater)
        m_inflater = std::make_unique<Inflater>();
    if (!m_inflater->ready) {
        refuse();
        return false;
    }
    while (true) {
        const qint64 got = device.read(m_inflater->input.data(), m_inflater->input.size());
        // Zero and an error both mean nothing more for now; whether the stream is complete is for
        // finish() to judge.
        if (got <= 0)
            return true;
        m_started = true;
        if (!inflate(m_inflater->input.constData(), got))
            return false;
    }
}

bool BoundedBody::finish()
{
    if (m_refused)
        return false;
    // A compressed answer without a single byte passes, as a redirect or an empty answer may name
    // an encoding and carry no body.
    if (m_encoding == Encoding::Compressed && m_started && !(m_inflater && m_inflater->ended)) {
        refuse(); // the stream was cut short
        return false;
    }
    return true;
}

// Frees the inflater, so inflate(), which holds a reference into it, has to return right after
// calling this.
void BoundedBody::refuse()
{
    m_refused = true;
    m_bytes.clear();
    m_inflater.reset();
}

bool BoundedBody::takeAsSent(QIODevice &device)
{
    while (true) {
        const qsizetype room = nextStep();
        const qsizetype held = m_bytes.size();
        m_bytes.resize(held + room);
        const qint64 got = device.read(m_bytes.data() + held, room);
        // A failed read returns -1, which counts as 0 here, so the buffer shrinks back to what it
        // held.
        m_bytes.resize(held + qsizetype(std::max(got, qint64(0))));
        if (got > 0)
            m_started = true;
        // With a bound of 10 and 10 bytes held, the next room is 1: a read of nothing accepts the
        // body, an 11th byte refuses it.
        if (m_bytes.size() > m_maximumBytes) {
            refuse();
            return false;
        }
        if (got <= 0)
            return true;
    }
}

bool BoundedBody::inflate(const char *input, qint64 size)
{
    z_stream &stream = m_inflater->stream;
    // zlib only reads through next_in, so casting the const away changes nothing in the input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
    stream.avail_in = uInt(size);
    while (true) {
        if (m_inflater->ended) {
            if (stream.avail_in == 0)
                return true;
            // Another gzip member after the first, as joined files have them.
            if (inflateReset(&stream) != Z_OK) {
                refuse();
                return false;
            }
            m_inflater->ended = false;
        }
        const qsizetype room = nextStep();
        const qsizetype held = m_bytes.size();
        m_bytes.resize(held + room);
        stream.next_out = reinterpret_cast<Bytef *>(m_bytes.data() + held);
        stream.avail_out = uInt(room);
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        // avail_out is what zlib left unused, so only bytes really written stay in the buffer.
        m_bytes.resize(held + room - qsizetype(stream.avail_out));
        if (result == Z_STREAM_END) {
            m_inflater->ended = true;
        } else if (result == Z_BUF_ERROR) {
            return true; // all input used, nothing held back: the rest is still to come
        } else if (result != Z_OK) {
            refuse();
            return false;
        }
        if (m_bytes.size() > m_maximumBytes) {
            refuse();
            return false;
        }
        // A full output buffer may mean zlib still holds output back, so the loop runs again even
        // when the input is used up.
        if (!m_inflater->ended && stream.avail_in == 0 && stream.avail_out != 0)
            return true;
    }
}

qsizetype BoundedBody::nextStep() const
{
    const qint64 left = m_maximumBytes - qint64(m_bytes.size());
    // With a bound of 1000 and 400 held, this gives 601. Adding the one after the clamp keeps a
    // huge bound from overflowing, and a bound already passed still gives 1.
    return qsizetype(std::clamp(left, qint64(0), step - 1) + 1);
}
