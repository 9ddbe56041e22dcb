#include "PrivateFiles.h"

#include "FileError.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

[[noreturn]] void failWithErrno(const QString &what, const QString &path)
{
    const int code = errno;
    throw FileError(
        QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code))));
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
            failWithErrno(QStringLiteral("Could not create the folder"), partial);
    }
    struct stat info { };
    if (::stat(native.constData(), &info) != 0)
        failWithErrno(QStringLiteral("Could not read the folder"), path);
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        failWithErrno(QStringLiteral("Could not create the folder"), path);
    }
    if (::chmod(native.constData(), 0700) != 0)
        failWithErrno(QStringLiteral("Could not protect the folder"), path);
}

void writeAtomically(const QString &path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp creates the file 0600 before a single byte is in it.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        failWithErrno(QStringLiteral("Could not write"), path);
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.constData());
    };
    if (::fchmod(fd, 0600) != 0) {
        discard();
        failWithErrno(QStringLiteral("Could not protect"), path);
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
            failWithErrno(QStringLiteral("Could not write"), path);
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        errno = code;
        failWithErrno(QStringLiteral("Could not write"), path);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        errno = code;
        failWithErrno(QStringLiteral("Could not replace"), path);
    }
}

} // namespace PrivateFiles
