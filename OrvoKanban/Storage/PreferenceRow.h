#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string_view>

// What one preference is: its key in the preferences file, the type of its
// value, its default, the values it may take and whose it is. A value that is
// absent, of another type, out of bounds or not among the choices reads as
// the default. The application's rows are in PreferenceTable.h.
struct PreferenceRow {
    enum class Type {
        Boolean, // bool
        Integer, // qint64
        Floating, // double
        String, // QString
        StringList, // QStringList, a JSON array of strings
        IntegerList, // QList<qint64>, a JSON array of whole numbers
        IntegerMap, // QMap<QString, qint64>, a JSON object of whole numbers
    };

    // Whose the value is. An account's or a backlog's values are kept under
    // the row's key as one JSON object with a member per account or backlog
    // (named by PreferenceScope::id), so that the file keeps one key per
    // preference.
    enum class Scope {
        Application,
        Account, // one account on one service
        Backlog, // one backlog of one account on one service
    };

    // A short list of allowed values, written in place in a row.
    template<typename T> struct Choices {
        static constexpr int capacity = 8;
        std::array<T, capacity> values {};
        int count = 0;

        constexpr Choices() = default;
        constexpr Choices(std::initializer_list<T> list)
        {
            for (const T &value : list)
                values.at(std::size_t(count++)) = value; // more than the capacity does not compile
        }
        [[nodiscard]] constexpr bool empty() const { return count == 0; }
        [[nodiscard]] constexpr bool allows(const T &value) const
        {
            if (count == 0)
                return true;
            for (int i = 0; i < count; ++i)
                if (values.at(std::size_t(i)) == value)
                    return true;
            return false;
        }
        [[nodiscard]] constexpr const T *begin() const { return values.data(); }
        [[nodiscard]] constexpr const T *end() const { return values.data() + count; }
    };

    std::string_view key; // Latin-1, lowerCamelCase
    Type type = Type::Boolean;
    Scope scope = Scope::Application;
    // The default, in the field of the row's type; lists and maps default to empty.
    bool defaultBoolean = false;
    qint64 defaultInteger = 0;
    double defaultFloating = 0;
    std::string_view defaultString; // UTF-8
    // False for a preference whose default only the caller knows (the main
    // display): an absent or unusable value then reads as none.
    bool hasDefault = true;
    // For an integer, and every integer of a list or map.
    qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 maximum = std::numeric_limits<qint64>::max();
    // When not empty, the only values an integer (or integer of a list or map)
    // may hold; likewise for a string or the strings of a list.
    Choices<qint64> integerChoices;
    Choices<std::string_view> stringChoices;

    // A row is written as one of these, refined by the modifiers below:
    //     PreferenceRow::string("groupBy", "none").oneOf({ "none", "assignee" }).per(Scope::Backlog)
    [[nodiscard]] static constexpr PreferenceRow boolean(std::string_view key, bool byDefault)
    {
        PreferenceRow row = of(key, Type::Boolean);
        row.defaultBoolean = byDefault;
        return row;
    }
    [[nodiscard]] static constexpr PreferenceRow integer(std::string_view key, qint64 byDefault)
    {
        PreferenceRow row = of(key, Type::Integer);
        row.defaultInteger = byDefault;
        return row;
    }
    [[nodiscard]] static constexpr PreferenceRow floating(std::string_view key, double byDefault)
    {
        PreferenceRow row = of(key, Type::Floating);
        row.defaultFloating = byDefault;
        return row;
    }
    [[nodiscard]] static constexpr PreferenceRow string(std::string_view key, std::string_view byDefault)
    {
        PreferenceRow row = of(key, Type::String);
        row.defaultString = byDefault;
        return row;
    }
    [[nodiscard]] static constexpr PreferenceRow stringList(std::string_view key)
    {
        return of(key, Type::StringList);
    }
    [[nodiscard]] static constexpr PreferenceRow integerList(std::string_view key)
    {
        return of(key, Type::IntegerList);
    }
    [[nodiscard]] static constexpr PreferenceRow integerMap(std::string_view key)
    {
        return of(key, Type::IntegerMap);
    }
    // An integer or string row without a default.
    [[nodiscard]] static constexpr PreferenceRow withoutDefault(std::string_view key, Type type)
    {
        PreferenceRow row = of(key, type);
        row.hasDefault = false;
        return row;
    }

    [[nodiscard]] constexpr PreferenceRow per(Scope owner) const
    {
        PreferenceRow row = *this;
        row.scope = owner;
        return row;
    }
    [[nodiscard]] constexpr PreferenceRow within(qint64 lowest, qint64 highest) const
    {
        PreferenceRow row = *this;
        row.minimum = lowest;
        row.maximum = highest;
        return row;
    }
    [[nodiscard]] constexpr PreferenceRow oneOf(Choices<qint64> choices) const
    {
        PreferenceRow row = *this;
        row.integerChoices = choices;
        return row;
    }
    [[nodiscard]] constexpr PreferenceRow oneOf(Choices<std::string_view> choices) const
    {
        PreferenceRow row = *this;
        row.stringChoices = choices;
        return row;
    }

    [[nodiscard]] constexpr bool allowsInteger(qint64 value) const
    {
        return value >= minimum && value <= maximum && integerChoices.allows(value);
    }
    [[nodiscard]] constexpr bool allowsString(std::string_view utf8) const
    {
        return stringChoices.allows(utf8);
    }
    // The default lies within the row's own rules.
    [[nodiscard]] constexpr bool wellFormed() const
    {
        if (key.empty())
            return false;
        if (!hasDefault)
            return true;
        switch (type) {
        case Type::Integer:
            return allowsInteger(defaultInteger);
        case Type::String:
            return allowsString(defaultString);
        default:
            return true;
        }
    }

private:
    [[nodiscard]] static constexpr PreferenceRow of(std::string_view key, Type type)
    {
        PreferenceRow row;
        row.key = key;
        row.type = type;
        return row;
    }
};

// A preference's key as a template argument, so that the typed accessors of
// Preferences.h find its row, and its type, at compile time.
struct PreferenceKey {
    static constexpr std::size_t capacity = 48;
    char text[capacity] {};
    std::size_t size = 0;

    template<std::size_t N> consteval PreferenceKey(const char (&literal)[N]) : size(N - 1)
    {
        static_assert(N <= capacity, "a preference key this long needs a larger capacity");
        for (std::size_t i = 0; i < size; ++i)
            text[i] = literal[i];
    }
    [[nodiscard]] constexpr std::string_view view() const { return { text, size }; }
};
