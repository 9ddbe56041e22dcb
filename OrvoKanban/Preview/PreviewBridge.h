#pragma once

#include "Board/BoardDirection.h"
#include "Records/TicketAttachment.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class MarkdownPreviewController;

// The images the viewer steps through and the one to show first.
struct PreviewImageChoice {
    qint64 id = 0; // the chosen image's
    QList<TicketAttachment> attachments;
    qsizetype index = 0;
};

// What the page's comment and navigation messages mean; anything but the
// exact payloads means nothing.
struct CommentScrollBridge {
    [[nodiscard]] static bool isLoadMore(const QJsonValue &body);
    [[nodiscard]] static std::optional<BoardDirection> direction(const QJsonValue &body);
};

// What the page's "openImages" message means: the images in page order, each
// with a negative id of its own, and the one the user activated.
struct PreviewImageBridge {
    [[nodiscard]] static std::optional<PreviewImageChoice> choice(const QJsonValue &body);
};

// The one object the page's web channel sees. Its three invokables are the
// page's three messages; each hands an accepted payload to the controller, if
// it still exists, and drops anything else without a reply.
class PreviewBridge : public QObject {
    Q_OBJECT

public:
    static constexpr QLatin1StringView channelName { "orvoPreviewBridge" };

    explicit PreviewBridge(MarkdownPreviewController *controller);

    Q_INVOKABLE void loadComments(const QJsonValue &body);
    Q_INVOKABLE void navigateTicket(const QJsonValue &body);
    Q_INVOKABLE void openImages(const QJsonValue &body);

private:
    QPointer<MarkdownPreviewController> m_controller;
};
