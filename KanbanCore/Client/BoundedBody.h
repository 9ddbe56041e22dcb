#pragma once

#include <QByteArray>
#include <QIODevice>
#include <memory>

// The body of one answer as it arrives, held up to a bound: as sent, or
// inflated when it comes gzip or deflate encoded. The bound counts the bytes
// held, so a compressed body is inflated only as far as the bound and a bomb
// costs no more than an answer of the bound's size, in memory and in time.
//
// A body past the bound, in an encoding it does not read or with a broken
// compressed stream is refused: it is dropped and nothing more is taken.
class BoundedBody {
public:
    // What a request asks for (Accept-Encoding), so that the service sends
    // nothing else. Asking ourselves also keeps Qt from inflating the body
    // before we see it: Qt 6.4 inflates what arrives ahead of any read, in
    // full, to count it.
    static constexpr char acceptedEncodings[] = "gzip, deflate";

    explicit BoundedBody(qint64 maximumBytes);
    ~BoundedBody();
    BoundedBody(const BoundedBody &) = delete;
    BoundedBody &operator=(const BoundedBody &) = delete;

    // The answer's Content-Encoding, as sent (empty when there is none). It
    // may change until the first byte is taken (a redirect's headers come
    // first); a change after that refuses the body.
    void setEncoding(const QByteArray &contentEncoding);

    // Takes what the device holds now. False once the body is refused.
    bool take(QIODevice &device);

    // The transfer is over: a compressed body must have ended its stream.
    // False when the body is refused.
    bool finish();

    // Drops the body and takes nothing more (its announced length is too long).
    void refuse();

    [[nodiscard]] bool isRefused() const { return m_refused; }
    // The body taken so far; empty once refused.
    [[nodiscard]] QByteArray takeBytes() { return std::move(m_bytes); }

private:
    struct Inflater;
    enum class Encoding { Identity, Compressed, Unreadable };

    bool takeAsSent(QIODevice &device);
    bool inflate(const char *input, qint64 size);
    // Room for the next step: up to one byte past the bound, so that a body
    // longer than the bound shows as one.
    [[nodiscard]] qsizetype nextStep() const;

    qint64 m_maximumBytes;
    Encoding m_encoding = Encoding::Identity;
    QByteArray m_contentEncoding;
    bool m_started = false; // a byte was taken from the device
    bool m_refused = false;
    QByteArray m_bytes;
    std::unique_ptr<Inflater> m_inflater;
};
