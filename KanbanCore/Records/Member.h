#pragma once

#include <QString>
#include <optional>

// A member of a backlog; identified by userId.
struct Member {
    qint64 userId = 0;
    QString userName;
    std::optional<QString> userEmail;

    bool operator==(const Member &) const = default;
};
