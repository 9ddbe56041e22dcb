#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <compare>

// A three-part release number (major, minor, patch), ordered numerically part
// by part, so 1.10.0 comes after 1.9.0.
class AppVersion {
public:
    AppVersion(quint64 major, quint64 minor, quint64 patch) : m_components { major, minor, patch } { }

    // Throws AppUpdateError::invalidVersion() unless the text is exactly three
    // "."-separated runs of ASCII digits, each within 64 bits.
    static AppVersion make(QStringView text);

    [[nodiscard]] const std::array<quint64, 3> &components() const { return m_components; }
    // Canonical form, without leading zeros.
    [[nodiscard]] QString toString() const;

    auto operator<=>(const AppVersion &) const = default;
    bool operator==(const AppVersion &) const = default;

private:
    std::array<quint64, 3> m_components;
};
