#include "CredentialStore.h"

#include "Files/FileError.h"
#include "Files/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CredentialStore::CredentialStore(QString directory) : m_directory(std::move(directory)) { }

QString CredentialStore::host(const QUrl &apiURL)
{
    return apiURL.host();
}

QString CredentialStore::file(const QString &host) const
{
    return m_directory + u"/session-" + QString::fromLatin1(host.toUtf8().toHex()) + u".json";
}

void CredentialStore::save(const QString &sessionText, const QString &host) const
{
    PrivateFiles::makeFolder(m_directory);
    const QString path = file(host);
    PrivateFiles::writeAtomically(path, sessionText.toUtf8());
    // mkstemp made it 0600 already; repeated as the last step so nothing in
    // between can have left it wider.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        const int code = errno;
        throw FileError(QCoreApplication::translate("FileError", "Could not protect “%1”: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(code))));
    }
}

void CredentialStore::remove(const QString &host) const
{
    // Signing out must work even when the file is already gone or cannot be touched.
    ::unlink(QFile::encodeName(file(host)).constData());
}

QString CredentialStore::read(const QString &host) const
{
    std::optional<QByteArray> stored;
    try {
        stored = PrivateFiles::readRegular(file(host));
    } catch (const FileError &) {
        return {}; // a link, a pipe or an unreadable file: no stored session
    }
    if (!stored)
        return {};
    const QByteArray &bytes = *stored;
    // Stateless, so that a sequence cut off at the end counts as an error; a
    // leading byte-order mark is part of what was saved, so it is kept.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}
