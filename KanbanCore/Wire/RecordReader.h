#pragma once

#include "JsonValues.h"
#include "RecordFields.h"
#include "WireDecoder.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <simdjson.h>
#include <string_view>
#include <utility>

// Strict reading of one record by its field table (RecordFields.h). Internal to
// the core, shared by the service's answers and the release feed; simdjson
// stays out of every public header.
namespace RecordReader {

using simdjson::dom::element;

// The key path is kept as a chain of stack frames and only turned into text when
// reading fails, so the happy path pays nothing for it.
struct PathNode {
    const PathNode *parent = nullptr;
    std::string_view key;
    qint64 index = -1; // an array element when key is empty

    [[nodiscard]] PathNode child(std::string_view name) const { return { this, name, -1 }; }
    [[nodiscard]] PathNode element(qint64 i) const { return { this, {}, i }; }
};

[[noreturn]] void fail(const PathNode *path, const QString &problem);
[[noreturn]] void wrongType(const PathNode *path, const char *expected, element value);
[[nodiscard]] bool hasInnerUnderscore(std::string_view key);

struct Key {
    std::string_view field;
    std::string_view wire;
};

// Length and the outer eight bytes, mixed: enough to spread the few short
// texts of one page over a small table.
inline std::uint64_t quickHash(std::string_view text)
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = std::min<std::size_t>(text.size(), 8);
    std::memcpy(&head, text.data(), n);
    std::memcpy(&tail, text.data() + text.size() - n, n);
    return ((head * 0x9E3779B97F4A7C15ull) ^ (tail + text.size())) * 0xC2B2AE3D27D4EB4Full >> 40;
}

inline bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Keys are short: word-wise comparison beats a call into memcmp.
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Index of the field that a raw key names, or -1 for keys to ignore. Objects of
// one kind usually list their keys in the same order, so the key after the
// previous match is tried first; that keeps key lookup to one comparison.
template<std::size_t N>
int fieldIndex(const std::array<Key, N> &keys, std::string_view raw, KeyStyle style, std::size_t hint)
{
    const bool snake = style == KeyStyle::SnakeCase;
    // The expected spelling first, starting at the hint and wrapping around.
    for (std::size_t n = 0, i = hint % N; n < N; ++n, i = i + 1 == N ? 0 : i + 1) {
        if (sameKey(raw, snake ? keys[i].wire : keys[i].field))
            return int(i);
    }
    if (!snake)
        return -1;
    // A field name sent as is converts to itself.
    for (std::size_t i = 0; i < N; ++i) {
        if (sameKey(raw, keys[i].field))
            return int(i);
    }
    if (!hasInnerUnderscore(raw))
        return -1;
    const QByteArray converted
        = WireDecoder::convertFromSnakeCase(QString::fromUtf8(raw.data(), qsizetype(raw.size()))).toUtf8();
    const std::string_view convertedView(converted.constData(), std::size_t(converted.size()));
    for (std::size_t i = 0; i < N; ++i) {
        if (sameKey(convertedView, keys[i].field))
            return int(i);
    }
    return -1;
}

// The key spellings and the required fields (a bit per index) of a record's table.
template<typename Record> constexpr auto keysOf()
{
    std::array<Key, RecordFields::fieldCount<Record>> keys {};
    std::size_t i = 0;
    RecordFields::forEachField<Record>([&](const auto &f) { keys[i++] = Key { f.name, f.wire }; });
    return keys;
}

template<typename Record> constexpr std::uint32_t requiredOf()
{
    std::uint32_t required = 0;
    std::size_t i = 0;
    RecordFields::forEachField<Record>([&](const auto &f) {
        using Value = typename std::remove_cvref_t<decltype(f)>::Value;
        // A field that may be absent must be able to hold "absent", and the
        // other way round.
        if (f.required == RecordFields::isOptional<Value>)
            throw "a required field is a std::optional, or an optional one is not";
        if (f.required)
            required |= 1u << i;
        ++i;
    });
    return required;
}

class Reader {
public:
    explicit Reader(KeyStyle style) : m_style(style) { }

    // The record held by the object `value`, by its field table: unknown keys
    // are ignored, a null leaves an optional field empty, and a required field
    // that is absent or null fails.
    template<typename Record> Record record(element value, const PathNode *path) const
    {
        Record result;
        readInto(result, value, path);
        return result;
    }

private:
    // Fills a freshly made record in place, which spares a list of records a
    // move of each.
    template<typename Record> void readInto(Record &result, element value, const PathNode *path) const
    {
        static constexpr std::array keys = keysOf<Record>();
        static constexpr std::uint32_t required = requiredOf<Record>();
        fields(value, path, keys, required, [&](int index, element v, const PathNode *p, bool present) {
            readField(result, index, v, p, present, std::make_index_sequence<keys.size()>());
        });
    }

