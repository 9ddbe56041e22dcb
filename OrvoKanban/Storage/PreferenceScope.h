#pragma once

#include "PreferenceRow.h"

#include <QString>

// Whose preferences are read and written: the account signed in on a service
// and the backlog it shows, named as the saved boards name them (the API
// host and the account, both without regard to case, and the backlog id).
struct PreferenceScope {
    QString host;
    QString account;
    qint64 backlogID = 0;

    // The host of the API URL; an account that is not known is empty.
    [[nodiscard]] static PreferenceScope of(const QString &apiURL, const QString &account, qint64 backlogID);

    // The member under which a value of an account or backlog preference is
    // kept: a SHA-256 digest in lower-case hex, so that the file holds
    // neither host nor account in clear. Empty for the application.
    [[nodiscard]] QString id(PreferenceRow::Scope scope) const;

    bool operator==(const PreferenceScope &) const = default;
};
