#include "ImageDiskCache.h"

#include "AppFolders.h"
#include "Files/FileError.h"
#include "Files/PrivateFiles.h"
#include "Files/SerialQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr QLatin1StringView fileExtension { ".image" };

[[noreturn]] void failWithErrno(const char *what, const QString &path, int code)
{
    throw FileError(QCoreApplication::translate("FileError", what).arg(path, qt_error_string(code)));
}

bool isKey(const QString &key)
{
    return key.size() == 64 && std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The key is checked before any path is built from it, so that no key can name
// a file outside the folder.
QString fileOf(const QString &directory, const QString &key)
{
    if (!isKey(key))
        throw FileError(QCoreApplication::translate("FileError", "The file name “%1” is invalid.")
                            .arg(key + fileExtension));
    return directory + u'/' + key + fileExtension;
}

std::optional<QByteArray> readNow(const QString &path)
{
    // Read rather than mapped: a file shortened by another process while mapped
    // would end the whole application with SIGBUS. Anything but a regular file
    // (a planted pipe would block this queue, and quitting with it) is an error,
    // which the store counts as a miss and replaces.
    std::optional<QByteArray> bytes = PrivateFiles::readRegular(path);
    // The modification time is the last use; failing to refresh it costs only recency.
    if (bytes)
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    return bytes;
}

struct Entry {
    QByteArray path;
    qint64 size;
    timespec modified;
};

// Least recently used first; `keep` (the file just written) goes last among equal times.
void trimNow(const QString &directory, qint64 maximumBytes, const QByteArray &keep)
{
    const QByteArray folder = QFile::encodeName(directory);
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not list the folder “%1”: %2"), directory, errno);
    std::vector<Entry> entries;
    qint64 total = 0;
    errno = 0;
    while (const dirent *item = ::readdir(listing)) {
        const QByteArray name(item->d_name);
        if (!name.endsWith(".image") || name.size() <= 6)
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info { };
        // An entry that cannot be read (gone meanwhile, say) is skipped.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        entries.push_back({ path, qint64(info.st_size), info.st_mtim });
        total += qint64(info.st_size);
        errno = 0;
    }
    const int listError = errno;
    ::closedir(listing);
    if (listError != 0)
        failWithErrno(
            QT_TRANSLATE_NOOP("FileError", "Could not list the folder “%1”: %2"), directory, listError);
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        if ((a.path == keep) != (b.path == keep))
            return b.path == keep;
        return a.path < b.path;
    });
    for (const Entry &entry : entries) {
        if (total <= maximumBytes)
            break;
        // Already gone (another process trimmed it) is as good as deleted.
        if (::unlink(entry.path.constData()) != 0 && errno != ENOENT)
            failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not delete “%1”: %2"),
                QFile::decodeName(entry.path), errno);
        total -= entry.size;
    }
}

void writeNow(const QString &directory, qint64 maximumBytes, const QString &path, const QByteArray &data)
{
    PrivateFiles::makeFolder(directory);
    PrivateFiles::writeAtomically(path, data);
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), 0600) != 0)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not protect “%1”: %2"), path, errno);
    trimNow(directory, maximumBytes, native);
}

} // namespace

ImageDiskCache::ImageDiskCache(QString directory, qint64 maximumBytes)
    : m_directory(std::move(directory)), m_maximumBytes(maximumBytes), m_queue(SerialQueue::make())
{
}

ImageDiskCache::~ImageDiskCache() = default;

std::shared_ptr<ImageDiskCache> ImageDiskCache::shared()
{
    static const auto instance
        = std::make_shared<ImageDiskCache>(AppFolders::applicationSupport() + QStringLiteral("/images"));
    return instance;
}

QCoro::Task<std::optional<QByteArray>> ImageDiskCache::read(QString key)
{
    const QString path = fileOf(m_directory, key);
    // Named, never temporaries inside the co_await: g++ 12 destroys those twice.
    auto job = [path] { return readNow(path); };
    auto task = SerialQueue::perform(m_queue, std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<> ImageDiskCache::write(QByteArray data, QString key)
{
    const QString path = fileOf(m_directory, key);
    if (data.size() > m_maximumBytes)
        co_return;
    auto job = [directory = m_directory, maximumBytes = m_maximumBytes, path, data = std::move(data)] {
        writeNow(directory, maximumBytes, path, data);
    };
    auto task = SerialQueue::perform(m_queue, std::move(job));
    co_await std::move(task);
}

QCoro::Task<> ImageDiskCache::remove(QString key)
{
    if (!isKey(key))
        co_return;
    const QString path = fileOf(m_directory, key);
    auto job = [path] { ::unlink(QFile::encodeName(path).constData()); };
    auto task = SerialQueue::perform(m_queue, std::move(job));
    co_await std::move(task);
}
