/*
 * Keeps one configuration that all callers share under a mutex and hands out copies of it. It is
 * rebuilt when the path in the environment changes, so editing the file under the same path
 * changes nothing by itself.
 */
#include "TlsTrust.h"

#include <QMutex>
#include <QSslCertificate>

namespace TlsTrust {

QSslConfiguration configuration()
{
    static QMutex mutex;
    static QString loadedPath;
    static QSslConfiguration cached = QSslConfiguration::defaultConfiguration();

    const QString path = qEnvironmentVariable("ORVO_KANBAN_EXTRA_CA_CERTS");
    const QMutexLocker lock(&mutex);
    if (path != loadedPath) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!path.isEmpty())
            config.addCaCertificates(
                QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
        cached = config;
        loadedPath = path;
    }
    return cached;
}

} // namespace TlsTrust
