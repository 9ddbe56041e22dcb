/*
 * Reads and writes preferences as typed values, checked against their table row. A stored JSON
 * value passes through fromJson, which gives nothing unless type, bounds and choices fit; a value
 * to be written passes the same check first. Application values lie directly under the row's key,
 * while those of an account or backlog are members of one object there, named by
 * PreferenceScope::id. The variant functions choose the C++ type from the row at run time and then
 * use the same typed templates.
 */
#include "Preferences.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace {

using Type = PreferenceRow::Type;
using Scope = PreferenceRow::Scope;

// The length is passed along because a string_view need not end in a null character.
QString keyOf(const PreferenceRow &row)
{
    return QString::fromLatin1(row.key.data(), qsizetype(row.key.size()));
}

// A whole number within qint64's range, however the file writes it: 4, 4.0 and 4e0 are.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number held as an integer comes back as LongLong and stays exact; by way of a double,
    // 9007199254740993 would turn into 9007199254740992.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    const double floating = value.toDouble();
    // The range test is negated so that NaN fails it too, and it comes before the conversion,
    // which is undefined for a double outside qint64. 4.5 is refused because it truncates to 4.
    if (!(floating >= -limit && floating < limit) || std::trunc(floating) != floating)
        return std::nullopt;
    return qint64(floating);
}

// Used for a single integer and for each item of a list or map, so the row's bounds and choices
// hold for all of them. A stored autoReloadSeconds of 7 is not among the choices and gives
// nothing, which reads as the default 0.
std::optional<qint64> allowedInteger(const QJsonValue &value, const PreferenceRow &row)
{
    const std::optional<qint64> number = wholeNumber(value);
    return number && row.allowsInteger(*number) ? number : std::nullopt;
}

std::optional<QString> allowedString(const QJsonValue &value, const PreferenceRow &row)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    // The choices are UTF-8, so the text is converted for the comparison, and only when there are
    // choices to compare with.
    if (!row.stringChoices.empty()) {
        const QByteArray utf8 = text.toUtf8();
        if (!row.allowsString(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
            return std::nullopt;
    }
    return text;
}

// What a stored value is worth as the row's type; one unusable item spoils a
// whole list or map.
template<typename T> std::optional<T> fromJson(const QJsonValue &value, const PreferenceRow &row)
{
    if constexpr (std::is_same_v<T, bool>) {
        // No conversion between types: a stored 1 or "true" is not a boolean.
        return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, qint64>) {
        return allowedInteger(value, row);
    } else if constexpr (std::is_same_v<T, double>) {
        return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QString>) {
        return allowedString(value, row);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        // An absent value stops here, whereas an empty array passes and gives an empty list: a
        // stored value, not a missing one.
        if (!value.isArray())
            return std::nullopt;
        QStringList texts;
        for (const QJsonValue item : value.toArray()) {
            std::optional<QString> text = allowedString(item, row);
            if (!text)
                return std::nullopt;
            texts.append(std::move(*text));
        }
        return texts;
    } else if constexpr (std::is_same_v<T, QList<qint64>>) {
        if (!value.isArray())
            return std::nullopt;
        QList<qint64> numbers;
        for (const QJsonValue item : value.toArray()) {
            const std::optional<qint64> number = allowedInteger(item, row);
            if (!number)
                return std::nullopt;
            numbers.append(*number);
        }
        return numbers;
    } else {
        static_assert(std::is_same_v<T, QMap<QString, qint64>>);
        if (!value.isObject())
            return std::nullopt;
        QMap<QString, qint64> numbers;
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            const std::optional<qint64> number = allowedInteger(member.value(), row);
            if (!number)
                return std::nullopt;
            numbers.insert(member.key(), *number);
        }
        return numbers;
    }
}

// The inverse of fromJson. write() sends values through both, so a type added to one needs its
// branch in the other.
template<typename T> QJsonValue toJson(const T &value)
{
    if constexpr (std::is_same_v<T, QStringList>) {
        return QJsonArray::fromStringList(value);
    } else if constexpr (std::is_same_v<T, QList<qint64>>) {
        QJsonArray items;
        for (const qint64 number : value)
            items.append(number);
        return items;
    } else if constexpr (std::is_same_v<T, QMap<QString, qint64>>) {
        QJsonObject members;
        for (auto member = value.begin(); member != value.end(); ++member)
            members.insert(member.key(), member.value());
        return members;
    } else {
        return QJsonValue(value);
    }
}

// Lists and maps of integers become a plain QVariantList or QVariantMap, not a QVariant wrapping
// the C++ container type.
template<typename T> QVariant toVariant(const T &value)
{
    if constexpr (std::is_same_v<T, QList<qint64>>) {
        QVariantList items;
        items.reserve(value.size());
        for (const qint64 number : value)
            items.append(number);
        return items;
    } else if constexpr (std::is_same_v<T, QMap<QString, qint64>>) {
        QVariantMap members;
        for (auto member = value.begin(); member != value.end(); ++member)
            members.insert(member.key(), member.value());
        return members;
    } else {
        return QVariant::fromValue(value);
    }
}

// The store's own setters for the types it keeps as they are, so that an
// application value is written as it always was.
template<typename T> void setStored(PreferencesStore &store, const QString &key, const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        store.setBoolean(key, value);
    else if constexpr (std::is_same_v<T, qint64>)
        store.setInteger(key, value);
    else if constexpr (std::is_same_v<T, double>)
        store.setFloating(key, value);
    else if constexpr (std::is_same_v<T, QString>)
        store.setString(key, value);
    else if constexpr (std::is_same_v<T, QList<qint64>>)
        store.setIntegerArray(key, value);
    else
        store.setJson(key, toJson(value));
}

