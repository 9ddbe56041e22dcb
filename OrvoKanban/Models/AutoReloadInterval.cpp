#include "AutoReloadInterval.h"

#include <QCoreApplication>
#include <array>

namespace {

constexpr std::array<AutoReloadInterval::Case, 6> cases {
    AutoReloadInterval::Off,
    AutoReloadInterval::FiveSeconds,
    AutoReloadInterval::TenSeconds,
    AutoReloadInterval::ThirtySeconds,
    AutoReloadInterval::SixtySeconds,
    AutoReloadInterval::ThreeHundredSeconds,
};

} // namespace

std::optional<AutoReloadInterval> AutoReloadInterval::fromRawValue(int seconds)
{
    for (const Case value : cases) {
        if (int(value) == seconds)
            return AutoReloadInterval(value);
    }
    return std::nullopt;
}

QList<AutoReloadInterval> AutoReloadInterval::all()
{
    return { cases.cbegin(), cases.cend() };
}

QString AutoReloadInterval::title() const
{
    if (m_case == Off)
        //: An automatic reload that is switched off.
        return QCoreApplication::translate("AutoReloadInterval", "Off");
    //: An automatic reload's interval; %1 is a number of seconds.
    return QCoreApplication::translate("AutoReloadInterval", "%1s").arg(rawValue());
}

std::optional<std::chrono::milliseconds> AutoReloadInterval::duration() const
{
    if (m_case == Off)
        return std::nullopt;
    return std::chrono::seconds(rawValue());
}
