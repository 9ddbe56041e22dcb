#pragma once

#include "Client/Cancellation.h"
#include "Records/TicketAttachment.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

class AttachmentImageStore;
class AttachmentSelection;
class TaskScope;
Q_MOC_INCLUDE("Models/AttachmentImageStore.h")
Q_MOC_INCLUDE("Models/AttachmentSelection.h")
Q_MOC_INCLUDE("Models/TaskScope.h")

// The state of the one image the viewer shows. Only the newest load writes it:
// switching images while one still loads discards the older result.
class AttachmentImageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Empty when the last load did not fail.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // Bounds of any decode: the bytes, the pixels of the full image and the
    // longer side of the picture handed out.
    static constexpr qint64 maximumDecodedBytes = 26214400;
    static constexpr qint64 maximumImagePixels = 80000000;
    static constexpr int maximumSide = 4096;
    // What the viewer asks for.
    static constexpr int viewerMaximumPixels = 4096;

    explicit AttachmentImageModel(QObject *parent = nullptr);
    ~AttachmentImageModel() override;

    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const QString &error() const { return m_error; }

    // The first image of the bytes with its orientation applied, its longer side
    // at most maximumPixels (1 to 4096). Throws KanbanError::invalidResponse for
    // anything larger than the bounds or not an image. Safe on any thread, but
    // a large decode waits for its share of DecodeBudget: keep it off the GUI thread.
    [[nodiscard]] static QImage decode(const QByteArray &data, int maximumPixels);

    // Never fails: fills image or error. A cancelled load reports nothing. The
    // store must stay alive until this call returns (it is used before the first wait).
    QCoro::Task<> load(TicketAttachment attachment, AttachmentImageStore *store,
        int maximumPixels = viewerMaximumPixels, CancellationToken cancel = {});

    // For QML: loads the selection's current attachment, if it has one, under the
    // scope; cancelling the scope makes that load report nothing.
    Q_INVOKABLE void loadIn(
        AttachmentSelection *selection, AttachmentImageStore *store, int maximumPixels, TaskScope *scope);

    static constexpr QLatin1StringView failureText {
        "Unable to load this image. Check your connection or refresh the ticket."
    };

Q_SIGNALS:
    void imageChanged();
    void loadingChanged();
    void errorChanged();

private:
    void setImage(QImage image);
    void setLoading(bool loading);
    void setError(QString error);

    QImage m_image;
    bool m_loading = false;
    QString m_error;
    QUuid m_generation = QUuid::createUuid();
};
