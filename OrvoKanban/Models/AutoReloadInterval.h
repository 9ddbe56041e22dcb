#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

// The choices of the auto-reload picker. A choice is identified by its raw value
// in seconds, which is what the "autoReloadSeconds" preference holds.
class AutoReloadInterval {
    Q_GADGET
    QML_VALUE_TYPE(autoReloadInterval)
    Q_PROPERTY(int rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    // Declared in the order the picker lists them; the values are seconds.
    enum Case : int {
        Off = 0,
        FiveSeconds = 5,
        TenSeconds = 10,
        ThirtySeconds = 30,
        SixtySeconds = 60,
        ThreeHundredSeconds = 300,
    };
    Q_ENUM(Case)

    constexpr AutoReloadInterval() = default;
    // Implicit, so that a case can stand wherever an interval is expected.
    constexpr AutoReloadInterval(Case value) : m_case(value) { }

    // None for a number of seconds that names no choice; callers then use Off.
    [[nodiscard]] static std::optional<AutoReloadInterval> fromRawValue(int seconds);
    [[nodiscard]] static QList<AutoReloadInterval> all();

    [[nodiscard]] constexpr Case value() const { return m_case; }
    [[nodiscard]] constexpr int rawValue() const { return int(m_case); }
    [[nodiscard]] QString title() const;
    // None for Off.
    [[nodiscard]] std::optional<std::chrono::milliseconds> duration() const;

    constexpr bool operator==(const AutoReloadInterval &) const = default;

private:
    Case m_case = Off;
};

// Makes the cases reachable from QML as AutoReloadInterval.FiveSeconds and so on;
// the value type itself must have a lower-case name.
namespace AutoReloadIntervalForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(AutoReloadInterval)
QML_NAMED_ELEMENT(AutoReloadInterval)
} // namespace AutoReloadIntervalForeign
