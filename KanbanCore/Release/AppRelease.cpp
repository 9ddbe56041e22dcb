#include "AppRelease.h"

#include "AppUpdateError.h"
#include "AppVersion.h"
#include "Wire/RecordReader.h"

#include <algorithm>

#if !defined(Q_PROCESSOR_X86_64) && !defined(Q_PROCESSOR_ARM_64)
#error "Orvo Kanban releases exist for x86-64 and ARM64 only"
#endif

namespace {

// The feed's record as sent; every member is required.
struct Payload {
    QString version;
    QString downloadUrl;
    QString minimumMacos;
    QString architecture;
    QString sha256;
    qint64 sizeBytes = 0;
};

} // namespace

template<> struct RecordFields::Table<Payload> {
    static constexpr std::tuple fields {
        field("version", "version", &Payload::version, required, text),
        field("download_url", "downloadUrl", &Payload::downloadUrl, required, text),
        field("minimum_macos", "minimumMacos", &Payload::minimumMacos, required, text),
        field("architecture", "architecture", &Payload::architecture, required, text),
        field("sha256", "sha256", &Payload::sha256, required, text),
        field("size_bytes", "sizeBytes", &Payload::sizeBytes, required, integer),
    };
};

namespace {

bool isHexDigest(const QString &text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// RFC 3986 resolution removes dot segments, so "/downloads/../x" would arrive
// as "/x" and pass every later check; the reference's own path is what may not
// climb. QUrl has already decoded %2E, so "%2E%2E" is caught too.
bool climbs(const QUrl &reference)
{
    const QString path = reference.path(QUrl::FullyEncoded);
    return path.split(u'/').contains(QStringLiteral(".."));
}

// The absolute download address, or the first failing check's error.
QUrl validate(const Payload &payload, const QUrl &feed)
{
    (void)AppVersion::make(payload.version);
    if (payload.architecture != AppRelease::buildArchitecture())
        throw AppUpdateError::invalidMetadata();
    if (payload.sizeBytes < 1)
        throw AppUpdateError::invalidMetadata();
    if (!isHexDigest(payload.sha256))
        throw AppUpdateError::invalidMetadata();
    if (!payload.downloadUrl.startsWith(QStringLiteral("/downloads/")))
        throw AppUpdateError::invalidMetadata();

    const QUrl reference(payload.downloadUrl, QUrl::StrictMode);
    QUrl download = feed.resolved(reference);
    if (!reference.isValid() || !download.isValid())
        throw AppUpdateError::invalidMetadata();
    if (download.scheme() != u"https")
        throw AppUpdateError::invalidMetadata();
    // QUrl::host() of an absent host is empty, and port() of an absent port -1,
    // so "both absent" compares equal as well.
    if (download.host() != feed.host() || download.port() != feed.port())
        throw AppUpdateError::invalidMetadata();
    if (!download.userName().isEmpty() || !download.password().isEmpty() || download.hasQuery()
        || download.hasFragment())
        throw AppUpdateError::invalidMetadata();
    if (climbs(reference))
        throw AppUpdateError::invalidMetadata();
    return download;
}

} // namespace

AppRelease AppRelease::decode(QByteArrayView body, const QUrl &feed)
{
    const auto payload = RecordReader::decode<Payload>(body, KeyStyle::SnakeCase);
    QUrl download = validate(payload, feed);
    return AppRelease { payload.version, std::move(download), payload.minimumMacos };
}

QString AppRelease::buildArchitecture()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("x86_64");
#else
    return QStringLiteral("arm64");
#endif
}

QString AppRelease::processorName()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("x86-64");
#else
    return QStringLiteral("ARM64");
#endif
}
