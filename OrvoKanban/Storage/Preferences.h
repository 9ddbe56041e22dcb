#pragma once

#include "PreferenceRow.h"
#include "PreferenceScope.h"
#include "PreferenceTable.h"
#include "PreferencesStore.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <optional>
#include <span>
#include <type_traits>

// Typed reading and writing of preferences through their rows. The
// application's code names a row of PreferenceTable by its key as a template
// argument and gets its C++ type, its default and its scope checked at
// compile time:
//
//     const bool hideDone = Preferences::value<"hideDone">(store);
//     Preferences::setValue<"bookmarkedBacklogIDs">(store, ids);
//
// An account's or backlog's preference takes the PreferenceScope as well. The
// untyped functions below serve the QML object and tables of other rows.
namespace Preferences {

template<PreferenceRow::Type> struct TypeOf;
template<> struct TypeOf<PreferenceRow::Type::Boolean> {
    using type = bool;
};
template<> struct TypeOf<PreferenceRow::Type::Integer> {
    using type = qint64;
};
template<> struct TypeOf<PreferenceRow::Type::Floating> {
    using type = double;
};
template<> struct TypeOf<PreferenceRow::Type::String> {
    using type = QString;
};
template<> struct TypeOf<PreferenceRow::Type::StringList> {
    using type = QStringList;
};
template<> struct TypeOf<PreferenceRow::Type::IntegerList> {
    using type = QList<qint64>;
};
template<> struct TypeOf<PreferenceRow::Type::IntegerMap> {
    using type = QMap<QString, qint64>;
};

// Any row. T must be the row's type; the scope is ignored for the application's rows.
// None when the value is absent, of another type or outside the row's rules.
template<typename T>
[[nodiscard]] std::optional<T> read(
    const PreferencesStore &store, const PreferenceRow &row, const PreferenceScope &scope);
template<typename T> [[nodiscard]] T defaultOf(const PreferenceRow &row);
// False, and nothing written, for a value outside the row's rules. An
// account's or backlog's value equal to the default is removed instead, so
// that the file holds only what the user changed.
template<typename T>
bool write(PreferencesStore &store, const PreferenceRow &row, const T &value, const PreferenceScope &scope);

// As QML has them: bool, qint64, double, QString, QStringList, a QVariantList
// of qint64, a QVariantMap of qint64; the default when nothing usable is
// stored; an invalid QVariant for none.
[[nodiscard]] QVariant variant(
    const PreferencesStore &store, const PreferenceRow &row, const PreferenceScope &scope);
// Takes what QML assigns (a whole number as a double too); false, and nothing
// written, when it is no value of the row.
bool setVariant(
    PreferencesStore &store, const PreferenceRow &row, const QVariant &value, const PreferenceScope &scope);

[[nodiscard]] const PreferenceRow *find(std::span<const PreferenceRow> rows, QStringView key);

template<PreferenceKey Key> inline constexpr const PreferenceRow &row = PreferenceTable::row(Key.view());
template<PreferenceKey Key> using TypeOfKey = typename TypeOf<row<Key>.type>::type;
// A row without a default reads as none when nothing usable is stored.
template<PreferenceKey Key>
using ValueOf = std::conditional_t<row<Key>.hasDefault, TypeOfKey<Key>, std::optional<TypeOfKey<Key>>>;

template<PreferenceKey Key, typename Value>
[[nodiscard]] ValueOf<Key> scopedValue(const PreferencesStore &store, const PreferenceScope &scope)
{
    std::optional<Value> stored = read<Value>(store, row<Key>, scope);
    if constexpr (row<Key>.hasDefault)
        return stored ? std::move(*stored) : defaultOf<Value>(row<Key>);
    else
        return stored;
}

template<PreferenceKey Key> [[nodiscard]] ValueOf<Key> value(const PreferencesStore &store)
{
    static_assert(row<Key>.scope == PreferenceRow::Scope::Application, "this preference needs its scope");
    return scopedValue<Key, TypeOfKey<Key>>(store, {});
}

template<PreferenceKey Key>
[[nodiscard]] ValueOf<Key> value(const PreferencesStore &store, const PreferenceScope &scope)
{
    static_assert(
        row<Key>.scope != PreferenceRow::Scope::Application, "an application preference has no scope");
    return scopedValue<Key, TypeOfKey<Key>>(store, scope);
}

template<PreferenceKey Key> bool setValue(PreferencesStore &store, const TypeOfKey<Key> &value)
{
    static_assert(row<Key>.scope == PreferenceRow::Scope::Application, "this preference needs its scope");
    return write(store, row<Key>, value, {});
}

template<PreferenceKey Key>
bool setValue(PreferencesStore &store, const PreferenceScope &scope, const TypeOfKey<Key> &value)
{
    static_assert(
        row<Key>.scope != PreferenceRow::Scope::Application, "an application preference has no scope");
    return write(store, row<Key>, value, scope);
}

} // namespace Preferences
