#include "AttachmentImageModel.h"

#include "AttachmentImageStore.h"
#include "AttachmentSelection.h"
#include "Client/KanbanError.h"
#include "DecodeBudget.h"
#include "DeepPngDecoder.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "TaskScope.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QTransform>

namespace {

// Enough for the largest image allowed, decoded at 8 bytes a pixel (16-bit
// channels) before it is scaled; in MiB, as QImageReader counts.
constexpr int allocationLimitMiB
    = int((AttachmentImageModel::maximumImagePixels * 8 + (1 << 20) - 1) / (1 << 20));

// The size the picture decodes to. A GIF decodes to its whole canvas (its
// header's screen size), while the reader may report its first frame: a file
// of a few dozen bytes would otherwise pass as one pixel and fill a canvas of
// hundreds of megabytes. A screen without width or height is refused (an
// invalid size): the decoder would work one out from the frames as it goes.
QSize pictureSize(QImageReader &reader, const QByteArray &data)
{
    const QSize reported = reader.size();
    if (reader.format() != "gif")
        return reported;
    if (data.size() < 10)
        return {};
    const auto le16 = [&](int at) { return int(quint8(data[at])) | int(quint8(data[at + 1])) << 8; };
    return { le16(6), le16(8) };
}

// What Qt's reader holds at its peak, at 4 bytes a pixel: the picture as it
// decodes it beside the one handed out. JPEG decodes reduced by the largest
// power of two up to 8 that keeps it at least the size asked for; a PNG that
// is not interlaced is scaled row by row as it is read (one target-sized
// picture beside the rows); the other readers are taken to decode the whole
// picture.
qint64 readerWorkingBytes(const QByteArray &format, const QByteArray &data, QSize size, QSize target)
{
    qint64 width = size.width();
    qint64 height = size.height();
    const qint64 shown = qint64(target.width()) * target.height() * 4;
    const bool interlacedPng = data.size() > 28 && data[28] != 0;
    if (format == "png" && !interlacedPng && target != size)
        return 2 * shown + width * 8;
    if (format == "jpeg") {
        const qint64 ratio = std::min(width / target.width(), height / target.height());
        const qint64 reduction = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
        width = (width + reduction - 1) / reduction;
        height = (height + reduction - 1) / reduction;
    }
    return width * height * 4 + shown;
}

// The stored orientation applied, in the order Qt's readers apply it.
QImage orientedImage(QImage image, QImageIOHandler::Transformations orientation)
{
    if (orientation == QImageIOHandler::TransformationNone || image.isNull())
        return image;
    if (orientation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(orientation & QImageIOHandler::TransformationMirror,
        orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace

AttachmentImageModel::AttachmentImageModel(QObject *parent) : QObject(parent) { }

AttachmentImageModel::~AttachmentImageModel() = default;

QImage AttachmentImageModel::decode(const QByteArray &data, int maximumPixels)
{
    if (data.size() > maximumDecodedBytes || maximumPixels < 1 || maximumPixels > maximumSide)
        throw KanbanError::invalidResponse();
    QByteArray bytes = data; // shared, never copied: QBuffer wants a non-const array
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        throw KanbanError::invalidResponse();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = pictureSize(reader, data);
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0
        || qint64(size.width()) * qint64(size.height()) > maximumImagePixels)
        throw KanbanError::invalidResponse();
    reader.setAllocationLimit(std::max(QImageReader::allocationLimit(), allocationLimitMiB));
    reader.setAutoTransform(true);
    // Scaled in the stored orientation: turning it keeps the longer side.
    const int longer = std::max(size.width(), size.height());
    const QSize target = longer > maximumPixels
        ? size.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio).expandedTo({ 1, 1 })
        : size;
    const bool deepPng = reader.format() == "png" && DeepPngDecoder::handles(data);
    QImage image;
    if (deepPng) {
        const auto share = DecodeBudget::shared().take(DeepPngDecoder::workingBytes(data, target));
        image = DeepPngDecoder::decode(data, target, maximumImagePixels);
        image = orientedImage(std::move(image), reader.transformation());
    } else {
        const auto share
            = DecodeBudget::shared().take(readerWorkingBytes(reader.format(), data, size, target));
        if (target != size)
            reader.setScaledSize(target);
        image = reader.read();
    }
    if (image.isNull())
        throw KanbanError::invalidResponse();
    // Should a format still decode to another size than it announced, the
    // picture itself is held to both bounds.
    if (qint64(image.width()) * qint64(image.height()) > maximumImagePixels)
        throw KanbanError::invalidResponse();
    if (std::max(image.width(), image.height()) > maximumPixels) {
        const QSize bounded
            = image.size().scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio).expandedTo({ 1, 1 });
        image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            throw KanbanError::invalidResponse();
    }
    image.setDevicePixelRatio(1);
    return image;
}

QCoro::Task<> AttachmentImageModel::load(
    TicketAttachment attachment, AttachmentImageStore *store, int maximumPixels, CancellationToken cancel)
{
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    setLoading(true);
    setError({});
    setImage({});

    const QPointer<AttachmentImageModel> self(this);
    try {
        if (!store)
            throw KanbanError::invalidSession();
        // Tasks are named, never temporaries inside the co_await: g++ 12 destroys those twice.
        auto fetching = store->data(std::move(attachment));
        const QByteArray bytes = co_await std::move(fetching);
        if (cancel.isCancelled())
            throw QuietStop {};
        auto job = [bytes, maximumPixels] { return decode(bytes, maximumPixels); };
        auto decoding = SerialQueue::perform(SerialQueue::make(), std::move(job));
        QImage image = co_await std::move(decoding);
        if (cancel.isCancelled())
            throw QuietStop {};
        if (self && self->m_generation == generation)
            self->setImage(std::move(image));
    } catch (...) {
        // The view shows one sentence for every failure; the log says which it was.
        if (!cancel.isCancelled())
            qCDebug(lcImages, "attachment image failed: %s",
                qUtf8Printable(AttachmentImageStore::describeFailure(std::current_exception())));
        if (self && self->m_generation == generation && !cancel.isCancelled())
            self->setError(QString(failureText));
    }
    if (self && self->m_generation == generation)
        self->setLoading(false);
}

void AttachmentImageModel::loadIn(
    AttachmentSelection *selection, AttachmentImageStore *store, int maximumPixels, TaskScope *scope)
{
    const std::optional<TicketAttachment> attachment = selection ? selection->current() : std::nullopt;
    if (!attachment)
        return;
    load(*attachment, store, maximumPixels, TaskScope::tokenOf(scope));
}

void AttachmentImageModel::setImage(QImage image)
{
    if (image.isNull() && m_image.isNull())
        return;
    if (!image.isNull() && image.cacheKey() == m_image.cacheKey())
        return;
    m_image = std::move(image);
    Q_EMIT imageChanged();
}

void AttachmentImageModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void AttachmentImageModel::setError(QString error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}
