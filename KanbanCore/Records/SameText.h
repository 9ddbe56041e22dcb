#pragma once

#include <QString>
#include <cstring>
#include <optional>

// Equality of texts for the record comparisons a refresh makes over every
// loaded ticket. Qt 6.4's QString == goes through the general three-way string
// comparison; lengths and code units compared directly are several times faster.
inline bool sameText(const QString &a, const QString &b) noexcept
{
    if (a.size() != b.size())
        return false;
    return a.constData() == b.constData()
        || std::memcmp(a.constData(), b.constData(), std::size_t(a.size()) * sizeof(QChar)) == 0;
}

inline bool sameText(const std::optional<QString> &a, const std::optional<QString> &b) noexcept
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}
