// Images written as "data:image/" addresses in a description or comment,
// decoded locally by the attachment image store. Decoding fails only with
// invalidResponse. What it accepts has a ";base64" marker right before the
// first comma, Base64 text without anything else in it after the comma, and
// bytes that are exactly that text decoded and open as an image within bounds.
#include "Client/KanbanError.h"
#include "FuzzCheck.h"
#include "ImageTarget.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startImageTarget(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The store hands over only addresses with this prefix.
    const QString url = QStringLiteral("data:image/") + FuzzInput::text(FuzzInput::bytes(data, size));
    QByteArray bytes;
    try {
        bytes = AttachmentImageStore::dataURLBytes(url);
    } catch (const KanbanError &error) {
        FUZZ_CHECK(error.kind() == KanbanError::Kind::InvalidResponse);
        return 0;
    }

    const qsizetype comma = url.indexOf(u',');
    FUZZ_CHECK(comma >= 0);
    FUZZ_CHECK(QStringView(url).first(comma).endsWith(u";base64"));
    const QString payload = url.sliced(comma + 1);
    static const QRegularExpression base64(QStringLiteral("\\A[A-Za-z0-9+/]*={0,2}\\z"));
    FUZZ_CHECK(base64.match(payload).hasMatch());
    FUZZ_CHECK(QByteArray::fromBase64(payload.toLatin1()) == bytes);
    FUZZ_CHECK(!bytes.isEmpty() && bytes.size() <= AttachmentImageModel::maximumDecodedBytes);
    const QImage image = AttachmentImageModel::decode(bytes, 1);
    FUZZ_CHECK(image.width() == 1 && image.height() == 1);
    return 0;
}
