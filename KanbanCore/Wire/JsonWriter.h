#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>
#include <vector>

// Compact JSON output with control over the details that a digest or a
// type-preserving file depends on: integers stay integers, floating-point
// numbers always show a fraction or exponent, non-ASCII is written as raw UTF-8.
class JsonWriter {
public:
    enum class Slashes { Plain, Escaped };

    explicit JsonWriter(Slashes slashes = Slashes::Plain) : m_slashes(slashes) { }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void key(std::string_view name);
    void key(QStringView name);

    void value(qint64 number);
    void value(double number);
    void value(bool flag);
    void value(const QString &text);
    void null();
    // A JSON text kept from elsewhere, written unchanged.
    void raw(QByteArrayView json);

    template<typename T> void field(std::string_view name, const T &v)
    {
        key(name);
        value(v);
    }

    [[nodiscard]] const QByteArray &json() const { return m_out; }

private:
    void open(char bracket);
    void close(char bracket);
    void separate();
    void string(QByteArrayView utf8);

    QByteArray m_out;
    std::vector<bool> m_empty; // per open container: nothing written into it yet
    bool m_afterKey = false;
    Slashes m_slashes;
};
