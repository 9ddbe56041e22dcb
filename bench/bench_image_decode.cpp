// Decoding a photograph-sized attachment: the viewer's decode, and the preview
// page's 1600-pixel PNG beside the same conversion at Qt's default PNG
// compression, which the page's must beat at least fourfold. Both run on the
// thread pool in the application; one case checks that through SerialQueue.
#include "Files/SerialQueue.h"
#include "Models/AttachmentImageModel.h"
#include "Preview/PreviewImageHandler.h"

#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr QSize sourceSize { 5000, 3000 };
// What PreviewImageHandler writes; Qt maps qualities 80 to 89 to zlib level 1.
constexpr int previewQuality = 85;
constexpr int defaultQuality = -1;
constexpr double goalRatio = 4;

// Gradients, a wave, overlapping translucent shapes and a little noise: enough
// structure that neither codec finds the picture trivial, as with a photograph.
// The noise stays small so the PNG fits under the decoder's byte limit.
QImage sourcePicture()
{
    QImage image(sourceSize, QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int wave = int(100 * std::sin(x / 137.0) * std::cos(y / 91.0));
            line[x] = qRgb(255 * x / w, 255 * y / h, 128 + wave);
        }
    }

    // A fixed seed, so every run measures the same picture.
    quint32 state = 20261218;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        const QRectF box(next() % w, next() % h, 40 + next() % 900, 40 + next() % 700);
        const QColor colour(next() % 256, next() % 256, next() % 256, 60 + next() % 160);
        QRadialGradient gradient(box.center(), std::max(box.width(), box.height()) / 2);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour.darker(150 + next() % 150));
        painter.setBrush(gradient);
        painter.setPen(QPen(colour.lighter(), 1 + next() % 12));
        painter.save();
        painter.translate(box.center());
        painter.rotate(next() % 360);
        painter.translate(-box.center());
        if (i % 3 == 0)
            painter.drawEllipse(box);
        else if (i % 3 == 1)
            painter.drawRoundedRect(box, 30, 30);
        else
            painter.drawRect(box);
        painter.restore();
    }
    painter.end();

    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 noise = next();
            const auto shift = [noise](int value, int bits) {
                return std::clamp(value + int((noise >> bits) % 7) - 3, 0, 255);
            };
            const QRgb p = line[x];
            line[x] = qRgb(shift(qRed(p), 0), shift(qGreen(p), 8), shift(qBlue(p), 16));
        }
    }
    return image;
}

// A negative quality leaves the writer at Qt's default.
QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("Cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

void viewerDecode(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        const QImage image = AttachmentImageModel::decode(bytes, AttachmentImageModel::viewerMaximumPixels);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The decode half of a preview conversion, to tell it from the encode.
void previewDecode(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        const QImage image = AttachmentImageModel::decode(bytes, PreviewImageHandler::maximumPixels);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void previewConversion(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        const QByteArray png = PreviewImageHandler::preview(bytes);
        benchmark::DoNotOptimize(png.constData());
    }
}

void defaultConversion(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        const QImage image = AttachmentImageModel::decode(bytes, PreviewImageHandler::maximumPixels);
        const QByteArray png = encoded(image, "png", defaultQuality);
        benchmark::DoNotOptimize(png.constData());
    }
}

void pngEncode(benchmark::State &state, const QImage &image, int quality)
{
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray png = encoded(image, "png", quality);
        size = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(size);
}

// As the preview page does it: posted to a queue from the event loop, which
// QCoro::waitFor spins until the pool thread hands the PNG back.
void previewOffMainThread(benchmark::State &state, const QByteArray &bytes)
{
    QThread *const mainThread = QCoreApplication::instance()->thread();
    for (auto _ : state) {
        auto ranOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto converting = SerialQueue::perform(SerialQueue::make(), [bytes, ranOn] {
            ranOn->store(QThread::currentThread());
            return PreviewImageHandler::preview(bytes);
        });
        const QByteArray png = QCoro::waitFor(std::move(converting));
        benchmark::DoNotOptimize(png.constData());
        const QThread *const thread = ranOn->load();
        if (!thread || thread == mainThread) {
            state.SkipWithError("the conversion ran on the main thread");
            break;
        }
    }
}

// Keeps each case's wall time, for the ratios printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // A reporter of one's own ignores --benchmark_color; colour only a terminal.
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions the median comes after the runs and replaces them.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && !run.error_occurred)
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    [[nodiscard]] std::optional<double> time(const std::string &name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::map<std::string, double> m_times;
};

