/*
 * Turns the JSON values sent by the page into typed requests for the controller. Stateless static
 * parsers judge each payload, so the messages depend on no order among themselves. Scroll and
 * direction requests leave as signals emitted on the controller, while an image choice is moved
 * into its openImages().
 */
#include "PreviewBridge.h"

#include "MarkdownPreviewController.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

bool CommentScrollBridge::isLoadMore(const QJsonValue &body)
{
    return body.isString() && body.toString() == QLatin1String("loadMore");
}

std::optional<BoardDirection> CommentScrollBridge::direction(const QJsonValue &body)
{
    if (!body.isString())
        return std::nullopt;
    const QString text = body.toString();
    if (text == QLatin1String("down"))
        return BoardDirection::Down;
    if (text == QLatin1String("up"))
        return BoardDirection::Up;
    return std::nullopt;
}

std::optional<PreviewImageChoice> PreviewImageBridge::choice(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject message = body.toObject();
    const QJsonValue selected = message.value(QLatin1String("selected"));
    const QJsonValue images = message.value(QLatin1String("images"));
    if (!selected.isString() || !images.isArray())
        return std::nullopt;
    const QJsonArray entries = images.toArray();
    // The whole list is checked before any entry is used: one member that is not a string, even
    // under a key not read below, rejects the message.
    for (const QJsonValue entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (!member.value().isString())
                return std::nullopt;
        }
    }

    PreviewImageChoice choice;
    for (qsizetype position = 0; position < entries.size(); ++position) {
        const QJsonObject entry = entries.at(position).toObject();
        const QString source = entry.value(QLatin1String("source")).toString();
        // Skipped entries still use up their position, so ids and indexes can differ: with sources
        // "" and "b", "b" gets id -2 but index 0.
        if (source.isEmpty())
            continue;
        const QJsonValue title = entry.value(QLatin1String("title"));
        choice.attachments.append(TicketAttachment::inlineImage(source,
            title.isString() ? title.toString() : QCoreApplication::translate("TicketAttachment", "Image"),
            -1 - position));
    }
    const QString wanted = selected.toString();
    // The first match wins when a source occurs twice. A selection matching no kept image, or an
    // empty list, yields nothing, so a returned index is always valid.
    for (qsizetype i = 0; i < choice.attachments.size(); ++i) {
        if (choice.attachments.at(i).url == wanted) {
            choice.id = choice.attachments.at(i).id;
            choice.index = i;
            return choice;
        }
    }
    return std::nullopt;
}

// The controller is also the QObject parent, so it deletes this bridge with itself.
PreviewBridge::PreviewBridge(MarkdownPreviewController *controller)
    : QObject(controller), m_controller(controller)
{
}

void PreviewBridge::loadComments(const QJsonValue &body)
{
    if (m_controller && CommentScrollBridge::isLoadMore(body))
        Q_EMIT m_controller->loadMoreComments();
}

void PreviewBridge::navigateTicket(const QJsonValue &body)
{
    if (!m_controller)
        return;
    if (const auto direction = CommentScrollBridge::direction(body))
        Q_EMIT m_controller->navigateTicket(*direction);
}

void PreviewBridge::openImages(const QJsonValue &body)
{
    if (!m_controller)
        return;
    if (auto choice = PreviewImageBridge::choice(body))
        m_controller->openImages(std::move(*choice));
}
