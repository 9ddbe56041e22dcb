#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property of the code under test. A violation prints what broke and aborts,
// so libFuzzer keeps the input as a crash; unlike assert() it is never compiled out.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #condition);          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace FuzzInput {

inline QByteArrayView bytes(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Input that is not UTF-8 still arrives: Qt replaces the bad sequences, as it
// does for every text that reaches the code from outside.
inline QString text(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

// The input cut at its first occurrence of separator into the part before and
// the part after; the whole input and nothing when it does not occur.
struct Split {
    QByteArrayView head;
    QByteArrayView tail;
};

inline Split split(QByteArrayView input, char separator)
{
    const qsizetype at = input.indexOf(separator);
    if (at < 0)
        return { input, {} };
    return { input.first(at), input.sliced(at + 1) };
}

} // namespace FuzzInput
