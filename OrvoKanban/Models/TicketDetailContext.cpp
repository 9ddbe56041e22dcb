#include "TicketDetailContext.h"

#include "AttachmentImageStore.h"
#include "BoardModel.h"
#include "ColumnTicketsModel.h"
#include "Detail/CommentDocument.h"
#include "TaskScope.h"
#include "TicketDetailModel.h"

TicketDetailContext::TicketDetailContext(Ticket boardTicket, BoardModel *board, QObject *parent)
    : QObject(parent), m_boardTicket(std::move(boardTicket)), m_board(board)
{
    Q_ASSERT(board);
    m_changeMark = ColumnTicketsModel::markText(board->marks(), m_boardTicket.id);
    m_content = board->makeDetailModel(m_boardTicket);
    // The client as it is now: a later change of connection does not reach an open ticket.
    m_imageStore = AttachmentImageStore::forTicket(board->client(), m_content->key());

    const auto changed = [this] {
        Q_EMIT displayChanged();
        updateDocument();
    };
    connect(m_content.get(), &TicketDetailModel::ticketChanged, this, changed);
    connect(board, &BoardModel::backlogChanged, this, changed);
    connect(board, &BoardModel::settingsChanged, this, &TicketDetailContext::displayChanged);
    for (const auto signal : { &TicketDetailModel::loadingCommentsChanged,
             &TicketDetailModel::checkingChanged, &TicketDetailModel::commentsErrorChanged })
        connect(m_content.get(), signal, this, &TicketDetailContext::updateDocument);
    updateDocument();
}

TicketDetailContext::~TicketDetailContext() = default;

const Ticket &TicketDetailContext::displayTicket() const
{
    return m_content->ticket() ? *m_content->ticket() : m_boardTicket;
}

QString TicketDetailContext::assigneeName() const
{
    return m_board ? m_board->name(displayTicket()) : QStringLiteral("Unassigned");
}

QString TicketDetailContext::priority() const
{
    return capitalisedWords(displayTicket().priority);
}

QString TicketDetailContext::statusName() const
{
    const QString &key = displayTicket().status;
    if (m_board) {
        for (const BoardStatus &status : m_board->statuses()) {
            if (status.key == key)
                return status.name;
        }
    }
    return key;
}

QUrl TicketDetailContext::websiteURL() const
{
    if (!m_board)
        return {};
    return m_board->ticketURL(displayTicket()).value_or(QUrl());
}

QString TicketDetailContext::capitalisedWords(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

void TicketDetailContext::updateDocument()
{
    QString document;
    if (const std::optional<Ticket> &ticket = m_content->ticket()) {
        const QList<Member> members
            = m_board && m_board->backlog() ? m_board->backlog()->members : QList<Member>();
        const QString error = m_content->commentsError();
        document = CommentDocument::ticketSource(*ticket, members,
            m_content->loadingComments() || m_content->checking(),
            error.isEmpty() ? std::nullopt : std::optional(error),
            m_board ? m_board->ticketURL(*ticket) : std::nullopt);
    }
    if (document == m_document)
        return;
    m_document = std::move(document);
    Q_EMIT documentChanged();
}

void TicketDetailContext::loadIn(TaskScope *scope)
{
    m_content->load(TaskScope::tokenOf(scope));
}

void TicketDetailContext::refreshIn(TaskScope *scope)
{
    m_content->refresh(TaskScope::tokenOf(scope));
}

void TicketDetailContext::loadMoreCommentsIn(TaskScope *scope)
{
    m_content->loadMoreComments(TaskScope::tokenOf(scope));
}

void TicketDetailContext::autoReloadIn(int seconds, TaskScope *scope)
{
    m_content->autoReload(AutoReloadInterval::fromRawValue(seconds).value_or(AutoReloadInterval::Off),
        TaskScope::tokenOf(scope));
}
