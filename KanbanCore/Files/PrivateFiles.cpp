#include "PrivateFiles.h"

#include "FileError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

[[noreturn]] void failWithErrno(const char *what, const QString &path)
{
    const int code = errno;
    throw FileError(QCoreApplication::translate("FileError", what)
                        .arg(path, QString::fromLocal8Bit(std::strerror(code))));
}

// A temporary is ".<target name>.XXXXXX.tmp" beside its target. Its writer
// holds an exclusive lock on it until the rename, so a temporary nobody holds
// is one whose writer died (the kernel drops the lock with the process).
constexpr int temporarySuffixLength = 4; // ".tmp"

// `target` empty: a temporary of any file.
bool isTemporaryName(const char *name, const QByteArray &target)
{
    const std::size_t length = std::strlen(name);
    // "." + at least one character + "." + six random characters + ".tmp"
    if (name[0] != '.' || length < 13 || std::strcmp(name + length - 4, ".tmp") != 0
        || name[length - 11] != '.')
        return false;
    return target.isEmpty()
        || (length == std::size_t(target.size()) + 12
            && std::strncmp(name + 1, target.constData(), target.size()) == 0);
}

// Deletes the temporaries of writers that died before their rename (a crash, a
// kill), so that they cannot pile up; those of live writers stay. `target`
// empty: those of every file in the folder.
void removeAbandonedTemporaries(const QByteArray &folder, const QByteArray &target)
{
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return;
    while (const dirent *item = ::readdir(listing)) {
        if (!isTemporaryName(item->d_name, target))
            continue;
        const QByteArray path = folder + '/' + item->d_name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held { };
        struct stat named { };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && ::lstat(path.constData(), &named) == 0 && named.st_ino == held.st_ino
            && named.st_dev == held.st_dev)
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(listing);
}

// A new temporary for `target`, created 0600 and locked. Throws FileError.
int createTemporary(const QByteArray &target, QByteArray &temporary, const QString &path, Sweep sweep)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    removeAbandonedTemporaries(folder, sweep == Sweep::ThisFile ? name : QByteArray());
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = folder + "/." + name + ".XXXXXX.tmp";
        // mkstemps creates the file 0600 before a single byte is in it.
        const int fd = ::mkstemps(temporary.data(), temporarySuffixLength);
        if (fd < 0)
            failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not write “%1”: %2"), path);
        struct stat info { };
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        // Another writer's sweep took it for abandoned between its creation and
        // the lock: it is gone, so make another.
        ::close(fd);
    }
    errno = EAGAIN;
    failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not write “%1”: %2"), path);
}

} // namespace

void makeFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    QString partial;
    // Each missing level is made owner-only as it is created, so no moment
    // exists in which a private folder is readable by others.
    const QStringList parts = QDir::cleanPath(QDir(path).absolutePath()).split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        partial += u'/' + part;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST)
            failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not create the folder “%1”: %2"), partial);
    }
    struct stat info { };
    if (::stat(native.constData(), &info) != 0)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not read the folder “%1”: %2"), path);
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not create the folder “%1”: %2"), path);
    }
    if (::chmod(native.constData(), 0700) != 0)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not protect the folder “%1”: %2"), path);
}

void writeAtomically(const QString &path, QByteArrayView bytes, Sweep sweep)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = createTemporary(target, temporary, path, sweep);
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.constData());
    };
    if (::fchmod(fd, 0600) != 0) {
        discard();
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not protect “%1”: %2"), path);
    }
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            discard();
            errno = code;
            failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not write “%1”: %2"), path);
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        discard();
        errno = code;
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not write “%1”: %2"), path);
    }
    // Renamed while still locked, so no sweep can take it for abandoned.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        discard();
        errno = code;
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not replace “%1”: %2"), path);
    }
    // The bytes are on disk already; closing only releases the lock.
    ::close(fd);
}

int openRegular(const QString &path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT))
            return -1;
        // A final symbolic link fails with ELOOP: say what it is rather than "too many levels".
        if (errno == ELOOP)
            throw FileError(
                QCoreApplication::translate("FileError", "Could not open “%1”: it is not a regular file")
                    .arg(path));
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not open “%1”: %2"), path);
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not read “%1”: %2"), path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(
            QCoreApplication::translate("FileError", "Could not open “%1”: it is not a regular file")
                .arg(path));
    }
    // Regular files never block; later reads and writes need not be non-blocking.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QString> linkedOwnFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    char *resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QByteArray target(resolved);
    std::free(resolved);
    // Another user's file would become this user's with the first rename over it.
    if (::lstat(target.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    return QFile::decodeName(target);
}

std::optional<QByteArray> readRegular(const QString &path)
{
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            errno = code;
            failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not read “%1”: %2"), path);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

} // namespace PrivateFiles
