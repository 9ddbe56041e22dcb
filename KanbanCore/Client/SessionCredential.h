#pragma once

#include <QString>

// The pasted Orvo session, reduced to the one canonical Cookie header the client
// sends, whichever accepted form the user pasted.
class SessionCredential {
public:
    // Throws KanbanError::invalidSession() for every unusable input.
    static SessionCredential parse(const QString &input);

    [[nodiscard]] const QString &cookie() const { return m_cookie; }
    [[nodiscard]] double expiry() const { return m_expiry; }
    [[nodiscard]] const QString &uid() const { return m_uid; }

    [[nodiscard]] bool isExpired(double nowSeconds) const { return m_expiry <= nowSeconds; }
    [[nodiscard]] bool isExpiredNow() const;
    // Throws KanbanError::expiredSession() from the expiry second on.
    void validate(double nowSeconds) const;

    bool operator==(const SessionCredential &) const = default;

private:
    SessionCredential(QString cookie, double expiry, QString uid)
        : m_cookie(std::move(cookie)), m_expiry(expiry), m_uid(std::move(uid))
    {
    }

    QString m_cookie;
    double m_expiry = 0;
    QString m_uid;
};
