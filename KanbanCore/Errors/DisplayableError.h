#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure the client layer raises carries the sentence a view shows for it;
// models catch this one type and put message() into their error field.
class DisplayableError : public std::exception {
public:
    [[nodiscard]] virtual QString message() const = 0;

    const char *what() const noexcept override
    {
        if (m_what.isEmpty())
            m_what = message().toUtf8();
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
        return displayable->message();
    return QString::fromUtf8(error.what());
}
