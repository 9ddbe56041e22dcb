#include "WireEncoder.h"

#include "JsonWriter.h"
#include "RecordFields.h"

namespace {

namespace As = RecordFields::As;

template<typename Record> void write(JsonWriter &out, const Record &record);

// Integers, texts and Booleans: JsonWriter has a value() for each.
template<typename T, typename Scalar> void writeValue(JsonWriter &out, const T &value, Scalar)
{
    out.value(value);
}

template<typename T> void writeValue(JsonWriter &out, const T &value, As::Record)
{
    write(out, value);
}

template<typename T> void writeValue(JsonWriter &out, const T &items, As::RecordList)
{
    out.beginArray();
    for (const auto &item : items)
        write(out, item);
    out.endArray();
}

template<typename T> void writeValue(JsonWriter &out, const T &map, As::RecordMap)
{
    out.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.key(it.key());
        write(out, it.value());
    }
    out.endObject();
}

// Every field by its table, in the table's order; absent optionals are left out.
template<typename Record> void write(JsonWriter &out, const Record &record)
{
    out.beginObject();
    RecordFields::forEachField<Record>([&](const auto &field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        const auto &value = record.*field.member;
        if constexpr (RecordFields::isOptional<typename Field::Value>) {
            if (!value)
                return;
            out.key(field.name);
            writeValue(out, *value, typename Field::As {});
        } else {
            out.key(field.name);
            writeValue(out, value, typename Field::As {});
        }
    });
    out.endObject();
}

template<typename Record> QByteArray encoded(const Record &record)
{
    JsonWriter out;
    write(out, record);
    return out.json();
}

} // namespace

namespace WireEncoder {

QByteArray encode(const Ticket &ticket)
{
    return encoded(ticket);
}

QByteArray encode(const TicketResponse &response)
{
    return encoded(response);
}

QByteArray encode(const BoardResponse &response)
{
    return encoded(response);
}

QByteArray encode(const BacklogSummary &summary)
{
    return encoded(summary);
}

} // namespace WireEncoder
