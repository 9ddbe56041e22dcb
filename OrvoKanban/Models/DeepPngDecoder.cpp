/*
 * Decodes 16-bit PNGs to a target size no larger than the source, with libpng delivering 8-bit
 * RGBA rows. decode fills a Reading, read makes the reading calls behind one setjmp, and decode
 * then finishes the image and tags its colour space. Plain pictures are averaged row by row
 * through addRow and flushRow without ever being held at full size; interlaced ones are read whole
 * and scaled afterwards. workingBytes estimates the memory from the header alone, so it can be
 * asked before any decoding.
 */
#include "DeepPngDecoder.h"

#include "Client/KanbanError.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

namespace {

constexpr unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr int channels = 4; // every row is read as 8-bit RGBA

struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int depth = 0;
    bool interlaced = false;
};

quint32 bigEndian32(const unsigned char *at)
{
    // Each byte is widened before its shift, so a high first byte cannot run into the sign bit of
    // an int. The bytes 0, 0, 1, 0 give 256.
    return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
}

// The IHDR chunk, which must come first; libpng checks it again while reading.
std::optional<Header> headerOf(const QByteArray &data)
{
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length 4, type 4, data 13 and
    // checksum 4. The fixed offsets below rely on this.
    if (data.size() < 33)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (std::memcmp(bytes, signature, sizeof signature) != 0 || bigEndian32(bytes + 8) != 13
        || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return Header { bigEndian32(bytes + 16), bigEndian32(bytes + 20), bytes[24], bytes[28] != 0 };
}

// Everything a decode owns. It lives in the caller's frame, outside the
// function that calls setjmp, so a longjmp out of libpng skips no destructor.
struct Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Borrowed from the caller's QByteArray, which must stay alive and unchanged while libpng
    // reads.
    const unsigned char *data = nullptr;
    size_t size = 0;
    size_t offset = 0;

    QSize target;
    qint64 maximumPixels = 0;
    bool alpha = false;
    std::vector<unsigned char> row;
    std::vector<quint64> sums; // premultiplied, per target pixel of the current target row
    std::vector<int> column; // target column of each source column
    std::vector<int> columnWidth; // source columns in each target column
    std::vector<png_bytep> rows; // interlaced: the whole picture's rows
    QImage whole; // interlaced: the picture at full size
    QImage image;
    QByteArray iccProfile;
    bool srgb = false;

    ~Reading()
    {
        // The info struct may be missing when its creation failed, and libpng accepts null for it.
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto *reading = static_cast<Reading *>(png_get_io_ptr(png));
    // Written as a subtraction because offset never exceeds size, so it cannot wrap as offset +
    // length could.
    if (length > reading->size - reading->offset)
        png_error(png, "truncated");
    std::memcpy(out, reading->data + reading->offset, length);
    reading->offset += length;
}

// libpng requires its error handler not to return; this one jumps back to the setjmp in read.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

// Allocation happens here, between libpng calls: a failure throws, and the
// exception leaves through frames that hold nothing to destroy.
void prepareScaledRows(Reading &reading, int width)
{
    const int targetWidth = reading.target.width();
    reading.row.assign(size_t(width) * channels, 0);
    reading.sums.assign(size_t(targetWidth) * channels, 0);
    reading.column.resize(size_t(width));
    reading.columnWidth.assign(size_t(targetWidth), 0);
    for (int x = 0; x < width; ++x) {
        // Scaling 5 columns to 2 sends x = 0, 1, 2 to column 0 and x = 3, 4 to column 1, giving
        // widths 3 and 2. As read refuses a target wider than the source, every target column gets
        // at least one source column, and flushRow never divides by zero.
        const int tx = int(qint64(x) * targetWidth / width);
        reading.column[size_t(x)] = tx;
        ++reading.columnWidth[size_t(tx)];
    }
    reading.image = QImage(
        reading.target, reading.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    if (reading.image.isNull())
        throw KanbanError::invalidResponse();
}

// Adds one source row to the sums, with colours weighted by alpha so that transparent pixels do
// not tint the average. A value of 200 at alpha 128 adds (25600 + 127) / 255 = 100.
void addRow(Reading &reading)
{
    const unsigned char *pixel = reading.row.data();
    const size_t width = reading.column.size();
    quint64 *const sums = reading.sums.data();
    for (size_t x = 0; x < width; ++x, pixel += channels) {
        quint64 *sum = sums + size_t(reading.column[x]) * channels;
        const unsigned a = pixel[3];
        // Opaque pixels would come out of the weighting unchanged, so the divisions are skipped.
        if (a == 255) {
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
        } else {
            sum[0] += (pixel[0] * a + 127) / 255;
            sum[1] += (pixel[1] * a + 127) / 255;
            sum[2] += (pixel[2] * a + 127) / 255;
        }
        sum[3] += a;
    }
}

// Writes the averages of the rows added since the last flush as target row y.
void flushRow(Reading &reading, int y, int rowsAdded)
{
    unsigned char *out = reading.image.scanLine(y);
    quint64 *sum = reading.sums.data();
    for (int tx = 0; tx < reading.target.width(); ++tx, sum += channels, out += channels) {
        // The number of source pixels behind this target pixel. With 3 columns and 2 rows it is 6,
        // and a sum of 1000 becomes (1000 + 3) / 6 = 167, rounded to nearest.
        const quint64 count = quint64(reading.columnWidth[size_t(tx)]) * quint64(rowsAdded);
        for (int c = 0; c < channels; ++c)
            out[c] = (unsigned char)std::min<quint64>(255, (sum[c] + count / 2) / count);
        if (!reading.alpha)
            out[3] = 255;
    }
    // The next target row must start from zero, or it would include this one.
    std::fill(reading.sums.begin(), reading.sums.end(), 0);
}

void prepareWhole(Reading &reading, int width, int height)
{
    reading.whole = QImage(width, height, reading.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (reading.whole.isNull())
        throw KanbanError::invalidResponse();
    // libpng writes through these pointers, so whole must not be reassigned or detached until
    // png_read_image is done.
    reading.rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        reading.rows[size_t(y)] = reading.whole.scanLine(y);
}

void keepColourSpace(Reading &reading)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // The profile memory belongs to libpng, so it is copied here to outlast the read structs.
    if (png_get_iCCP(reading.png, reading.info, &name, &compression, &profile, &length) && profile
        && length > 0)
        reading.iccProfile = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(length));
    int intent = 0;
    reading.srgb = png_get_sRGB(reading.png, reading.info, &intent) != 0;
}

// Only plain values live in this frame; libpng's errors jump back to the
// setjmp and leave through the return.
bool read(Reading &reading)
{
    // An error in any later libpng call returns here a second time with a nonzero value. The
    // branch reads no local, since those changed after setjmp may have lost their values.
    if (setjmp(png_jmpbuf(reading.png)))
        return false;
    png_set_read_fn(reading.png, &reading, readBytes);
    png_read_info(reading.png, reading.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(
        reading.png, reading.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Checked before anything is allocated for pixels. The product is taken in 64 bits, where two
    // PNG dimensions cannot overflow it, and a target larger than the source is refused because
    // some of its pixels would have no source.
    if (width == 0 || height == 0 || qint64(width) * qint64(height) > reading.maximumPixels
        || qint64(reading.target.width()) > qint64(width) || qint64(reading.target.height()) > qint64(height))
        return false;
    reading.alpha
        = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(reading.png, reading.info, PNG_INFO_tRNS);
    keepColourSpace(reading);

    // Scales 16-bit samples to 8 bits with rounding, rather than dropping the low byte.
    png_set_scale_16(reading.png);
    png_set_expand(reading.png); // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_gray_to_rgb(reading.png);
    // Pictures with neither an alpha channel nor tRNS get an opaque fourth byte, so every kind
    // arrives with four channels.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(reading.png, reading.info, PNG_INFO_tRNS))
        png_set_filler(reading.png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(reading.png);
    // Applies the transformations requested above, which must all be set by now; only after this
    // does the row size reflect them.
    png_read_update_info(reading.png, reading.info);
    // The row buffers hold width * 4 bytes, so any other row size would make libpng write past
    // them or leave gaps.
    if (png_get_rowbytes(reading.png, reading.info) != size_t(width) * channels)
        return false;

    // Interlaced rows are complete only after the last pass, so they cannot be averaged as they
    // arrive.
    if (passes > 1) {
        prepareWhole(reading, int(width), int(height));
        png_read_image(reading.png, reading.rows.data());
        return true;
    }
    prepareScaledRows(reading, int(width));
    const int targetHeight = reading.target.height();
    int targetRow = 0;
    int rowsAdded = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(reading.png, reading.row.data(), nullptr);
        addRow(reading);
        ++rowsAdded;
        // The target row that the next source row belongs to. For 5 rows to 2, next becomes 1
        // after the third row, which flushes row 0 with 3 rows, and 2 after the fifth, which
        // flushes row 1 with the other 2.
        const int next = int(qint64(y + 1) * targetHeight / qint64(height));
        if (next != targetRow || y + 1 == height) {
            flushRow(reading, targetRow, rowsAdded);
            targetRow = next;
            rowsAdded = 0;
        }
    }
    return true;
}

} // namespace

bool DeepPngDecoder::handles(const QByteArray &data)
{
    const auto header = headerOf(data);
    return header && header->depth == 16;
}

// Returns 0 for an unreadable header or an empty target. With a 4-byte int, 1000 x 500 down to 100
// x 50 needs 20000 for the result, 24000 for source rows and 3200 for sums, 47200 in all;
// interlacing adds 2000000 for the full picture.
qint64 DeepPngDecoder::workingBytes(const QByteArray &data, QSize target)
{
    const auto header = headerOf(data);
    if (!header || header->width == 0 || header->height == 0 || target.isEmpty())
        return 0;
    const qint64 shown = qint64(target.width()) * target.height() * channels;
    // libpng's current and previous row at 16-bit RGBA, the 8-bit row and the
    // column table, then the sums of one target row.
    const qint64 rows = qint64(header->width) * (2 * 8 + channels + int(sizeof(int)))
        + qint64(target.width()) * channels * qint64(sizeof(quint64));
    if (header->interlaced)
        return qint64(header->width) * qint64(header->height) * channels + shown + rows;
    return shown + rows;
}

QImage DeepPngDecoder::decode(const QByteArray &data, QSize target, qint64 maximumPixels)
{
    if (!handles(data) || target.isEmpty())
        throw KanbanError::invalidResponse();
    Reading reading;
    reading.data = reinterpret_cast<const unsigned char *>(data.constData());
    reading.size = size_t(data.size());
    reading.target = target;
    reading.maximumPixels = maximumPixels;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!reading.png)
        throw KanbanError::invalidResponse();
    reading.info = png_create_info_struct(reading.png);
    if (!reading.info)
        throw KanbanError::invalidResponse();
    // Lets libpng treat recoverable faults as warnings, which ignoreWarning drops, so they do not
    // end the decode.
    png_set_benign_errors(reading.png, 1);
    // libpng's default, stated: it bounds the row buffers whatever the pixel bound allows.
    png_set_user_limits(reading.png, 1000000, 1000000);
    if (!read(reading))
        throw KanbanError::invalidResponse();

    QImage image;
    // Only the interlaced path fills whole. When it already has the target size it is moved out
    // without scaling.
    if (!reading.whole.isNull()) {
        image = reading.whole.size() == target
            ? std::move(reading.whole)
            : reading.whole.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Releases the full-size pixels as soon as the scaled copy exists.
        reading.whole = {};
        if (image.isNull())
            throw KanbanError::invalidResponse();
    } else {
        image = std::move(reading.image);
    }
    // An embedded profile takes precedence over the sRGB chunk; if Qt cannot use it, the image
    // stays untagged. setColorSpace only labels the pixels and converts nothing.
    if (!reading.iccProfile.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(reading.iccProfile);
        if (space.isValid())
            image.setColorSpace(space);
    } else if (reading.srgb) {
        image.setColorSpace(QColorSpace::SRgb);
    }
    return image;
}
