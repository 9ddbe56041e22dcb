#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure any layer raises carries the sentence a view shows for it;
// models catch this one type and put errorDescription() into their error field.
class DisplayableError : public std::exception {
public:
    [[nodiscard]] virtual QString errorDescription() const = 0;

    const char *what() const noexcept override
    {
        if (m_what.isEmpty())
            m_what = errorDescription().toUtf8();
        return m_what.constData();
    }

private:
    mutable QByteArray m_what;
};

// The sentence a view shows for any failure: ours carry their own, anything
// else its what() text.
[[nodiscard]] inline QString messageOf(const std::exception &error)
{
    if (const auto *displayable = dynamic_cast<const DisplayableError *>(&error))
        return displayable->errorDescription();
    return QString::fromUtf8(error.what());
}
