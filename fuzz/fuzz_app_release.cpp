// The release feed's body, checked against the feed's address. Decoding fails
// only with the JSON reader's DecodingError or with invalidVersion or
// invalidMetadata. An accepted release names a valid version and a download
// that is https on the feed's own host and port, under /downloads/, without
// user, password, query, fragment or a ".." segment, also in the form that is sent.
#include "FuzzCheck.h"
#include "Release/AppRelease.h"
#include "Release/AppUpdateError.h"
#include "Release/AppVersion.h"
#include "Wire/DecodingError.h"

#include <optional>

namespace {

void checkDownload(const QUrl &url)
{
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.scheme() == u"https");
    FUZZ_CHECK(url.userName().isEmpty() && url.password().isEmpty());
    FUZZ_CHECK(!url.hasQuery() && !url.hasFragment());
    FUZZ_CHECK(url.path().startsWith(QStringLiteral("/downloads/")));
    FUZZ_CHECK(!url.path().split(u'/').contains(QStringLiteral("..")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The feed's address on the first line, the body after it.
    const auto [feedText, body] = FuzzInput::split(FuzzInput::bytes(data, size), '\n');
    const QUrl feed(FuzzInput::text(feedText));
    std::optional<AppRelease> release;
    try {
        release = AppRelease::decode(body, feed);
    } catch (const DecodingError &) {
        return 0;
    } catch (const AppUpdateError &error) {
        FUZZ_CHECK(error.kind() == AppUpdateError::Kind::InvalidVersion
            || error.kind() == AppUpdateError::Kind::InvalidMetadata);
        return 0;
    }

    (void)AppVersion::make(release->version);
    FUZZ_CHECK(AppRelease::decode(body, feed) == *release);
    checkDownload(release->downloadURL);
    FUZZ_CHECK(release->downloadURL.host() == feed.host() && release->downloadURL.port() == feed.port());
    // The browser is handed the encoded form, which must say the same. An IPv6
    // zone id is left out: Qt writes one it cannot read back in strict mode.
    if (feed.host().contains(u'%'))
        return 0;
    const QUrl handedOut = QUrl::fromEncoded(release->downloadURL.toEncoded(), QUrl::StrictMode);
    checkDownload(handedOut);
    FUZZ_CHECK(handedOut.host() == feed.host() && handedOut.port() == feed.port());
    return 0;
}
