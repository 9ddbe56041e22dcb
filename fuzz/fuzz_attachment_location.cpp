// Attachment addresses as the service hands them out, resolved against the
// API URL, then a redirect's Location against the address that answered with
// it. Resolution fails only with invalidResponse. Every accepted address is
// https with a host and neither user nor password, also in the form that is
// sent; sharing an origin is reflexive and symmetric.
#include "Client/AttachmentLocation.h"
#include "Client/KanbanError.h"
#include "FuzzCheck.h"

#include <optional>

namespace {

void checkSendable(const QUrl &url)
{
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.scheme() == u"https");
    FUZZ_CHECK(!url.host().isEmpty());
    FUZZ_CHECK(url.userName().isEmpty() && url.password().isEmpty());
    FUZZ_CHECK(AttachmentLocation::sharesOrigin(url, url));
    // Read again from its encoded form, the address keeps all of that. An IPv6
    // zone id ("[::1%eth0]") is left out: Qt writes one it cannot read back in
    // strict mode, and the request is made from the URL itself, not its text.
    if (url.host().contains(u'%'))
        return;
    const QUrl sent = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
    FUZZ_CHECK(sent.isValid());
    FUZZ_CHECK(sent.scheme() == u"https");
    FUZZ_CHECK(!sent.host().isEmpty() && sent.port() == url.port());
    FUZZ_CHECK(sent.userName().isEmpty() && sent.password().isEmpty());
}

std::optional<QUrl> resolved(const QString &text, const QUrl &base)
{
    try {
        return AttachmentLocation::resolve(text, base);
    } catch (const KanbanError &error) {
        FUZZ_CHECK(error.kind() == KanbanError::Kind::InvalidResponse);
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Three lines: the API URL, the attachment's url, a redirect's Location.
    const auto [apiText, rest] = FuzzInput::split(FuzzInput::bytes(data, size), '\n');
    const auto [address, location] = FuzzInput::split(rest, '\n');
    const QUrl api(FuzzInput::text(apiText));

    const auto first = resolved(FuzzInput::text(address), api);
    if (!first)
        return 0;
    checkSendable(*first);
    FUZZ_CHECK(
        AttachmentLocation::sharesOrigin(*first, api) == AttachmentLocation::sharesOrigin(api, *first));

    const auto second = resolved(FuzzInput::text(location), *first);
    if (!second)
        return 0;
    checkSendable(*second);
    FUZZ_CHECK(
        AttachmentLocation::sharesOrigin(*second, api) == AttachmentLocation::sharesOrigin(api, *second));
    FUZZ_CHECK(AttachmentLocation::sharesOrigin(*second, *first)
        == AttachmentLocation::sharesOrigin(*first, *second));
    return 0;
}