// Runs `use` with a value of the row's C++ type.
template<typename Use> auto withTypeOf(const PreferenceRow &row, Use &&use)
{
    // Each branch calls another instantiation of `use`.
    // NOLINTBEGIN(bugprone-branch-clone)
    switch (row.type) {
    // The value handed over is empty and only carries its type. Every branch must return the same
    // type, because auto deduces a single one.
    case Type::Boolean:
        return use(bool());
    case Type::Integer:
        return use(qint64());
    case Type::Floating:
        return use(double());
    case Type::String:
        return use(QString());
    case Type::StringList:
        return use(QStringList());
    case Type::IntegerList:
        return use(QList<qint64>());
    // Leaves the switch for the return at the end, which also gives the function a result on every
    // path.
    case Type::IntegerMap:
        break;
    }
    // NOLINTEND(bugprone-branch-clone)
    return use(QMap<QString, qint64>());
}

} // namespace

namespace Preferences {

// T must be the C++ type of row.type; nothing here compares the two. An empty result means absent
// or unusable, and the caller decides on the default.
template<typename T>
std::optional<T> read(const PreferencesStore &store, const PreferenceRow &row, const PreferenceScope &scope)
{
    const QJsonValue stored = store.json(keyOf(row));
    if (row.scope == Scope::Application)
        return fromJson<T>(stored, row);
    // Anything but an object holds no account's or backlog's value.
    return fromJson<T>(stored.toObject().value(scope.id(row.scope)), row);
}

// Does not look at hasDefault: for an integer row without a default it would return 0, so callers
// ask hasDefault first.
template<typename T> T defaultOf(const PreferenceRow &row)
{
    if constexpr (std::is_same_v<T, bool>)
        return row.defaultBoolean;
    else if constexpr (std::is_same_v<T, qint64>)
        return row.defaultInteger;
    else if constexpr (std::is_same_v<T, double>)
        return row.defaultFloating;
    else if constexpr (std::is_same_v<T, QString>)
        return QString::fromUtf8(row.defaultString.data(), qsizetype(row.defaultString.size()));
    else
        return T();
}

// Returns false and leaves the store untouched when the value breaks the row's rules, so nothing
// is written that read() would then refuse.
template<typename T>
bool write(PreferencesStore &store, const PreferenceRow &row, const T &value, const PreferenceScope &scope)
{
    if (!fromJson<T>(toJson(value), row))
        return false;
    const QString key = keyOf(row);
    // An application value is stored even when it equals the default; only the scoped values below
    // are dropped in that case.
    if (row.scope == Scope::Application) {
        setStored(store, key, value);
        return true;
    }
    // The whole object is read, changed in one member and put back, so the values of other
    // accounts or backlogs survive. If the key holds something other than an object, this starts
    // from an empty one and replaces it.
    QJsonObject members = store.json(key).toObject();
    const QString id = scope.id(row.scope);
    // Absence already reads as the default, so the member is removed: with a default of 10,
    // writing 10 removes it and writing 20 inserts it. For lists and maps the default is empty, so
    // writing an empty one removes it. Without a default, absence means none, and the value is
    // always kept.
    if (row.hasDefault && value == defaultOf<T>(row))
        members.remove(id);
    else
        members.insert(id, toJson(value));
    // Once the last member is gone the key goes as well, so no empty object stays behind.
    if (members.isEmpty())
        store.remove(key);
    else
        store.setJson(key, members);
    return true;
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. A new PreferenceRow::Type needs a line below.
#define ORVO_PREFERENCE_TYPE(T)                                                                              \
    template std::optional<T> read<T>(                                                                       \
        const PreferencesStore &, const PreferenceRow &, const PreferenceScope &);                           \
    template T defaultOf<T>(const PreferenceRow &);                                                          \
    template bool write<T>(PreferencesStore &, const PreferenceRow &, const T &, const PreferenceScope &);
ORVO_PREFERENCE_TYPE(bool)
ORVO_PREFERENCE_TYPE(qint64)
ORVO_PREFERENCE_TYPE(double)
ORVO_PREFERENCE_TYPE(QString)
ORVO_PREFERENCE_TYPE(QStringList)
ORVO_PREFERENCE_TYPE(QList<qint64>)
using IntegerMap = QMap<QString, qint64>;
// The alias is needed because the comma in QMap<QString, qint64> would split the macro's argument
// in two.
ORVO_PREFERENCE_TYPE(IntegerMap)
#undef ORVO_PREFERENCE_TYPE

QVariant variant(const PreferencesStore &store, const PreferenceRow &row, const PreferenceScope &scope)
{
    return withTypeOf(row, [&]<typename T>(const T &) {
        if (std::optional<T> stored = read<T>(store, row, scope))
            return toVariant(*stored);
        // An invalid QVariant tells the caller that there is neither a usable value nor a default,
        // as for preferredDisplayID.
        return row.hasDefault ? toVariant(defaultOf<T>(row)) : QVariant();
    });
}

bool setVariant(
    PreferencesStore &store, const PreferenceRow &row, const QVariant &value, const PreferenceScope &scope)
{
    return withTypeOf(row, [&]<typename T>(const T &) {
        // The variant is judged as the JSON it would become: for an integer row 30.0 is accepted
        // as 30, but the text "30" is refused.
        const std::optional<T> usable = fromJson<T>(QJsonValue::fromVariant(value), row);
        return usable && write(store, row, *usable, scope);
    });
}

// The pointer leads into the caller's rows and is valid only as long as they are; an unknown key
// gives nullptr.
const PreferenceRow *find(std::span<const PreferenceRow> rows, QStringView key)
{
    for (const PreferenceRow &row : rows)
        if (key == QLatin1StringView(row.key.data(), qsizetype(row.key.size())))
            return &row;
    return nullptr;
}

} // namespace Preferences
