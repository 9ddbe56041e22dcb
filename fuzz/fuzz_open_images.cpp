// The page's "openImages" message, any JSON value the web channel may deliver.
// A body that is not an object with a string "selected" and an "images" array
// of string-only objects means nothing. Otherwise the viewer gets every entry
// with a source, in page order, as an image with id -1 - position and its
// title (or "Image"), opened at the first one whose source is the selected one;
// without such an entry the message means nothing either.
#include "FuzzCheck.h"
#include "Preview/PreviewBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The body as the page may post it, a bare string or number included.
std::optional<QJsonValue> body(QByteArrayView input)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + input.toByteArray() + "]");
    if (!document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

// Whether the body has the message's shape, and the images it names.
bool wellFormed(const QJsonValue &value)
{
    if (!value.isObject() || !value[QLatin1String("selected")].isString()
        || !value[QLatin1String("images")].isArray())
        return false;
    for (const QJsonValue &entry : value[QLatin1String("images")].toArray()) {
        if (!entry.isObject())
            return false;
        const QJsonObject object = entry.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (!member.value().isString())
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto message = body(FuzzInput::bytes(data, size));
    if (!message)
        return 0;
    const std::optional<PreviewImageChoice> choice = PreviewImageBridge::choice(*message);
    if (!wellFormed(*message)) {
        FUZZ_CHECK(!choice);
        return 0;
    }

    const QString selected = (*message)[QLatin1String("selected")].toString();
    const QJsonArray entries = (*message)[QLatin1String("images")].toArray();
    QList<TicketAttachment> expected;
    for (qsizetype position = 0; position < entries.size(); ++position) {
        const QJsonObject entry = entries.at(position).toObject();
        const QString source = entry.value(QLatin1String("source")).toString();
        if (source.isEmpty())
            continue;
        const QJsonValue title = entry.value(QLatin1String("title"));
        expected.append(TicketAttachment::inlineImage(
            source, title.isUndefined() ? QStringLiteral("Image") : title.toString(), -1 - position));
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < expected.size() && index < 0; ++i) {
        if (expected.at(i).url == selected)
            index = i;
    }
    if (index < 0) {
        FUZZ_CHECK(!choice);
        return 0;
    }

    FUZZ_CHECK(choice);
    FUZZ_CHECK(choice->attachments == expected);
    FUZZ_CHECK(choice->index == index);
    FUZZ_CHECK(choice->id == expected.at(index).id);
    for (const TicketAttachment &image : std::as_const(choice->attachments)) {
        FUZZ_CHECK(image.isImage());
        FUZZ_CHECK(image.id < 0);
    }
    return 0;
}
