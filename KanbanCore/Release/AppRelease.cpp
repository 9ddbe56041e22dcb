#include "AppRelease.h"

#include "AppUpdateError.h"
#include "AppVersion.h"
#include "Wire/DecodingError.h"
#include "Wire/JsonValues.h"
#include "Wire/WireDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <simdjson.h>
#include <string_view>

#if !defined(Q_PROCESSOR_X86_64) && !defined(Q_PROCESSOR_ARM_64)
#error "Orvo Kanban releases exist for x86-64 and ARM64 only"
#endif

namespace {

using simdjson::dom::element;

// The feed's record as sent; every member is required.
struct Payload {
    QString version;
    QString downloadUrl;
    QString minimumMacos;
    QString architecture;
    QString sha256;
    qint64 sizeBytes = 0;
};

struct Field {
    const char *name; // after the key conversion
    const char *wire; // as the feed spells it, for the error's key path
};

constexpr std::array<Field, 6> fields { { { "version", "version" }, { "downloadUrl", "download_url" },
    { "minimumMacos", "minimum_macos" }, { "architecture", "architecture" }, { "sha256", "sha256" },
    { "sizeBytes", "size_bytes" } } };

QString keyText(std::string_view key)
{
    return JsonValues::text(key);
}

// Same wording as the service's answers, so a bad feed reads like any other
// JSON failure.
[[noreturn]] void wrongType(const QString &path, const char *expected, element value)
{
    throw DecodingError(path, JsonValues::wrongType(expected, value));
}

QString string(element value, const QString &path)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        wrongType(path, "a string", value);
    return keyText(text);
}

qint64 integer(element value, const QString &path)
{
    const JsonValues::WholeNumber number = JsonValues::wholeNumber(value);
    if (!number.problem.isEmpty())
        throw DecodingError(path, number.problem);
    return number.value;
}

Payload readPayload(QByteArrayView body)
{
    simdjson::dom::parser parser;
    const element root = JsonValues::parse(parser, body);
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        wrongType({}, "an object", root);

    Payload payload;
    std::array<bool, fields.size()> present {};
    for (const auto member : object) {
        const QString converted = WireDecoder::convertFromSnakeCase(keyText(member.key));
        const auto field = std::find_if(fields.begin(), fields.end(),
            [&](const Field &f) { return converted == QLatin1StringView(f.name); });
        if (field == fields.end())
            continue; // keys that name no field are ignored
        const auto index = std::size_t(field - fields.begin());
        const QString path = keyText(member.key);
        if (member.value.is_null())
            throw DecodingError(path, QStringLiteral("a value is required, found null"));
        present[index] = true;
        switch (index) {
        case 0:
            payload.version = string(member.value, path);
            break;
        case 1:
            payload.downloadUrl = string(member.value, path);
            break;
        case 2:
            payload.minimumMacos = string(member.value, path);
            break;
        case 3:
            payload.architecture = string(member.value, path);
            break;
        case 4:
            payload.sha256 = string(member.value, path);
            break;
        case 5:
            payload.sizeBytes = integer(member.value, path);
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!present[i])
            throw DecodingError(
                QLatin1StringView(fields[i].wire), QStringLiteral("the required key is missing"));
    }
    return payload;
}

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
    const QUrl download = feed.resolved(reference);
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
    const Payload payload = readPayload(body);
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
