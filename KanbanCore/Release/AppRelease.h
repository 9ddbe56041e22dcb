#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

// A release the feed announced, validated: its version text is a valid
// AppVersion and its download lies under /downloads/ on the feed's own origin.
struct AppRelease {
    QString version; // as the feed gave it
    QUrl downloadURL; // absolute https
    QString minimumMacos; // the feed's minimum_macos, shown to the user

    bool operator==(const AppRelease &) const = default;

    // Reads the feed's body and checks it in a fixed order, stopping at the
    // first failure: DecodingError when the body is not the feed's record, then
    // AppUpdateError::invalidVersion(), then AppUpdateError::invalidMetadata().
    static AppRelease decode(QByteArrayView body, const QUrl &feed);

    // The architecture a feed must name for this build: "x86_64" or "arm64".
    [[nodiscard]] static QString buildArchitecture();
    // This build's processor as the interface names it: "x86-64" or "ARM64".
    [[nodiscard]] static QString processorName();
};
