#include "PreferencesStore.h"

#include "Files/FileError.h"
#include "Files/PrivateFiles.h"
#include "Wire/JsonWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <simdjson.h>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// U+FFFF, a noncharacter no preference holds: stands in for each byte that is
// not part of a valid UTF-8 sequence, so that the rest of the file still parses.
constexpr QChar invalidMark(0xFFFF);
constexpr char invalidMarkUtf8[] = "\xEF\xBF\xBF";

// The length of the valid UTF-8 sequence at `at`, or 0.
qsizetype utf8SequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes.at(i)) : uchar(0); };
    const uchar lead = byte(at);
    const auto continuation = [&](qsizetype i) { return (byte(i) & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar second = byte(at + 1);
        const bool allowed = (lead == 0xE0 && second >= 0xA0) || (lead == 0xED && second < 0xA0)
            || (lead != 0xE0 && lead != 0xED);
        return allowed && continuation(at + 1) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar second = byte(at + 1);
        const bool allowed = (lead == 0xF0 && second >= 0x90) || (lead == 0xF4 && second < 0x90)
            || (lead != 0xF0 && lead != 0xF4);
        return allowed && continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

QByteArray markedInvalidUtf8(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            out.append(invalidMarkUtf8);
            ++at;
        } else {
            out.append(bytes.constData() + at, length);
            at += length;
        }
    }
    return out;
}

// A whole number in qint64's range: 4.0 and 2e1 are, 2.5 and 1e19 are not.
std::optional<qint64> wholeNumber(double value)
{
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!(value >= -limit && value < limit) || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

// The number a kept value holds: an integer beyond qint64, which simdjson
// reads as unsigned.
std::optional<double> keptNumber(const QByteArray &json)
{
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.parse(json.constData(), std::size_t(json.size())).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    double number = 0;
    if (element.type() == simdjson::dom::element_type::UINT64
        && element.get_double().get(number) == simdjson::SUCCESS)
        return number;
    return std::nullopt;
}

// The integers of a kept array whose every item is a whole number in range.
std::optional<QList<qint64>> keptIntegers(const QByteArray &json)
{
    simdjson::dom::parser parser;
    simdjson::dom::array items;
    if (parser.parse(json.constData(), std::size_t(json.size())).get_array().get(items) != simdjson::SUCCESS)
        return std::nullopt;
    QList<qint64> numbers;
    for (const simdjson::dom::element item : items) {
        std::optional<qint64> whole;
        if (item.type() == simdjson::dom::element_type::INT64)
            whole = qint64(item.get_int64().value_unsafe());
        else if (item.type() == simdjson::dom::element_type::DOUBLE)
            whole = wholeNumber(item.get_double().value_unsafe());
        if (!whole)
            return std::nullopt;
        numbers.append(*whole);
    }
    return numbers;
}

} // namespace

PreferencesStore::PreferencesStore(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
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
    // A link to a file of the user's is read through; any other link, or a
    // pipe, is refused like a damaged file: a pipe would hold the application
    // before its window.
    std::optional<QByteArray> stored;
    try {
        stored = PrivateFiles::readRegular(PrivateFiles::linkedOwnFile(m_path).value_or(m_path));
    } catch (const FileError &) {
        // A folder in its place is nothing to move aside: writes fail instead.
        struct stat info { };
        m_unreadable = ::lstat(QFile::encodeName(m_path).constData(), &info) != 0 || !S_ISDIR(info.st_mode);
        return;
    }
    if (!stored)
        return;
    // Bytes that are not UTF-8 spoil only the key or value they stand in.
    const bool damaged = !simdjson::validate_utf8(stored->constData(), std::size_t(stored->size()));
    const QByteArray bytes = damaged ? markedInvalidUtf8(*stored) : *stored;

    simdjson::dom::parser parser;
    simdjson::dom::object object;
    // Anything but a whole object is unreadable: it is moved aside before the
    // next write replaces it.
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get_object().get(object)
        != simdjson::SUCCESS) {
        m_unreadable = true;
        return;
    }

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
        if (damaged && (key.contains(invalidMark) || holdsMark(value)))
            continue;
        // A repeated key: the last one wins, as in most readers, at the first one's place.
        if (Entry *existing = find(key))
            existing->value = std::move(value);
        else
            m_entries.append({ key, std::move(value) });
    }
}