    // Calls read(index, value, path) for every key that names a field and checks
    // afterwards that every field in `required` (a bit per index) held a value.
    template<std::size_t N, typename ReadField>
    void fields(element value, const PathNode *path, const std::array<Key, N> &keys, std::uint32_t required,
        ReadField read) const
    {
        static_assert(N <= 32);
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "an object"), value);
        std::uint32_t present = 0;
        std::size_t hint = 0;
        for (auto field : object) {
            const int index = fieldIndex(keys, field.key, m_style, hint);
            if (index < 0)
                continue;
            hint = std::size_t(index) + 1;
            const PathNode child = path->child(field.key);
            if (field.value.is_null()) {
                if (required & (1u << index))
                    fail(&child,
                        QCoreApplication::translate("DecodingError", "a value is required, found null"));
                present &= ~(1u << index);
                read(index, field.value, &child, false);
            } else {
                present |= 1u << index;
                read(index, field.value, &child, true);
            }
        }
        if ((present & required) != required) {
            for (std::size_t i = 0; i < N; ++i) {
                if ((required & (1u << i)) && !(present & (1u << i))) {
                    const std::string_view name
                        = m_style == KeyStyle::SnakeCase ? keys[i].wire : keys[i].field;
                    const PathNode child = path->child(name);
                    fail(&child, QCoreApplication::translate("DecodingError", "the required key is missing"));
                }
            }
        }
    }

    // The field at `index`, chosen among the table's fields at compile time.
    template<typename Record, std::size_t... I>
    void readField(Record &result, int index, element value, const PathNode *path, bool present,
        std::index_sequence<I...>) const
    {
        (void)((index == int(I) && (readMember<I>(result, value, path, present), true)) || ...);
    }

    template<std::size_t I, typename Record>
    void readMember(Record &result, element value, const PathNode *path, bool present) const
    {
        static constexpr auto field = std::get<I>(RecordFields::Table<Record>::fields);
        using Field = std::remove_cvref_t<decltype(field)>;
        using Value = typename Field::Value;
        auto &out = result.*field.member;
        if constexpr (RecordFields::isOptional<Value>) {
            if (present)
                out = read<typename Value::value_type>(typename Field::As {}, value, path);
            else
                out.reset();
        } else {
            out = read<Value>(typename Field::As {}, value, path);
        }
    }

    template<typename T> T read(RecordFields::As::Integer, element value, const PathNode *path) const
    {
        const JsonValues::WholeNumber number = JsonValues::wholeNumber(value);
        if (!number.problem.isEmpty())
            fail(path, number.problem);
        return number.value;
    }

    template<typename T> T read(RecordFields::As::Text, element value, const PathNode *path) const
    {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "a string"), value);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    // Equal texts share one QString, which saves an allocation per field while
    // reading and memory while the board is held.
    template<typename T> T read(RecordFields::As::SharedText, element value, const PathNode *path) const
    {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "a string"), value);
        if (text.size() > 48)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        // A direct-mapped table: a collision only costs a fresh string.
        SharedText &slot = m_shared[quickHash(text) % m_shared.size()];
        if (!slot.filled || !sameKey(slot.utf8, text)) {
            slot.utf8 = text;
            slot.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
            slot.filled = true;
        }
        return slot.text;
    }

    template<typename T> T read(RecordFields::As::Boolean, element value, const PathNode *path) const
    {
        bool flag = false;
        if (value.get_bool().get(flag) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "a Boolean"), value);
        return flag;
    }

    template<typename T> T read(RecordFields::As::Record, element value, const PathNode *path) const
    {
        return record<T>(value, path);
    }

    template<typename T> T read(RecordFields::As::RecordList, element value, const PathNode *path) const
    {
        simdjson::dom::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "an array"), value);
        T result;
        result.reserve(qsizetype(array.size()));
        qint64 index = 0;
        for (element item : array) {
            const PathNode child = path->element(index++);
            readInto(result.emplace_back(), item, &child);
        }
        return result;
    }

    // Map keys are data (status keys) and are kept exactly as sent.
    template<typename T> T read(RecordFields::As::RecordMap, element value, const PathNode *path) const
    {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            wrongType(path, QT_TRANSLATE_NOOP("DecodingError", "an object"), value);
        T result;
        for (auto field : object) {
            const PathNode child = path->child(field.key);
            result.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                record<typename T::mapped_type>(field.value, &child));
        }
        return result;
    }

    KeyStyle m_style;
    struct SharedText {
        std::string_view utf8; // points into the parser's buffer, which outlives the reader
        QString text;
        bool filled = false;
    };
    mutable std::array<SharedText, 256> m_shared;
};

// This thread's parser for the reading of one text. The parser keeps its
// buffers between texts, which is most of what makes reading cheap; those of a
// text above keptBufferSize (a board of thousands of tickets) are given back
// when the lease ends rather than held for the rest of the run.
class ParserLease {
public:
    explicit ParserLease(qsizetype textSize);
    ~ParserLease();
    ParserLease(const ParserLease &) = delete;
    ParserLease &operator=(const ParserLease &) = delete;

    [[nodiscard]] simdjson::dom::parser &parser() const;

    // The buffers come to several times the size of the text they read (a copy
    // of it, the strings, a tape entry per value).
    static constexpr qsizetype keptBufferSize = qsizetype(1024) * 1024;

private:
    bool m_large;
};

// One record from a whole JSON text; throws DecodingError naming the key path.
template<typename Record> Record decode(QByteArrayView json, KeyStyle style)
{
    const ParserLease lease(json.size());
    const element root = JsonValues::parse(lease.parser(), json);
    const PathNode top;
    return Reader(style).record<Record>(root, &top);
}

} // namespace RecordReader
