#pragma once

#include "AppFolders.h"

#include <QString>
#include <QUrl>

// The saved session text, one owner-only file per API host in an owner-only
// folder, so that no keyring prompt is ever needed.
class CredentialStore {
public:
    explicit CredentialStore(QString directory = AppFolders::applicationSupport());

    // The host a session belongs to: the same host on another port or path shares it.
    [[nodiscard]] static QString host(const QUrl &apiURL);

    [[nodiscard]] QString directory() const { return m_directory; }
    // The name is the host's UTF-8 bytes in hex, safe for any host text.
    [[nodiscard]] QString file(const QString &host) const;

    // Writes the text exactly as given. Throws FileError.
    void save(const QString &sessionText, const QString &host) const;
    // The delete operation (a keyword in C++): removes the saved session; a
    // missing file or any failure is ignored.
    void remove(const QString &host) const;
    // The saved text, or empty when there is none that can be read as UTF-8.
    [[nodiscard]] QString read(const QString &host) const;

private:
    QString m_directory;
};
