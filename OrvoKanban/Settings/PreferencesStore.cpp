#include "PreferencesStore.h"

#include "Files/FileError.h"
#include "Files/PrivateFiles.h"
#include "Wire/JsonWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <cstdint>
#include <simdjson.h>
#include <string_view>
#include <type_traits>

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

PreferencesStore::PreferencesStore(QString path) : m_path(std::move(path))
{
    read();
}

PreferencesStore &PreferencesStore::standard()
{
    static PreferencesStore store;
    return store;
}

void PreferencesStore::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;

    simdjson::dom::parser parser;
    simdjson::dom::object object;
    // Anything but a whole, valid object is treated as no file at all; the next
    // write replaces it.
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get_object().get(object)
        != simdjson::SUCCESS)
        return;

    using simdjson::dom::element_type;
    for (const simdjson::dom::key_value_pair field : object) {
        const simdjson::dom::element element = field.value;
        Value value;
        switch (element.type()) {
        case element_type::STRING:
            value = fromUtf8(element.get_string().value_unsafe());
            break;
        case element_type::INT64:
            value = qint64(element.get_int64().value_unsafe());
            break;
        case element_type::DOUBLE:
            value = element.get_double().value_unsafe();
            break;
        case element_type::BOOL:
            value = element.get_bool().value_unsafe();
            break;
        case element_type::ARRAY: {
            QList<qint64> numbers;
            bool allIntegers = true;
            const simdjson::dom::array items = element.get_array().value_unsafe();
            for (const simdjson::dom::element item : items) {
                if (item.type() != element_type::INT64) {
                    allIntegers = false;
                    break;
                }
                numbers.append(qint64(item.get_int64().value_unsafe()));
            }
            if (allIntegers)
                value = std::move(numbers);
            else
                value = Kept { QByteArray::fromStdString(simdjson::minify(element)) };
            break;
        }
        default:
            // Objects, null, and integers beyond qint64.
            value = Kept { QByteArray::fromStdString(simdjson::minify(element)) };
        }
        const QString key = fromUtf8(field.key);
        // A repeated key: the last one wins, as in most readers, at the first one's place.
        if (Entry *existing = find(key))
            existing->value = std::move(value);
        else
            m_entries.append({ key, std::move(value) });
    }
}

void PreferencesStore::write() const
{
    JsonWriter out;
    out.beginObject();
    for (const Entry &entry : m_entries) {
        out.key(QStringView(entry.key));
        std::visit(
            [&out](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, Kept>) {
                    out.raw(value.json);
                } else if constexpr (std::is_same_v<T, QList<qint64>>) {
                    out.beginArray();
                    for (const qint64 number : value)
                        out.value(number);
                    out.endArray();
                } else {
                    out.value(value);
                }
            },
            entry.value);
    }
    out.endObject();
    const QByteArray bytes = out.json() + '\n';

    try {
        PrivateFiles::makeFolder(QFileInfo(m_path).absolutePath());
        PrivateFiles::writeAtomically(m_path, bytes);
    } catch (const FileError &error) {
        // The value stays in memory; the next change tries the file again.
        qWarning("Could not save the preferences: %s", qUtf8Printable(error.message()));
    }
}

PreferencesStore::Entry *PreferencesStore::find(const QString &key)
{
    const auto found
        = std::find_if(m_entries.begin(), m_entries.end(), [&key](const Entry &e) { return e.key == key; });
    return found == m_entries.end() ? nullptr : &*found;
}

const PreferencesStore::Entry *PreferencesStore::find(const QString &key) const
{
    const auto found
        = std::find_if(m_entries.cbegin(), m_entries.cend(), [&key](const Entry &e) { return e.key == key; });
    return found == m_entries.cend() ? nullptr : &*found;
}

template<typename T> std::optional<T> PreferencesStore::get(const QString &key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return std::nullopt;
    if (const T *value = std::get_if<T>(&entry->value))
        return *value;
    return std::nullopt;
}

std::optional<QString> PreferencesStore::string(const QString &key) const
{
    return get<QString>(key);
}

std::optional<qint64> PreferencesStore::integer(const QString &key) const
{
    return get<qint64>(key);
}

std::optional<double> PreferencesStore::floating(const QString &key) const
{
    return get<double>(key);
}

std::optional<bool> PreferencesStore::boolean(const QString &key) const
{
    return get<bool>(key);
}

std::optional<QList<qint64>> PreferencesStore::integerArray(const QString &key) const
{
    return get<QList<qint64>>(key);
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    set(key, value);
}

void PreferencesStore::setInteger(const QString &key, qint64 value)
{
    set(key, value);
}

void PreferencesStore::setFloating(const QString &key, double value)
{
    set(key, value);
}

void PreferencesStore::setBoolean(const QString &key, bool value)
{
    set(key, value);
}

void PreferencesStore::setIntegerArray(const QString &key, const QList<qint64> &value)
{
    set(key, value);
}

void PreferencesStore::remove(const QString &key)
{
    const auto removed = m_entries.removeIf([&key](const Entry &entry) { return entry.key == key; });
    if (removed > 0)
        changed();
}

void PreferencesStore::set(const QString &key, Value value)
{
    if (Entry *existing = find(key)) {
        if (existing->value == value)
            return;
        existing->value = std::move(value);
    } else {
        m_entries.append({ key, std::move(value) });
    }
    changed();
}

void PreferencesStore::changed()
{
    if (m_holds > 0)
        m_pending = true;
    else
        write();
}

void PreferencesStore::releaseHold()
{
    if (--m_holds > 0 || !m_pending)
        return;
    m_pending = false;
    write();
}
