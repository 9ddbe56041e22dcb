#include "AppVersion.h"

#include "AppUpdateError.h"

#include <QList>
#include <limits>

AppVersion AppVersion::make(QStringView text)
{
    std::array<quint64, 3> components {};
    std::size_t count = 0;
    for (const QStringView piece : text.split(u'.')) {
        if (count == components.size() || piece.isEmpty())
            throw AppUpdateError::invalidVersion();
        quint64 value = 0;
        for (const QChar c : piece) {
            // Only ASCII digits: no sign, blank or other script's digits.
            if (c < u'0' || c > u'9')
                throw AppUpdateError::invalidVersion();
            const quint64 digit = c.unicode() - u'0';
            if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
                throw AppUpdateError::invalidVersion();
            value = value * 10 + digit;
        }
        components[count++] = value;
    }
    if (count != components.size())
        throw AppUpdateError::invalidVersion();
    return AppVersion(components[0], components[1], components[2]);
}

QString AppVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(m_components[0]).arg(m_components[1]).arg(m_components[2]);
}
