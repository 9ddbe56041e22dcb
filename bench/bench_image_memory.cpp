// Peak memory of a ticket that shows many large 16-bit PNGs, as the ticket
// detail handles them: each image is validated on the store's one queue (a
// decode to 1 pixel), then converted for the preview page (a decode to 1600
// pixels, encoded as PNG) on a queue of its own, all of them at once. Prints
// the peak resident size of this process (getrusage's ru_maxrss) before and
// after; run it once per build to compare, since the peak never goes down.
//
//   bench_image_memory [--images 20] [--side 8944] [--depth 16|8] [--viewer]
//
// --viewer also decodes every image for the viewer (4096 pixels), one after
// another, as paging through them does.
#include "Files/SerialQueue.h"
#include "Models/AttachmentImageModel.h"
#include "Preview/PreviewImageHandler.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <sys/resource.h>
#include <vector>

namespace {

long peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<QByteArray *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

[[noreturn]] void failWriting(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "Cannot write the PNG: %s\n", message);
    std::abort();
}

// A smooth RGBA picture, written one row at a time so that making it costs
// one row of memory: what a scan or a rendering exported at 16 bits looks like
// to the decoder (its size on disk is small, its pixels are many).
QByteArray picture(int side, int depth, int seed)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failWriting, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), depth, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (depth == 16)
        png_set_swap(png); // rows are filled in host order below
    const int channels = 4;
    const int bytesPerSample = depth / 8;
    std::vector<unsigned char> row(size_t(side) * channels * bytesPerSample);
    const int top = (1 << depth) - 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const unsigned values[channels]
                = { unsigned(qint64(top) * x / side), unsigned(qint64(top) * y / side),
                      unsigned((seed * 2477 + x / 64 * 97) & top), unsigned(top) };
            for (int c = 0; c < channels; ++c) {
                unsigned char *sample = row.data() + (size_t(x) * channels + c) * bytesPerSample;
                if (depth == 16) {
                    const auto value = quint16(values[c]);
                    std::memcpy(sample, &value, 2);
                } else {
                    *sample = quint8(values[c]);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QCoro::Task<> showInTicket(std::shared_ptr<SerialQueue> validation, QByteArray bytes, int &left, bool &failed)
{
    try {
        auto validating
            = SerialQueue::perform(validation, [bytes] { (void)AttachmentImageModel::decode(bytes, 1); });
        co_await std::move(validating);
        auto converting = SerialQueue::perform(
            SerialQueue::make(), [bytes] { return PreviewImageHandler::preview(bytes); });
        const QByteArray png = co_await std::move(converting);
        if (png.isEmpty())
            failed = true;
    } catch (...) {
        failed = true;
    }
    if (--left == 0)
        QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    int images = 20;
    int side = 8944;
    int depth = 16;
    bool viewer = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (option == "--images" && hasValue)
            images = std::atoi(argv[++i]);
        else if (option == "--side" && hasValue)
            side = std::atoi(argv[++i]);
        else if (option == "--depth" && hasValue)
            depth = std::atoi(argv[++i]);
        else if (option == "--viewer")
            viewer = true;
        else {
            std::fprintf(
                stderr, "usage: %s [--images N] [--side PIXELS] [--depth 16|8] [--viewer]\n", argv[0]);
            return 2;
        }
    }
    if (images < 1 || side < 1 || (depth != 8 && depth != 16)) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }

    std::vector<QByteArray> files;
    qint64 total = 0;
    for (int i = 0; i < images; ++i) {
        files.push_back(picture(side, depth, i));
        total += files.back().size();
    }
    const long before = peakResidentKiB();
    std::printf(
        "%d images of %d x %d, %d bits a channel, RGBA, %lld bytes each on average; %d pool threads\n",
        images, side, side, depth, qlonglong(total / images),
        QThreadPool::globalInstance()->maxThreadCount());
    std::printf("peak resident size before decoding: %.1f MiB\n", before / 1024.0);

    QElapsedTimer timer;
    timer.start();
    int left = images;
    bool failed = false;
    const auto validation = SerialQueue::make();
    for (const QByteArray &bytes : files)
        showInTicket(validation, bytes, left, failed);
    app.exec();
    std::printf("ticket: %d previews in %.1f s%s; peak resident size %.1f MiB\n", images,
        timer.nsecsElapsed() / 1e9, failed ? " (SOME FAILED)" : "", peakResidentKiB() / 1024.0);

    if (viewer) {
        timer.restart();
        bool viewerFailed = false;
        for (const QByteArray &bytes : files) {
            try {
                const QImage image
                    = AttachmentImageModel::decode(bytes, AttachmentImageModel::viewerMaximumPixels);
                viewerFailed = viewerFailed || image.isNull();
            } catch (...) {
                viewerFailed = true;
            }
        }
        std::printf("viewer: %d decodes in %.1f s%s; peak resident size %.1f MiB\n", images,
            timer.nsecsElapsed() / 1e9, viewerFailed ? " (SOME FAILED)" : "", peakResidentKiB() / 1024.0);
    }
    return failed ? 1 : 0;
}
