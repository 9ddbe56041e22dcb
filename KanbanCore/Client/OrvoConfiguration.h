#pragma once

#include <QUrl>

// Where the client sends its requests; valid by construction.
class OrvoConfiguration {
public:
    // Throws KanbanError::invalidConfiguration() unless the URL is https with a
    // host and no user, password, query or fragment, and all numbers are positive.
    static OrvoConfiguration make(const QUrl &apiURL, qint64 backlogID, qint64 pageSize, double timeout);

    [[nodiscard]] const QUrl &apiURL() const { return m_apiURL; }
    [[nodiscard]] qint64 backlogID() const { return m_backlogID; }
    [[nodiscard]] qint64 pageSize() const { return m_pageSize; }
    [[nodiscard]] double timeout() const { return m_timeout; }

    bool operator==(const OrvoConfiguration &) const = default;

private:
    OrvoConfiguration(QUrl apiURL, qint64 backlogID, qint64 pageSize, double timeout)
        : m_apiURL(std::move(apiURL)), m_backlogID(backlogID), m_pageSize(pageSize), m_timeout(timeout)
    {
    }

    QUrl m_apiURL;
    qint64 m_backlogID;
    qint64 m_pageSize;
    double m_timeout;
};