bool PreferencesStore::holdsMark(const Value &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return text->contains(invalidMark);
    if (const Kept *kept = std::get_if<Kept>(&value))
        return kept->json.contains(invalidMarkUtf8);
    return false;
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
        // Through a link to a file of the user's, the file it leads to is
        // replaced, beside itself, and the link stays; any other link is
        // replaced like a damaged file.
        const std::optional<QString> linked = PrivateFiles::linkedOwnFile(m_path);
        const QString file = linked.value_or(m_path);
        if (m_unreadable) {
            // Nothing of it could be read: kept beside, not overwritten.
            const QString aside = file + QStringLiteral(".unreadable");
            if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0
                && errno != ENOENT)
                throw FileError(QCoreApplication::translate("FileError", "Could not move “%1” aside: %2")
                                    .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
            m_unreadable = false;
            qWarning("The preferences could not be read; the file was moved to %s and a new one written.",
                qUtf8Printable(aside));
        }
        // The folder a link leads to is the user's: only this file's own
        // abandoned temporaries are swept there.
        PrivateFiles::writeAtomically(
            file, bytes, linked ? PrivateFiles::Sweep::ThisFile : PrivateFiles::Sweep::Folder);
    } catch (const FileError &error) {
        // The value stays in memory; the next change tries the file again.
        qWarning("Could not save the preferences: %s", qUtf8Printable(error.errorDescription()));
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
    if (const std::optional<double> number = get<double>(key))
        return wholeNumber(*number);
    return get<qint64>(key);
}

std::optional<double> PreferencesStore::floating(const QString &key) const
{
    if (const std::optional<qint64> number = get<qint64>(key))
        return double(*number);
    if (const std::optional<Kept> kept = get<Kept>(key))
        return keptNumber(kept->json);
    return get<double>(key);
}

std::optional<bool> PreferencesStore::boolean(const QString &key) const
{
    return get<bool>(key);
}

std::optional<QList<qint64>> PreferencesStore::integerArray(const QString &key) const
{
    if (const std::optional<Kept> kept = get<Kept>(key))
        return keptIntegers(kept->json);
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
        changedKey(key);
}

QJsonValue PreferencesStore::json(const QString &key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return QJsonValue(QJsonValue::Undefined);
    return std::visit(
        [](const auto &value) -> QJsonValue {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Kept>) {
                // Wrapped, so that a bare null or number parses too.
                const QJsonDocument document = QJsonDocument::fromJson('[' + value.json + ']');
                return document.isArray() ? document.array().at(0) : QJsonValue(QJsonValue::Undefined);
            } else if constexpr (std::is_same_v<T, QList<qint64>>) {
                QJsonArray items;
                for (const qint64 number : value)
                    items.append(number);
                return items;
            } else {
                return QJsonValue(value);
            }
        },
        entry->value);
}

void PreferencesStore::setJson(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    if (find(key) && json(key) == value)
        return;
    const auto integral = [](const QJsonValue &number) {
        return number.isDouble() && number.toVariant().typeId() == QMetaType::LongLong;
    };
    const auto compact
        = [](const QJsonDocument &document) { return Kept { document.toJson(QJsonDocument::Compact) }; };
    switch (value.type()) {
    case QJsonValue::String:
        set(key, value.toString());
        return;
    case QJsonValue::Bool:
        set(key, value.toBool());
        return;
    case QJsonValue::Double:
        if (integral(value))
            set(key, value.toInteger());
        else
            set(key, value.toDouble());
        return;
    case QJsonValue::Array: {
        const QJsonArray items = value.toArray();
        if (std::all_of(items.begin(), items.end(), integral)) {
            QList<qint64> numbers;
            numbers.reserve(items.size());
            for (const QJsonValue item : items)
                numbers.append(item.toInteger());
            set(key, std::move(numbers));
        } else {
            set(key, compact(QJsonDocument(items)));
        }
        return;
    }
    case QJsonValue::Object:
        set(key, compact(QJsonDocument(value.toObject())));
        return;
    default:
        set(key, Kept { QByteArrayLiteral("null") });
    }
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
    changedKey(key);
}

void PreferencesStore::changedKey(const QString &key)
{
    if (m_holds > 0)
        m_pending = true;
    else
        write();
    Q_EMIT changed(key);
}

void PreferencesStore::releaseHold()
{
    if (--m_holds > 0 || !m_pending)
        return;
    m_pending = false;
    write();
}
