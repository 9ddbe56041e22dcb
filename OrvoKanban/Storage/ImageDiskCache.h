#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class SerialQueue;

// Downloaded image bytes on disk, shared by every ticket and kept across runs:
// one file per key, "<key>.image", whose modification time is its last use. An
// actor: its file work runs one operation after another on a worker thread.
// Share one object (shared()) between stores; operations already asked for
// still run when the object is destroyed.
class ImageDiskCache {
public:
    static constexpr qint64 defaultMaximumBytes = 268435456;

    explicit ImageDiskCache(QString directory, qint64 maximumBytes = defaultMaximumBytes);
    ~ImageDiskCache();

    ImageDiskCache(const ImageDiskCache &) = delete;
    ImageDiskCache &operator=(const ImageDiskCache &) = delete;

    // "Orvo Kanban/images" in the application-support folder; made on first use.
    [[nodiscard]] static std::shared_ptr<ImageDiskCache> shared();

    [[nodiscard]] const QString &directory() const { return m_directory; }
    [[nodiscard]] qint64 maximumBytes() const { return m_maximumBytes; }

    // Nothing for a missing entry; a hit counts as a use. Throws FileError, also
    // for a key that is not 64 lower-case hexadecimal digits.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> read(QString key);
    // Data larger than maximumBytes is silently not written. Afterwards the least
    // recently used files go until the folder fits. Throws FileError.
    [[nodiscard]] QCoro::Task<> write(QByteArray data, QString key);
    // Never fails.
    [[nodiscard]] QCoro::Task<> remove(QString key);

private:
    QString m_directory;
    qint64 m_maximumBytes;
    std::shared_ptr<SerialQueue> m_queue;
};
