// Image bytes from a download, the disk cache or a data address: the store's
// validation (a decode to at most 1 pixel) and the preview page's conversion
// to a PNG of at most 1600 pixels. Both fail only with invalidResponse; what
// they hand out is a picture within its bound, and the preview is a PNG that
// reads back at the size it was made with.
#include "Client/KanbanError.h"
#include "FuzzCheck.h"
#include "ImageTarget.h"
#include "Models/AttachmentImageModel.h"
#include "Preview/PreviewImageHandler.h"

#include <QImage>
#include <algorithm>
#include <optional>

namespace {

template<typename Operation> auto refusedOrDone(Operation operation) -> std::optional<decltype(operation())>
{
    try {
        return operation();
    } catch (const KanbanError &error) {
        FUZZ_CHECK(error.kind() == KanbanError::Kind::InvalidResponse);
        return std::nullopt;
    }
}

void checkBounded(const QSize &size, int maximumPixels)
{
    FUZZ_CHECK(size.width() >= 1 && size.height() >= 1);
    FUZZ_CHECK(std::max(size.width(), size.height()) <= maximumPixels);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startImageTarget(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto thumbnail = refusedOrDone([&] { return AttachmentImageModel::decode(bytes, 1); }))
        checkBounded(thumbnail->size(), 1);

    const auto png = refusedOrDone([&] { return PreviewImageHandler::preview(bytes); });
    if (!png)
        return 0;
    FUZZ_CHECK(png->startsWith("\x89PNG\r\n\x1a\n"));
    const QImage shown = QImage::fromData(*png, "PNG");
    FUZZ_CHECK(!shown.isNull());
    checkBounded(shown.size(), PreviewImageHandler::maximumPixels);
    const QImage decoded = AttachmentImageModel::decode(bytes, PreviewImageHandler::maximumPixels);
    FUZZ_CHECK(shown.size() == decoded.size());
    return 0;
}