double milliseconds(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

// Qualities that give the same bytes share a zlib level; the default shows
// up as the range it matches. Each range is timed on its middle quality.
void printQualitySweep(const QImage &image, const RecordingReporter &reporter)
{
    const QByteArray byDefault = encoded(image, "png", defaultQuality);
    std::printf("\nPNG quality sweep on the 1600-px picture (default writes %lld bytes);\n"
                "estimated conversions: measured decode + this encode, speed-up over the default:\n",
        qlonglong(byDefault.size()));
    int first = 0;
    QByteArray range = encoded(image, "png", 0);
    for (int quality = 1; quality <= 101; ++quality) {
        const QByteArray next = quality <= 100 ? encoded(image, "png", quality) : QByteArray();
        if (quality <= 100 && next == range)
            continue;
        const int middle = (first + quality - 1) / 2;
        const double encodeTime
            = milliseconds([&] { benchmark::DoNotOptimize(encoded(image, "png", middle)); });
        std::printf("  quality %3d-%3d: %9lld bytes, encode %7.1f ms%s", first, quality - 1,
            qlonglong(range.size()), encodeTime, range == byDefault ? "  (same as default)" : "");
        // A conversion is its decode plus its encode, both measured above.
        for (const char *source : { "jpeg", "png" }) {
            const auto decodeTime = reporter.time(std::string("decode1600/") + source);
            const auto defaultTime = reporter.time(std::string("conversion/") + source + "/default");
            if (decodeTime && defaultTime)
                std::printf("; %s ~%.0f ms, %.2fx", source, *decodeTime + encodeTime,
                    *defaultTime / (*decodeTime + encodeTime));
        }
        std::printf("\n");
        first = quality;
        range = next;
    }
}

void printSummary(const RecordingReporter &reporter, const char *source)
{
    const std::string name(source);
    const auto ours = reporter.time("conversion/" + name + "/quality85");
    const auto byDefault = reporter.time("conversion/" + name + "/default");
    const auto encodeOurs = reporter.time("encode/" + name + "/quality85");
    const auto encodeDefault = reporter.time("encode/" + name + "/default");
    if (const auto decode = reporter.time("viewerDecode/" + name))
        std::printf("%s: viewer decode (4096 px) %.1f ms\n", source, *decode);
    if (encodeOurs && encodeDefault)
        std::printf(
            "%s: PNG encode of the 1600-px picture: default %.1f ms, quality 85 %.1f ms, ratio %.2fx\n",
            source, *encodeDefault, *encodeOurs, *encodeDefault / *encodeOurs);
    if (ours && byDefault)
        std::printf("%s: 1600-px conversion: default %.1f ms, ours %.1f ms, ratio %.2fx (goal %.0fx: %s)\n",
            source, *byDefault, *ours, *byDefault / *ours, goalRatio,
            *byDefault / *ours >= goalRatio ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    // Image plugins need a GUI application, which needs no screen here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QImage picture = sourcePicture();
    struct Source {
        const char *name;
        QByteArray bytes;
        QImage preview; // the 1600-px decode, for the encode-only cases
    };
    std::vector<Source> sources { { "jpeg", encoded(picture, "jpeg", 90), {} },
        { "png", encoded(picture, "png", defaultQuality), {} } };
    for (Source &source : sources) {
        try {
            source.preview = AttachmentImageModel::decode(source.bytes, PreviewImageHandler::maximumPixels);
            (void)PreviewImageHandler::preview(source.bytes);
        } catch (...) {
            std::fprintf(stderr, "The %s picture (%lld bytes) does not decode\n", source.name,
                qlonglong(source.bytes.size()));
            return 1;
        }
        std::printf("%s: %dx%d, %lld bytes; preview %dx%d\n", source.name, picture.width(), picture.height(),
            qlonglong(source.bytes.size()), source.preview.width(), source.preview.height());
    }

    for (const Source &source : sources) {
        const std::string name(source.name);
        const auto add = [&](const std::string &label, auto work, auto... arguments) {
            benchmark::RegisterBenchmark(label.c_str(), work, arguments...)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0) // several runs of even the slowest case
                ->UseRealTime();
        };
        add("viewerDecode/" + name, viewerDecode, source.bytes);
        add("decode1600/" + name, previewDecode, source.bytes);
        add("conversion/" + name + "/quality85", previewConversion, source.bytes);
        add("conversion/" + name + "/default", defaultConversion, source.bytes);
        add("encode/" + name + "/quality85", pngEncode, source.preview, previewQuality);
        add("encode/" + name + "/default", pngEncode, source.preview, defaultQuality);
        add("offMainThread/" + name, previewOffMainThread, source.bytes);
    }

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const Source &source : sources)
        printSummary(reporter, source.name);
    if (reporter.time("encode/jpeg/default"))
        printQualitySweep(sources.front().preview, reporter);
    benchmark::Shutdown();
    return 0;
}
