/*
 * Builds JSON text by appending to one byte array. Keys, values and opening brackets all go
 * through separate() first, which decides on the comma from two pieces of state: a stack with one
 * flag per open container, and a flag set right after a key. The caller has to pair each begin
 * with its end and follow each key with exactly one value.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>

void JsonWriter::open(char bracket)
{
    // Comes before the push, because the comma belongs to the enclosing container and not to the
    // new one.
    separate();
    m_out.append(bracket);
    m_empty.push_back(true);
}

void JsonWriter::close(char bracket)
{
    m_out.append(bracket);
    // Needs a matching open(): popping an empty vector is undefined.
    m_empty.pop_back();
}

void JsonWriter::separate()
{
    // A value after its key takes no comma. In {"a":1,"b":2} the key a clears the container's
    // empty flag, 1 only clears m_afterKey, and the key b then writes the comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.empty()) {
        if (!m_empty.back())
            m_out.append(',');
        m_empty.back() = false;
    }
}

void JsonWriter::key(std::string_view name)
{
    separate();
    string(QByteArrayView(name.data(), qsizetype(name.size())));
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::key(QStringView name)
{
    separate();
    string(name.toUtf8());
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::value(qint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
}

void JsonWriter::value(double number)
{
    separate();
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(number)) {
        m_out.append("null");
        return;
    }
    // The shortest text that reads back as the same double takes at most 24 characters, so
    // to_chars cannot run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    m_out.append(text.data(), qsizetype(text.size()));
    // Keeps 30.0 a floating-point number when read back.
    if (text.find_first_of(".eE") == std::string_view::npos)
        m_out.append(".0");
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
}

void JsonWriter::value(const QString &text)
{
    separate();
    string(text.toUtf8());
}

void JsonWriter::null()
{
    separate();
    m_out.append("null");
}

void JsonWriter::raw(QByteArrayView json)
{
    separate();
    m_out.append(json);
}

void JsonWriter::string(QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out.reserve(m_out.size() + utf8.size() + 2);
    m_out.append('"');
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '/':
            m_out.append(m_slashes == Slashes::Escaped ? "\\/" : "/");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        default:
            if (byte < 0x20) {
                const char escape[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xf] };
                m_out.append(escape, sizeof escape);
            } else {
                m_out.append(c);
            }
        }
    }
    m_out.append('"');
}
