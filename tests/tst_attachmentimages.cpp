/*
 * Runs the path of a ticket's image from download to picture against a local fake service, and the
 * disk cache and decoders along that path on their own. Helpers at the top build images byte by
 * byte or through Qt and libpng, and reduce a coroutine's result or exception to a short string
 * that can be compared. A store turns an attachment into bytes, taking them from memory, from disk
 * or by a download, and the model decodes those bytes at a bounded size. The tests tell these
 * sources apart by counting requests or fetch calls, so the service log and the image folder are
 * renewed before a test runs. Faults set on the service, mainly delays, keep a load in flight
 * while the test shares, overtakes, cancels or destroys it.
 */
#include "Await.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "Files/FileError.h"
#include "IsolatedHome.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"
#include "Models/DecodeBudget.h"
#include "Models/DeepPngDecoder.h"
#include "Records/TicketAttachment.h"
#include "Storage/ImageDiskCache.h"
#include "TicketCache/TicketCacheKey.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <png.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Writes through an in-memory buffer. The transformation must be set before write(), which is
// where it takes effect. A failure aborts the program, because a helper that returns a value
// cannot use QVERIFY.
QByteArray encoded(const QImage &image, const char *format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    if (!writer.write(image))
        qFatal("could not encode a test image");
    return bytes;
}

// Format_RGB32 gives a PNG with 8 bits a channel, so pictures from here do not count as the 16-bit
// kind that the deep decoder tests need.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "png");
}

// Trailing bytes after the last chunk do not hurt the picture: an image of an exact size.
QByteArray paddedPNG(qsizetype size)
{
    // The size asked for must be at least that of the 2 x 2 PNG itself: bytes are only added,
    // never cut off.
    QByteArray bytes = png(2, 2);
    bytes.append(size - bytes.size(), '\0');
    return bytes;
}

// The reflected CRC-32 that PNG chunks carry: it starts from all ones and is complemented at the
// end. A reader that checks the sum would refuse a hand-made header without it.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask: a low bit of 1 becomes 0xffffffff and
        // lets the polynomial through, a low bit of 0 becomes 0 and leaves a plain shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the highest byte first: 13 is appended as 00 00 00 0d.
void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// Only a signature and a header chunk: the size reads, the pixels do not.
QByteArray pngHeaderOnly(quint32 width, quint32 height, char depth = 8)
{
    // The chunk is built apart from its length because the checksum covers the type and the data
    // but not the length in front of them.
    QByteArray chunk("IHDR");
    appendBigEndian(chunk, width);
    appendBigEndian(chunk, height);
    chunk.append(depth);
    // The length is passed because the literal holds zero bytes, which would end it early as a
    // plain C string.
    chunk.append("\x02\x00\x00\x00", 4);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The length field counts the data only: 4 for the width, 4 for the height, 1 for the depth
    // and the 4 bytes after it make 13. The 4 letters of the type are left out.
    appendBigEndian(bytes, 13);
    bytes.append(chunk);
    appendBigEndian(bytes, crc32(chunk));
    return bytes;
}

// Left half opaque red, right half blue at half opacity, 16 bits a channel.
QImage twoHalves(int width, int height)
{
    // Format_RGBA64 is not premultiplied, so the blue half keeps its full 65535 beside an alpha of
    // 32768, which is 128 on a scale of 255. With an odd width the extra column is blue: 999 gives
    // 499 red and 500 blue columns.
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = x < width / 2 ? QRgba64::fromRgba64(65535, 0, 0, 65535)
                                    : QRgba64::fromRgba64(0, 0, 65535, 32768);
    }
    return image;
}

QImage filled16(int width, int height, QImage::Format format, quint16 value)
{
    QImage image(width, height, format);
    // Grey samples are written straight into the rows, so they hold exactly the given value with
    // no colour conversion in between.
    if (format == QImage::Format_Grayscale16) {
        for (int y = 0; y < height; ++y)
            std::fill_n(reinterpret_cast<quint16 *>(image.scanLine(y)), width, value);
    } else {
        image.fill(QColor::fromRgba64(value, value, value));
    }
    return image;
}

// The write callback of libpng. The io pointer is the QByteArray that interlacedPng() registered,
// so the output grows in the caller's buffer.
void appendPngBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// An error handler of libpng must not return to it. Aborting here meets that rule and spares
// interlacedPng() a setjmp.
[[noreturn]] void failPngWrite(png_structp, png_const_charp message)
{
    qFatal("could not write a test PNG: %s", message);
}

// Qt writes no interlaced PNG; libpng does, from a Format_RGBA64 picture.
QByteArray interlacedPng(const QImage &image)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPngWrite, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendPngBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 16,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG wants 16-bit samples with the high byte first, while QImage holds them in the machine's
    // order. Without the swap a little-endian machine would write 0x8000 as 0x0080.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    std::vector<png_bytep> rows;
    // The rows below point into this copy, so it has to live until the image is written. It is not
    // const because libpng takes writable row pointers.
    QImage copy = image.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < copy.height(); ++y)
        rows.push_back(copy.scanLine(y));
    // Writes the whole picture and goes through the interlace passes by itself, which is why the
    // rows are handed over together and not one at a time.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The mask is not zero, so the byte is certain to change. The position must lie inside the array.
QByteArray withByteFlipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

// GIF stores its sizes with the low byte first: 3000, which is 0x0bb8, is appended as b8 0b.
void appendLittleEndian16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

// A GIF whose canvas is larger than its one frame, one pixel high: the reader
// may report the frame's size, but decodes the whole canvas.
QByteArray gifCanvas(quint16 width, quint16 height, quint16 frameWidth = 1)
{
    QByteArray bytes("GIF89a");
    appendLittleEndian16(bytes, width);
    appendLittleEndian16(bytes, height);
    bytes.append("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9); // flags, then a two-colour palette
    bytes.append("\x2c\x00\x00\x00\x00", 5); // the frame at 0,0
    appendLittleEndian16(bytes, frameWidth);
    bytes.append("\x01\x00\x00", 3);
    bytes.append("\x02\x02\x44\x01\x00\x3b", 6); // its first pixel, then the trailer
    return bytes;
}

// Rethrows the failure to find its type and describes it as text. A KanbanError becomes its kind
// as a number and its code, so a missing file reads as "KanbanError 0 404".
QString kindOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KanbanError &error) {
        return QStringLiteral("KanbanError ") + QString::number(int(error.kind())) + u' '
            + QString::number(error.code());
    } catch (const FileError &) {
        return QStringLiteral("FileError");
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Has to match the text kindOf() builds. The kind is printed as a number, so renumbering the kinds
// would change this and the other expected strings.
const QString invalidResponse = QStringLiteral("KanbanError 4 0");

// Waits for the task and turns whatever comes of it into text: "ok" for a task without a value,
// "bytes 5" for five bytes, "nothing" for an empty optional, and kindOf() for an exception. The
// task is moved in and used up, so a task can be asked for its outcome only once.
template<typename T> QString outcome(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            Await::result(std::move(task));
            return QStringLiteral("ok");
        } else {
            const auto value = Await::result(std::move(task));
            if constexpr (std::is_same_v<T, QByteArray>)
                return QStringLiteral("bytes ") + QString::number(value.size());
            else
                return value ? QStringLiteral("bytes ") + QString::number(value->size())
                             : QStringLiteral("nothing");
        }
    } catch (...) {
        return kindOf(std::current_exception());
    }
}

void setModified(const QString &path, qint64 secondsSinceEpoch)
{
    // Sets the access time and the modification time alike. If the check below fails it leaves
    // this helper only: the test is marked as failed, but its next lines still run.
    const timespec times[2] = { { secondsSinceEpoch, 0 }, { secondsSinceEpoch, 0 } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

qint64 modifiedSeconds(const QString &path)
{
    // Starts out zeroed, so a file that cannot be read about gives the time 0 and fails a check
    // for a later time.
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim.tv_sec;
}

int modeOf(const QString &path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the permission bits and drops the file type, so a folder and a file can both be
    // compared with plain modes such as 0700.
    return int(info.st_mode & 0777);
}

// Repeats one character 64 times, the length the disk cache accepts. The character must be a digit
// or a lower-case hex letter to make a valid key.
QString keyOf(char digit)
{
    return QString(64, QChar::fromLatin1(digit));
}

// Counts its calls and answers from a table, like a download would, but later.
struct CountingFetch {
    // The counter and the answer are shared with the function that fetch() returns, so the test
    // sees calls made through the copy a store holds.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<QByteArray> answer = std::make_shared<QByteArray>();

    // Takes the bytes by value because the coroutine outlives the call: its frame keeps its own
    // copy, where a reference could dangle after the wait.
    static QCoro::Task<QByteArray> answerLater(QByteArray bytes)
    {
        QTimer timer;
        timer.setSingleShot(true);
        // A timeout of 0 still needs a turn of the event loop, so the fetch really suspends and
        // the store cannot get its answer within the call.
        timer.start(0);
        auto timeout = qCoro(&timer).waitForTimeout();
        co_await std::move(timeout);
        co_return bytes;
    }

    [[nodiscard]] AttachmentImageStore::Fetch fetch() const
    {
        // Captures the two pointers and not this, so it may outlive the struct. The call is
        // counted, and the answer copied, at the moment of the call and not when the timer fires.
        return [calls = calls, answer = answer](TicketAttachment) {
            ++*calls;
            return answerLater(*answer);
        };
    }
};

} // namespace

// Holds one service and one session for the whole run and a fresh image folder for a test. Members
// are built in the order written, so the isolated home exists before the service is constructed
// and is destroyed after it.
class TestAttachmentImages : public QObject {
    Q_OBJECT

    IsolatedHome m_home;
    FakeOrvo m_service;
    // Filled by initTestCase() once the service runs. client() dereferences it unchecked, which
    // holds because Qt Test runs no test after a failed initTestCase().
    std::optional<SessionCredential> m_credential;
    // Replaced in init(), which deletes the previous folder with what was stored in it.
    std::unique_ptr<QTemporaryDir> m_images;

    [[nodiscard]] OrvoClient client() const
    {
        return OrvoClient(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 20), *m_credential);
    }

    // Neither "cache" nor "images" exists when a test starts. Tests depend on that to see when the
    // cache creates its folder, and to block the creation with a file named "cache".
    [[nodiscard]] QString imagesFolder() const { return m_images->path() + QStringLiteral("/cache/images"); }

    // Makes a new cache object over the same folder at each call, so two calls share the files on
    // disk but no state in memory. A small bound makes the trimming testable.
    [[nodiscard]] std::shared_ptr<ImageDiskCache> disk(
        qint64 maximumBytes = ImageDiskCache::defaultMaximumBytes) const
    {
        return std::make_shared<ImageDiskCache>(imagesFolder(), maximumBytes);
    }

    // Counts the whole service log since init() or the last clearLog(), whatever the path, so a
    // test that made other requests would have to allow for them.
    [[nodiscard]] int fileRequests() { return int(m_service.log().size()); }

    // Lists plain files only, sorted by name, so a folder called "folder.image" is left out and
    // lists can be compared directly. A folder that does not exist gives an empty list.
    [[nodiscard]] QStringList imageFiles() const
    {
        return QDir(imagesFolder()).entryList({ QStringLiteral("*.image") }, QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    // The service must be started before its session text is parsed and its address is used.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
        QVERIFY(m_credential);
    }

    // Qt Test calls this before a test function, and again for each of its data rows. Some tests
    // set faults with no limit on their number; without the clearing those would also hit the
    // requests of later tests.
    void init()
    {
        m_service.clearFaults();
        m_service.clearLog();
        m_images = std::make_unique<QTemporaryDir>();
        QVERIFY(m_images->isValid());
    }

    void sharedDiskCacheLivesWithTheApplication()
    {
        const auto shared = ImageDiskCache::shared();
        QCOMPARE(shared.get(), ImageDiskCache::shared().get());
        QCOMPARE(shared->directory(), m_home.dataFolder() + QStringLiteral("/Orvo Kanban/images"));
        // 256 x 1024 x 1024 bytes, or 256 MiB.
        QCOMPARE(shared->maximumBytes(), 268435456);
        const auto store = AttachmentImageStore::forTicket(
            std::nullopt, TicketCacheKey(QUrl(QStringLiteral("https://x.example/api")), "a@b.c", 1, 2));
        QCOMPARE(store->imageNamespace(),
            TicketCacheKey(QUrl(QStringLiteral("https://x.example/api")), "a@b.c", 1, 2).digest);
        // 16 MiB, the same bound that memoryCacheBound() tries from both sides.
        QCOMPARE(store->maximumCachedBytes(), 16777216);
    }

    // The digests are written out because they name files on disk: a change in how a key is made
    // would leave the stored images unfound. A missing url and an empty one share a digest, and
    // the non-ASCII row pins how text is turned into bytes.
    void key_data()
    {
        QTest::addColumn<QString>("imageNamespace");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("url") << "ns" << std::optional<QString>("/files/a.png")
                             << "8609b616d899e97e0a912ad4f63dc9cb91eb8cc416ce8a8cbec4261debb5c0d7";
        QTest::newRow("no url") << "ns" << std::optional<QString>()
                                << "f42465f7d066fec7182b541f866127876a0f8c7bf0e936f70a1de34a323125ea";
        QTest::newRow("empty url") << "ns" << std::optional<QString>("")
                                   << "f42465f7d066fec7182b541f866127876a0f8c7bf0e936f70a1de34a323125ea";
        QTest::newRow("non-ASCII namespace")
            << QString::fromUtf8("tické") << std::optional<QString>("data:x")
            << "4efc0e0274e99e2295812cf45fa25b82ee53c0ccdae060df195851578f401903";
    }

    void key()
    {
        QFETCH(QString, imageNamespace);
        QFETCH(std::optional<QString>, url);
        QFETCH(QString, expected);
        TicketAttachment attachment;
        attachment.url = url;
        QCOMPARE(AttachmentImageStore::key(attachment, imageNamespace), expected);
    }

    // The bound applies to the longer side, the other side follows in proportion with its fraction
    // dropped, and neither falls below 1. A picture within the bound is not enlarged. The size
    // limits are tried with headers that hold no pixels, so a refusal costs no large test picture.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("maximumPixels");
        QTest::addColumn<QSize>("expected"); // invalid: invalidResponse

        QImage wide(40, 20, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QTest::newRow("PNG kept at its size") << png(300, 200) << 4096 << QSize(300, 200);
        // 200 x 100 / 300 is 66.7 and becomes 66.
        QTest::newRow("PNG scaled to the bound") << png(300, 200) << 100 << QSize(100, 66);
        QTest::newRow("tall PNG scaled") << png(20, 500) << 50 << QSize(2, 50);
        // The short side would come to 0.67, which is raised to 1 so that the picture is not
        // empty.
        QTest::newRow("validation size") << png(300, 200) << 1 << QSize(1, 1);
        QTest::newRow("JPEG") << encoded(wide, "jpeg") << 4096 << QSize(40, 20);
        QTest::newRow("orientation applied")
            << encoded(wide, "jpeg", QImageIOHandler::TransformationRotate90) << 4096 << QSize(20, 40);
        QTest::newRow("bound 0") << png(3, 3) << 0 << QSize();
        // One above the largest bound that is accepted; with the row before it this fixes the
        // range as 1 to 4096.
        QTest::newRow("bound 4097") << png(3, 3) << 4097 << QSize();
        // 25 x 1024 x 1024 bytes. The limit is inclusive: this size decodes and one byte more does
        // not.
        QTest::newRow("exactly 25 MiB") << paddedPNG(26214400) << 1 << QSize(1, 1);
        QTest::newRow("one byte over 25 MiB") << paddedPNG(26214401) << 1 << QSize();
        // 10000 x 8001 is 80010000, just over the limit.
        QTest::newRow("over 80000000 pixels") << pngHeaderOnly(10000, 8001) << 1 << QSize();
        QTest::newRow("GIF canvas beyond its frame") << gifCanvas(40, 3000) << 4096 << QSize(40, 3000);
        // 40 x 1600 / 3000 is 21.3 and becomes 21, so the scaling follows the canvas and not the
        // frame, which is one pixel high.
        QTest::newRow("GIF canvas scaled to the bound") << gifCanvas(40, 3000) << 1600 << QSize(21, 1600);
        // 9000 x 9000 is 81000000. The frame is a single pixel, so a check of the frame's size
        // alone would let the canvas through.
        QTest::newRow("GIF canvas over 80000000 pixels") << gifCanvas(9000, 9000) << 1 << QSize();
        QTest::newRow("GIF canvas without a width") << gifCanvas(0, 9000, 10000) << 1 << QSize();
        QTest::newRow("16-bit header over 80000000 pixels") << pngHeaderOnly(10000, 8001, 16) << 1 << QSize();
        QTest::newRow("16-bit, no pixels after the header") << pngHeaderOnly(100, 100, 16) << 1 << QSize();
        const QByteArray deep = encoded(twoHalves(400, 200), "png");
        QTest::newRow("16-bit PNG truncated") << deep.first(deep.size() / 2) << 1 << QSize();
        QTest::newRow("16-bit PNG truncated, shown size") << deep.first(deep.size() / 2) << 100 << QSize();
        // The last chunk has no data: its length, type and checksum take 4 bytes each, 12
        // together. The pixels are complete without it, so the picture still decodes.
        QTest::newRow("16-bit PNG, its last chunk cut") << deep.first(deep.size() - 12) << 1 << QSize(1, 1);
        // Skips the 4 letters of the chunk type and lands 16 bytes into the compressed data, so
        // the header stays whole and the damage shows only while rows are read.
        QTest::newRow("16-bit PNG, a damaged row")
            << withByteFlipped(deep, deep.indexOf("IDAT") + 20) << 100 << QSize();
        const QByteArray interlaced = interlacedPng(twoHalves(400, 200));
        QTest::newRow("interlaced 16-bit PNG truncated")
            << interlaced.first(interlaced.size() / 2) << 100 << QSize();
        QTest::newRow("no pixels after the header") << pngHeaderOnly(100, 100) << 1 << QSize();
        QTest::newRow("zero width") << pngHeaderOnly(0, 100) << 1 << QSize();
        QTest::newRow("truncated PNG") << png(64, 64).first(60) << 1 << QSize();
        QTest::newRow("text") << QByteArray("<html>sign in</html>") << 1 << QSize();
        QTest::newRow("empty") << QByteArray() << 1 << QSize();
    }

    // A row with a valid size must decode to it, and a row with an invalid size must throw exactly
    // invalidResponse. Exceptions of another type are not caught here.
    void decode()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, maximumPixels);
        QFETCH(QSize, expected);
        try {
            const QImage image = AttachmentImageModel::decode(data, maximumPixels);
            QVERIFY2(expected.isValid(), "decoded, but should have failed");
            QCOMPARE(image.size(), expected);
        } catch (const KanbanError &error) {
            QVERIFY2(!expected.isValid(), "failed, but should have decoded");
            QCOMPARE(error, KanbanError::invalidResponse());
        }
    }

    // Decoded to 8 bits a channel at the size asked for, without the full
    // 16-bit picture (which Qt's reader would make); premultiplied where the
    // picture has alpha, averaged over the pixels each shown pixel covers.
    void sixteenBitPngsDecodeAtTheShownSize_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("maximumPixels");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");

        const QByteArray halves = encoded(twoHalves(400, 200), "png");
        // Column 199 is the last red one, so an unscaled picture must not have blended it with the
        // blue at column 200.
        QTest::newRow("kept at its size")
            << halves << 4096 << QSize(400, 200) << QPoint(199, 10) << QColor(255, 0, 0);
        QTest::newRow("scaled, opaque half")
            << halves << 100 << QSize(100, 50) << QPoint(10, 49) << QColor(255, 0, 0);
        // Shown column 50 covers source columns 200 to 203, the first of the blue half, so a shift
        // by one pixel would mix in red.
        QTest::newRow("scaled, translucent half")
            << halves << 100 << QSize(100, 50) << QPoint(50, 0) << QColor(0, 0, 255, 128);
        // Premultiplied averages: red 255 and 0 at alpha 255 and 128.
        QTest::newRow("one pixel") << halves << 1 << QSize(1, 1) << QPoint(0, 0) << QColor(170, 0, 85, 192);
        // A shown pixel covers 9.99 source columns here, so its edges fall inside source pixels.
        // The height is 333 x 100 / 999, or 33.3, which becomes 33.
        QTest::newRow("an odd ratio") << encoded(twoHalves(999, 333), "png") << 100 << QSize(100, 33)
                                      << QPoint(20, 32) << QColor(255, 0, 0);
        QTest::newRow("tall") << encoded(twoHalves(20, 500), "png") << 50 << QSize(2, 50) << QPoint(1, 49)
                              << QColor(0, 0, 255, 128);
        // The source has no alpha, so this row also checks that none is added. 0x4000 out of
        // 0xffff is 64 out of 255.
        QTest::newRow("RGB without alpha")
            << encoded(filled16(300, 150, QImage::Format_RGBX64, 0x4000), "png") << 50 << QSize(50, 25)
            << QPoint(49, 24) << QColor(64, 64, 64);
        // 0xc000 scaled to 255 is about 191, while its high byte is 192. The tolerance in the test
        // accepts either way of rounding.
        QTest::newRow("grey") << encoded(filled16(300, 150, QImage::Format_Grayscale16, 0xc000), "png") << 50
                              << QSize(50, 25) << QPoint(0, 0) << QColor(192, 192, 192);
        // Turning the picture clockwise moves the red left half to the top, so the bottom row is
        // blue and the shown size is 50 x 100 instead of 100 x 50.
        QTest::newRow("orientation applied")
            << encoded(twoHalves(400, 200), "png", QImageIOHandler::TransformationRotate90) << 100
            << QSize(50, 100) << QPoint(10, 99) << QColor(0, 0, 255, 128);
        QTest::newRow("interlaced") << interlacedPng(twoHalves(400, 200)) << 100 << QSize(100, 50)
                                    << QPoint(99, 49) << QColor(0, 0, 255, 128);
        QTest::newRow("interlaced, kept at its size") << interlacedPng(twoHalves(400, 200)) << 4096
                                                      << QSize(400, 200) << QPoint(0, 0) << QColor(255, 0, 0);
    }

    void sixteenBitPngsDecodeAtTheShownSize()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, maximumPixels);
        QFETCH(QSize, expected);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        // Guards the row itself: a picture the deep decoder does not handle could pass the checks
        // below without testing it.
        QVERIFY2(DeepPngDecoder::handles(data), "the test picture is not a 16-bit PNG");

        const QImage image = AttachmentImageModel::decode(data, maximumPixels);
        QCOMPARE(image.size(), expected);
        // Four channels of 8 bits. A picture left at 16 bits a channel would have a depth of 64.
        QCOMPARE(image.depth(), 32);
        // An alpha channel where Qt's own reader finds one.
        QCOMPARE(image.hasAlphaChannel(), QImage::fromData(data, "PNG").hasAlphaChannel());
        // pixelColor() undoes the premultiplication, so the expected colours are plain ones. In
        // the one-pixel row red averages (255 + 0) / 2 = 127.5 at an alpha of 191.5, which reads
        // back as 127.5 x 255 / 191.5, about 170.
        const QColor found = image.pixelColor(at);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        QVERIFY2(near(found.red(), colour.red()) && near(found.green(), colour.green())
                && near(found.blue(), colour.blue()) && near(found.alpha(), colour.alpha()),
            qPrintable(QStringLiteral("found %1").arg(found.name(QColor::HexArgb))));
    }

    // Large decodes take their bytes from one budget: while the test holds all
    // of it they wait, and with room for one they run one at a time. Small
    // decodes never wait.
    void largeDecodesWaitForTheBudget()
    {
        // The budget belongs to the whole process, so its capacity is remembered here and put back
        // at the end; otherwise later decodes would run under this test's small limit.
        DecodeBudget &budget = DecodeBudget::shared();
        const qint64 capacity = budget.capacity();
        // 2400 x 2400 shown at 4 bytes a pixel: about 22 MiB each, two of them over this budget.
        constexpr qint64 roomForOne = 40 << 20;
        const QByteArray large = encoded(twoHalves(2400, 2400), "png");
        // These two checks keep the test meaningful: one decode must be large enough to need a
        // share, and two must not fit together. 2400 x 2400 x 4 is 23040000 bytes, and twice that
        // exceeds the 41943040 of the budget.
        QVERIFY(DeepPngDecoder::workingBytes(large, { 2400, 2400 }) > DecodeBudget::largeDecodeBytes);
        QVERIFY(2 * DeepPngDecoder::workingBytes(large, { 2400, 2400 }) > roomForOne);

        constexpr int decodes = 4;
        // Written by the worker threads and read by the test, hence atomic. The counters and the
        // picture are declared before the struct that joins the threads, so they outlive the
        // threads that refer to them.
        std::atomic<int> finished = 0;
        std::atomic<int> decodedRight = 0;
        // Cleans up on every way out, since a failed check returns from the middle of the test. A
        // std::thread destroyed without a join would end the process.
        struct Running {
            DecodeBudget &budget;
            qint64 capacity;
            DecodeBudget::Share held;
            std::vector<std::thread> threads;
            ~Running()
            {
                // The share has to go back before the joins: the workers may still be waiting for
                // it, and joining them first would never end.
                held = {};
                for (std::thread &thread : threads)
                    thread.join();
                budget.setCapacity(capacity);
            }
        } running { budget, capacity, {}, {} };
        budget.setCapacity(roomForOne);
        // Takes the whole budget before a thread starts, so no worker can get a share ahead of the
        // test.
        running.held = budget.take(roomForOne);
        QCOMPARE(budget.sharesHeld(), 1);
        for (int i = 0; i < decodes; ++i) {
            running.threads.emplace_back([&] {
                // An exception that leaves a thread's function ends the process, so it is
                // swallowed here. A failed decode still counts as finished, and shows because
                // decodedRight stays behind.
                try {
                    if (AttachmentImageModel::decode(large, 4096).size() == QSize(2400, 2400))
                        ++decodedRight;
                } catch (...) {
                }
                ++finished;
            });
        }
        // Only once the four workers are known to wait does a finished count of 0 mean that they
        // were held back, and not merely that they had not started.
        QTRY_COMPARE(budget.waiting(), decodes);
        QCOMPARE(finished.load(), 0);
        // Runs on the thread that holds the full budget. If a small decode waited for a share, the
        // test would hang here, since only this thread can give it back.
        QCOMPARE(AttachmentImageModel::decode(png(300, 200), 4096).size(), QSize(300, 200));
        // The same large file needs little memory when shown as one pixel: the size asked for
        // decides whether a decode waits, not the size of the source.
        QCOMPARE(AttachmentImageModel::decode(large, 1).size(), QSize(1, 1));

        // The peak is reset before the share is released. Done afterwards, it could wipe out a
        // peak the workers had already reached.
        budget.resetMost();
        running.held = {};
        // The four decodes run one after another, which can take longer than the usual five
        // seconds of a QTRY check.
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), decodes, 60000);
        QCOMPARE(decodedRight.load(), decodes);
        QCOMPARE(budget.mostSharesAtOnce(), 1);
        // A worker raises finished only after its decode has returned, so no share may be left at
        // this point.
        QCOMPARE(budget.sharesHeld(), 0);
        QCOMPARE(budget.bytesHeld(), 0);
    }

    void diskCacheKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("short") << QString(63, u'a');
        QTest::newRow("long") << QString(65, u'a');
        QTest::newRow("upper case") << QString(64, u'A');
        // Three characters and 61 more make 64, so this key has the right length and must be
        // refused for its characters. Accepted, it would name a file outside the folder.
        QTest::newRow("path") << QStringLiteral("../") + QString(61, u'a');
        QTest::newRow("empty") << QString();
    }

    // Reading or writing under a malformed key is an error, while removing it succeeds, as there
    // can be no such entry.
    void diskCacheKeys()
    {
        QFETCH(QString, key);
        const auto cache = disk();
        QCOMPARE(outcome(cache->read(key)), "FileError");
        QCOMPARE(outcome(cache->write("bytes", key)), "FileError");
        QCOMPARE(outcome(cache->remove(key)), "ok");
        // The key is checked before anything touches the disk, so even the refused write has not
        // created the folder.
        QVERIFY(!QFileInfo::exists(imagesFolder()));
    }

    void diskCacheReadWriteRemove()
    {
        const auto cache = disk();
        QCOMPARE(outcome(cache->read(keyOf('a'))), "nothing");
        QVERIFY(!QFileInfo::exists(imagesFolder())); // created on the first write
        QCOMPARE(outcome(cache->write("12345", keyOf('a'))), "ok");
        const QString file = imagesFolder() + u'/' + keyOf('a') + QStringLiteral(".image");
        // Folder and file are open to their owner only.
        QCOMPARE(modeOf(imagesFolder()), 0700);
        QCOMPARE(modeOf(file), 0600);
        // Moves the file's time far into the past, so that the renewal by the next read can be
        // seen. Trimming relies on that renewal to know what was used last.
        setModified(file, 1000);
        QCOMPARE(Await::result(cache->read(keyOf('a'))), QByteArray("12345"));
        QVERIFY(modifiedSeconds(file) > 1000);
        QCOMPARE(outcome(cache->remove(keyOf('a'))), "ok");
        QCOMPARE(outcome(cache->read(keyOf('a'))), "nothing");
        // Removing an entry that is already gone is not an error.
        QCOMPARE(outcome(cache->remove(keyOf('a'))), "ok");
    }

    // Ten bytes fill the bound exactly and are kept. Eleven could never fit, so that write reports
    // success without storing anything, and it does not push out the entry already there.
    void diskCacheTooLargeIsNotWritten()
    {
        const auto cache = disk(10);
        QCOMPARE(outcome(cache->write("0123456789", keyOf('a'))), "ok");
        QCOMPARE(outcome(cache->write("0123456789A", keyOf('b'))), "ok");
        QCOMPARE(imageFiles(), QStringList { keyOf('a') + QStringLiteral(".image") });
    }

    void diskCacheTrimsLeastRecentlyUsed_data()
    {
        QTest::addColumn<QString>("readBeforeWrite"); // a key digit, or empty
        QTest::addColumn<QString>("kept"); // key digits
        QTest::newRow("oldest first") << ""
                                      << "234e";
        // Reading the oldest entry makes it the newest of the four, so the next in age, 2, is
        // removed in its place.
        QTest::newRow("a read counts as a use") << "1"
                                                << "134e";
    }

    void diskCacheTrimsLeastRecentlyUsed()
    {
        QFETCH(QString, readBeforeWrite);
        QFETCH(QString, kept);
        // Four entries of 25 bytes fill the bound exactly, so nothing is trimmed until the fifth
        // brings the total to 125 and one has to go.
        const auto cache = disk(100);
        const QByteArray quarter(25, 'x');
        for (const char digit : { '1', '2', '3', '4' }) {
            QCOMPARE(outcome(cache->write(quarter, keyOf(digit))), "ok");
            // The digit's character code is added, so the times run from 1049 to 1052 in the order
            // of writing. Real times could be too close together to give a certain order.
            setModified(imagesFolder() + u'/' + keyOf(digit) + QStringLiteral(".image"), 1000 + digit);
        }
        // Neither counted nor deleted: not image entries.
        QVERIFY(QDir(imagesFolder()).mkdir(QStringLiteral("folder.image")));
        // Larger than the whole bound and older than the entries: if it were counted, more images
        // would go, and if it could be trimmed, it would go first.
        QFile other(imagesFolder() + QStringLiteral("/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(QByteArray(500, 'n'));
        // Closed before its time is set, because writing out buffered bytes later would renew the
        // time.
        other.close();
        setModified(other.fileName(), 10);
        if (!readBeforeWrite.isEmpty())
            QCOMPARE(outcome(cache->read(keyOf(readBeforeWrite.at(0).toLatin1()))), "bytes 25");
        QCOMPARE(outcome(cache->write(quarter, keyOf('e'))), "ok");
        QStringList expected;
        for (const QChar digit : kept)
            expected.append(keyOf(digit.toLatin1()) + QStringLiteral(".image"));
        // Puts the names in the order imageFiles() returns them.
        expected.sort();
        QCOMPARE(imageFiles(), expected);
        QVERIFY(QFileInfo(other.fileName()).exists());
        QVERIFY(QFileInfo(imagesFolder() + QStringLiteral("/folder.image")).isDir());
    }

    // A plain file named "cache" makes it impossible to create "cache/images", whatever rights the
    // user running the tests has.
    void diskCacheWriteFailsOnAnUnwritableFolder()
    {
        QFile blocker(m_images->path() + QStringLiteral("/cache"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder's parent should be
        blocker.close();
        QCOMPARE(outcome(disk()->write("bytes", keyOf('a'))), "FileError");
    }

    void downloadsOnceThenAnswersFromMemory()
    {
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        // The query tells the fake service how large a picture to make: w=3 and h=2 come back as 3
        // x 2 pixels.
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/a.png?w=3&h=2"), "a", 1);
        const QByteArray bytes = Await::result(store.data(image));
        QCOMPARE(AttachmentImageModel::decode(bytes, 4096).size(), QSize(3, 2));
        QCOMPARE(fileRequests(), 1);
        QCOMPARE(Await::result(store.data(image)), bytes);
        // An unchanged count proves that nothing was downloaded again. memoryCacheBound() runs
        // without a disk cache to look at the memory by itself.
        QCOMPARE(fileRequests(), 1);
        const QString file = imagesFolder() + u'/' + AttachmentImageStore::key(image, "ticket") + ".image";
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes);
        QCOMPARE(modeOf(file), 0600);
    }

    // The delay keeps the first download in flight while the second request for the same image
    // arrives, and without a disk cache the second can only be served by joining it.
    void concurrentRequestsShareOneDownload()
    {
        m_service.addFault(QJsonObject { { "path", "/files/*" }, { "delay", 0.3 }, { "times", 1 } });
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/b.jpg?w=5&h=4"), "b", 1);
        // A QCoro task runs as soon as it is created, up to its first wait, so both requests are
        // under way before either is awaited.
        auto first = store.data(image);
        auto second = store.data(image);
        const QByteArray one = Await::result(std::move(first));
        const QByteArray two = Await::result(std::move(second));
        QCOMPARE(one, two);
        // The opening bytes of a JPEG. Without this check two equal copies of something else would
        // pass.
        QVERIFY(one.startsWith("\xff\xd8\xff"));
        QCOMPARE(fileRequests(), 1);
    }

    // Whoever failed to get an image learns when the store has it: once per
    // load that succeeded, shared or not, never for a failure or a memory hit.
    void aLoadThatSucceedsIsAnnounced()
    {
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
        QSignalSpy loaded(&store, &AttachmentImageStore::imageLoaded);
        const QString url = QStringLiteral("/files/announced.png?w=4&h=3");
        const auto image = TicketAttachment::inlineImage(url, "a", 1);
        // Fails a single request, so the same image can be asked for again and succeed.
        m_service.addFault(
            QJsonObject { { "path", "/files/announced.png" }, { "status", 503 }, { "times", 1 } });
        QCOMPARE(outcome(store.data(image)), QStringLiteral("KanbanError 0 503"));
        QCOMPARE(loaded.size(), 0);
        m_service.addFault(QJsonObject { { "path", "/files/*" }, { "delay", 0.3 }, { "times", 1 } });
        auto first = store.data(image);
        auto second = store.data(image);
        (void)Await::result(std::move(first));
        (void)Await::result(std::move(second));
        // Two callers waited for one load, and it is announced once, with the attachment's url as
        // the argument.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toString(), url);
        (void)Await::result(store.data(image));
        QCOMPARE(loaded.size(), 1);
    }

    // The namespace is part of the key, so stores with the same one find each other's entries,
    // while the store named "other" downloads its own copy into a second file.
    void twoStoresShareTheDiskCache()
    {
        const auto shared = disk();
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/c.png?w=7&h=7"), "c", 1);
        AttachmentImageStore first(
            AttachmentImageStore::fetching(client()), shared, QStringLiteral("ticket"));
        AttachmentImageStore second(
            AttachmentImageStore::fetching(client()), shared, QStringLiteral("ticket"));
        AttachmentImageStore elsewhere(
            AttachmentImageStore::fetching(client()), shared, QStringLiteral("other"));
        // The first load is awaited before the second store asks, so the entry has to be on disk
        // by the time a load finishes.
        const QByteArray bytes = Await::result(first.data(image));
        QCOMPARE(Await::result(second.data(image)), bytes);
        QCOMPARE(fileRequests(), 1);
        QCOMPARE(Await::result(elsewhere.data(image)), bytes);
        QCOMPARE(fileRequests(), 2);
        QCOMPARE(imageFiles().size(), 2);
    }

    // Plants bytes that are no picture under the image's own key. The store must try to decode
    // what it reads from disk, download the image when that fails, and overwrite the entry.
    void damagedDiskEntryIsReplaced()
    {
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/d.png?w=4&h=4"), "d", 1);
        const QString file = imagesFolder() + u'/' + AttachmentImageStore::key(image, "ticket") + ".image";
        QCOMPARE(outcome(disk()->write("not an image", AttachmentImageStore::key(image, "ticket"))), "ok");
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        const QByteArray bytes = Await::result(store.data(image));
        QCOMPARE(fileRequests(), 1);
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes);
    }

    // What the store gets past on its own is still said at debug level.
    void swallowedFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("logged");
        // Only the fixed start of a message is matched, as the reason after the colon may differ
        // between systems.
        QTest::newRow("stored copy does not decode")
            << "entry"
            << "^stored image [0-9a-f]{12} does not decode, fetched again: ";
        QTest::newRow("disk not writable") << "folder"
                                           << "^image not kept on disk: ";
    }

    // Either damage leaves the caller with a good image, so the log is the only sign of it. An
    // ignored message that never arrives fails the test, which is what makes these lines a check.
    void swallowedFailuresAreLogged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, logged);
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/d.png?w=4&h=4"), "d", 1);
        if (damage == "entry") {
            QCOMPARE(
                outcome(disk()->write("not an image", AttachmentImageStore::key(image, "ticket"))), "ok");
        } else {
            QFile blocker(m_images->path() + QStringLiteral("/cache"));
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder's parent should be
        }
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        QLoggingCategory::setFilterRules(QStringLiteral("orvo.*.debug=true"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(logged));
        // The pattern ends right after the path, although the url carries a query: the log must
        // leave the query out.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^GET /files/d.png$"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^GET /files/d.png: status 200"));
        const QString result = outcome(store.data(image));
        // Restored before the check, which may return from the test and would otherwise leave
        // debug output switched on for the tests after it.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY2(result.startsWith("bytes "), qPrintable(result));
    }

    // A failed download is logged by its error code alone: Qt's text for it
    // names the whole address, query included.
    void failuresAreDescribedWithoutTheAddress()
    {
        const QString address = QStringLiteral("https://127.0.0.1/files/a.png?token=s3cr3t");
        // The number is the value of RemoteHostClosedError in Qt's list of network errors.
        QCOMPARE(AttachmentImageStore::describeFailure(std::make_exception_ptr(TransportError(
                     QNetworkReply::RemoteHostClosedError, "Error transferring " + address + " - closed"))),
            QStringLiteral("transfer failed (network error 2)"));
        // A KanbanError is described by its own text, which passes through unchanged.
        QCOMPARE(AttachmentImageStore::describeFailure(std::make_exception_ptr(KanbanError::http(404))),
            KanbanError::http(404).errorDescription());
    }

    // A pipe or a link planted at an entry's name is a miss, replaced by the
    // download: a pipe would block the store's queue, and quitting with it.
    void plantedDiskEntryIsReplaced_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a named pipe") << true;
        QTest::newRow("a link to a picture outside") << false;
    }

    void plantedDiskEntryIsReplaced()
    {
        QFETCH(bool, fifo);
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/p.png?w=4&h=4"), "p", 1);
        const QString file = imagesFolder() + u'/' + AttachmentImageStore::key(image, "ticket") + ".image";
        // The folder is made by hand because the plant has to be there before the cache writes for
        // the first time.
        QVERIFY(QDir().mkpath(imagesFolder()));
        const QString outside = m_images->filePath("outside.png");
        const QByteArray outsideBytes = png(9, 9);
        if (fifo) {
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else {
            // A valid picture of 9 x 9, so a check that it decodes would accept it. Only its size
            // tells it from the 4 x 4 download.
            QFile picture(outside);
            QVERIFY(picture.open(QIODevice::WriteOnly));
            picture.write(outsideBytes);
            picture.close();
            QVERIFY(QFile::link(outside, file));
        }
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        const QByteArray bytes = Await::result(store.data(image));
        QCOMPARE(AttachmentImageModel::decode(bytes, 4096).size(), QSize(4, 4));
        QCOMPARE(fileRequests(), 1);
        const QFileInfo entry(file);
        // isFile() follows links and would also accept a link to a file, so the link is ruled out
        // separately.
        QVERIFY(entry.isFile() && !entry.isSymLink());
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes);
        // The picture outside must be unchanged: the entry has to replace the link, not be written
        // through it.
        if (!fifo) {
            QFile picture(outside);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QCOMPARE(picture.readAll(), outsideBytes);
        }
    }

    void failuresPassThroughAndAreNotRemembered_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "/files/gone.gif"
                                      << "KanbanError 0 404";
        QTest::newRow("sign-in page") << "/files/login.html" << invalidResponse;
        QTest::newRow("no url") << "" << invalidResponse;
    }

    // Asks twice and expects the same failure, with as many requests the second time as the first.
    // One request must become two, while an attachment without a url stays at none. Nothing that
    // failed may reach the disk.
    void failuresPassThroughAndAreNotRemembered()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        auto image = TicketAttachment::inlineImage(url, "x", 1);
        if (url.isEmpty())
            image.url.reset();
        QCOMPARE(outcome(store.data(image)), expected);
        const int requests = fileRequests();
        QCOMPARE(outcome(store.data(image)), expected);
        QCOMPARE(fileRequests(), requests * 2);
        QVERIFY(imageFiles().isEmpty());
    }

    // The store can be built without a client. The missing session shows only when an image has to
    // be downloaded.
    void noClientIsAnInvalidSession()
    {
        AttachmentImageStore store(AttachmentImageStore::fetching(std::nullopt), disk(), QStringLiteral("t"));
        QCOMPARE(outcome(store.data(TicketAttachment::inlineImage("/files/a.png", "a", 1))),
            QStringLiteral("KanbanError 1 0"));
    }

    // The last column tells who answered: 0 means the url was handled by itself, whether it
    // decoded or was refused, and 1 means it was not taken for an image data url and went to the
    // fetch function.
    void dataURLs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("fetches");
        const QString base64 = QString::fromLatin1(png(6, 3).toBase64());
        QTest::newRow("PNG") << "data:image/png;base64," + base64 << "bytes" << 0;
        // The Base64 marker has to stand directly before the comma.
        QTest::newRow("parameter after the marker")
            << "data:image/png;base64;charset=utf-8," + base64 << invalidResponse << 0;
        QTest::newRow("no comma") << "data:image/png;base64" << invalidResponse << 0;
        QTest::newRow("not Base64") << "data:image/png," + base64 << invalidResponse << 0;
        QTest::newRow("line break") << "data:image/png;base64," + base64.left(8) + "\n" + base64.mid(8)
                                    << invalidResponse << 0;
        QTest::newRow("not an image") << "data:image/png;base64,aGVsbG8=" << invalidResponse << 0;
        // The digits alone are 35 x 1024 x 1024 characters, so the text in front of them takes the
        // url over that length.
        QTest::newRow("over 35 MiB") << "data:image/png;base64," + QString(36700160, u'A') << invalidResponse
                                     << 0;
        QTest::newRow("other media type") << "data:text/plain;base64,aGVsbG8="
                                          << "bytes" << 1;
        // The scheme is matched by exact case, so this url goes to the fetch function like an
        // ordinary address.
        QTest::newRow("upper-case scheme") << "DATA:image/png;base64," + base64 << "bytes" << 1;
    }

    void dataURLs()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QFETCH(int, fetches);
        // Answers whatever the url is with a 2 x 2 picture, so rows that reach it succeed with
        // those bytes and not with the ones in the url.
        CountingFetch fetch;
        *fetch.answer = png(2, 2);
        AttachmentImageStore store(fetch.fetch(), disk(), QStringLiteral("ticket"));
        const QString result = outcome(store.data(TicketAttachment::inlineImage(url, "i", 1)));
        if (expected == "bytes")
            QVERIFY2(result.startsWith("bytes "), qPrintable(result));
        else
            QCOMPARE(result, expected);
        QCOMPARE(*fetch.calls, fetches);
        // A picture taken from a data url is stored on disk just like a downloaded one.
        QCOMPARE(imageFiles().size(), expected == "bytes" ? 1 : 0);
    }

    // The image is asked for twice, so one fetch means the second answer came from memory and two
    // mean it was not kept.
    void memoryCacheBound_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("fetches");
        QTest::newRow("exactly 16 MiB is kept") << qsizetype(16777216) << 1;
        QTest::newRow("one byte more is not") << qsizetype(16777217) << 2;
    }

    // There is no disk cache, which leaves memory as the only place a repeated request could be
    // answered from. An image over the bound is still delivered, only not remembered.
    void memoryCacheBound()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, fetches);
        CountingFetch fetch;
        *fetch.answer = paddedPNG(size);
        AttachmentImageStore store(fetch.fetch(), nullptr, QStringLiteral("ticket"));
        const auto image = TicketAttachment::inlineImage("/files/big.png", "big", 1);
        QCOMPARE(Await::result(store.data(image)).size(), size);
        QCOMPARE(Await::result(store.data(image)).size(), size);
        QCOMPARE(*fetch.calls, fetches);
    }

    // Two images of 10000000 bytes exceed the 16777216 allowed. The cache makes room for the newer
    // one, so the second is answered from memory and the first costs a third fetch.
    void memoryCacheEmptiesWhenFull()
    {
        CountingFetch fetch;
        *fetch.answer = paddedPNG(10000000);
        AttachmentImageStore store(fetch.fetch(), nullptr, QStringLiteral("ticket"));
        const auto first = TicketAttachment::inlineImage("/files/1.png", "1", 1);
        const auto second = TicketAttachment::inlineImage("/files/2.png", "2", 2);
        (void)Await::result(store.data(first));
        (void)Await::result(store.data(second)); // 20 MB together: the first goes
        QCOMPARE(*fetch.calls, 2);
        (void)Await::result(store.data(second));
        QCOMPARE(*fetch.calls, 2);
        (void)Await::result(store.data(first));
        QCOMPARE(*fetch.calls, 3);
    }

    // Destroys the store while one download is delayed and two callers wait for it. Both must
    // still get an answer, and the same one.
    void storeDestroyedWhileALoadWaits()
    {
        m_service.addFault(QJsonObject { { "path", "/files/*" }, { "delay", 0.3 }, { "times", 1 } });
        auto store = std::make_unique<AttachmentImageStore>(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        const auto image = TicketAttachment::inlineImage(QStringLiteral("/files/e.png?w=3&h=3"), "e", 1);
        auto first = store->data(image);
        auto second = store->data(image);
        store.reset();
        QCOMPARE(outcome(std::move(first)), outcome(std::move(second)));
        // The test kept no reference to the disk cache, so the load itself has to hold it to write
        // the entry after the store is gone.
        QCOMPARE(imageFiles().size(), 1);
    }

    void modelShowsTheImage()
    {
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), disk(), QStringLiteral("ticket"));
        AttachmentImageModel model;
        QSignalSpy loading(&model, &AttachmentImageModel::loadingChanged);
        QSignalSpy imageChanged(&model, &AttachmentImageModel::imageChanged);
        // Not awaited yet, so the checks that follow see the model in the middle of loading. A
        // bound of 100 turns 500 x 100 into 100 x 20.
        auto task = model.load(
            TicketAttachment::inlineImage(QStringLiteral("/files/f.png?w=500&h=100"), "f", 1), &store, 100);
        QVERIFY(model.loading());
        QVERIFY(!model.hasImage());
        Await::result(std::move(task));
        QVERIFY(!model.loading());
        QCOMPARE(model.image().size(), QSize(100, 20));
        QCOMPARE(model.image().devicePixelRatio(), 1.0);
        QVERIFY(model.error().isEmpty());
        // Once when the load begins and once when it ends; the picture itself changes a single
        // time.
        QCOMPARE(loading.size(), 2);
        QCOMPARE(imageChanged.size(), 1);

        // A new load clears the picture at once, then fails.
        auto failing = model.load(TicketAttachment::inlineImage("/files/none.gif", "n", 2), &store);
        // Checked before the task is awaited, so the old picture must be gone while the new load
        // is still running.
        QVERIFY(!model.hasImage());
        Await::result(std::move(failing));
        QCOMPARE(model.error(), QString(AttachmentImageModel::failureText));
        QVERIFY(!model.loading());
        QVERIFY(!model.hasImage());
    }

    // The delayed 9 x 9 picture is asked for first and arrives last. It must not replace the 4 x 2
    // picture of the newer load, nor bring back the loading state or an error.
    void newerLoadSilencesAnOlderOne()
    {
        m_service.addFault(QJsonObject { { "path", "/files/slow.png" }, { "delay", 0.4 } });
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
        AttachmentImageModel model;
        auto older = model.load(TicketAttachment::inlineImage("/files/slow.png?w=9&h=9", "s", 1), &store);
        auto newer = model.load(TicketAttachment::inlineImage("/files/fast.png?w=4&h=2", "f", 2), &store);
        Await::result(std::move(newer));
        QCOMPARE(model.image().size(), QSize(4, 2));
        // Waits until the late answer has really arrived; checking earlier would prove nothing
        // about it.
        Await::result(std::move(older));
        QCOMPARE(model.image().size(), QSize(4, 2));
        QVERIFY(!model.loading());
        QVERIFY(model.error().isEmpty());
    }

    // Cancelled while the answer is delayed. The task must still end normally, as an exception
    // from it would surface here, and the model goes back to idle with neither a picture nor an
    // error.
    void cancelledLoadReportsNothing()
    {
        m_service.addFault(QJsonObject { { "path", "/files/*" }, { "delay", 0.2 } });
        AttachmentImageStore store(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
        AttachmentImageModel model;
        CancellationSource cancel;
        auto task = model.load(
            TicketAttachment::inlineImage("/files/g.png?w=4&h=2", "g", 1), &store, 4096, cancel.token());
        cancel.cancel();
        Await::result(std::move(task));
        QVERIFY(!model.hasImage());
        QVERIFY(model.error().isEmpty());
        QVERIFY(!model.loading());
    }

    // The task holds on to neither object for the test: the model goes first, then the store it
    // was given as a plain pointer. Finishing without an exception or a crash is the whole check.
    void modelDestroyedWhileLoading()
    {
        m_service.addFault(QJsonObject { { "path", "/files/*" }, { "delay", 0.2 } });
        auto store = std::make_unique<AttachmentImageStore>(
            AttachmentImageStore::fetching(client()), nullptr, QStringLiteral("ticket"));
        auto model = std::make_unique<AttachmentImageModel>();
        auto task = model->load(TicketAttachment::inlineImage("/files/h.png?w=4&h=2", "h", 1), store.get());
        model.reset();
        store.reset();
        Await::result(std::move(task));
    }

    // A null store is allowed and ends in the same failure text as a download that fails, not in
    // an exception.
    void modelWithoutStoreFails()
    {
        AttachmentImageModel model;
        Await::result(model.load(TicketAttachment::inlineImage("/files/a.png", "a", 1), nullptr));
        QCOMPARE(model.error(), QString(AttachmentImageModel::failureText));
    }
};

// Creates the application object whose event loop the timers, network replies and coroutines run
// on. The test class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestAttachmentImages)
#include "tst_attachmentimages.moc"
