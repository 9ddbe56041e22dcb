/*
 * Backs the view of one open ticket, showing the detail model's ticket once there is one and the
 * board's copy until then. Ticket and backlog changes refresh both the displayed values and the
 * comment document, settings changes only the former, and loading or error changes only the
 * latter. updateDocument decides whether a build starts; makeDocument formats the text on a serial
 * queue and repeats while changes keep arriving. Loads and refreshes are passed to the detail
 * model with the token of the caller's TaskScope.
 */
#include "TicketDetailContext.h"

#include "AttachmentImageStore.h"
#include "BoardContent.h"
#include "BoardHighlight.h"
#include "BoardSource.h"
#include "ColumnTicketsModel.h"
#include "Detail/CommentDocument.h"
#include "Files/SerialQueue.h"
#include "TaskScope.h"
#include "TicketDetailModel.h"

#include <QCoreApplication>
#include <QPointer>

TicketDetailContext::TicketDetailContext(Ticket boardTicket, BoardSource *board, QObject *parent)
    : QObject(parent), m_boardTicket(std::move(boardTicket)), m_board(board), m_work(SerialQueue::make())
{
    Q_ASSERT(board);
    // The parameter has been moved from by now, so the id must be read from the member.
    m_changeMark = ColumnTicketsModel::markText(board->highlight().marks(), m_boardTicket.id);
    m_content = board->makeDetailModel(m_boardTicket);
    // The client as it is now: a later change of connection does not reach an open ticket.
    m_imageStore = AttachmentImageStore::forTicket(board->client(), m_content->key());

    const auto changed = [this] {
        Q_EMIT displayChanged();
        updateDocument();
    };
    connect(m_content.get(), &TicketDetailModel::ticketChanged, this, changed);
    connect(&board->content(), &BoardContent::backlogChanged, this, changed);
    connect(board, &BoardSource::settingsChanged, this, &TicketDetailContext::displayChanged);
    for (const auto signal : { &TicketDetailModel::loadingCommentsChanged,
             &TicketDetailModel::checkingChanged, &TicketDetailModel::commentsErrorChanged })
        connect(m_content.get(), signal, this, &TicketDetailContext::updateDocument);
    // The signals report later changes only; this call covers a ticket the detail model already
    // has.
    updateDocument();
}

TicketDetailContext::~TicketDetailContext() = default;

const Ticket &TicketDetailContext::displayTicket() const
{
    // The reference points into the detail model or this object, so it should not be held across a
    // change of the ticket.
    return m_content->ticket() ? *m_content->ticket() : m_boardTicket;
}

QString TicketDetailContext::assigneeName() const
{
    return m_board ? m_board->content().name(displayTicket())
                   : QCoreApplication::translate("BoardModel", "Unassigned");
}

QString TicketDetailContext::priority() const
{
    return capitalisedWords(displayTicket().priority);
}

QString TicketDetailContext::statusName() const
{
    const QString &key = displayTicket().status;
    if (m_board) {
        for (const BoardStatus &status : m_board->content().statuses()) {
            if (status.key == key)
                return status.name;
        }
    }
    // A status the board does not list, or a missing board, shows the bare key.
    return key;
}

QUrl TicketDetailContext::websiteURL() const
{
    if (!m_board)
        return {};
    return m_board->ticketURL(displayTicket()).value_or(QUrl());
}

// Only white space starts a new word: "IN PROGRESS" becomes "In Progress", and "HIGH-RISK" becomes
// "High-risk".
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
    // At most one build runs at a time. A change during it only sets the flag, and the running
    // loop then builds again from the newer state, so many changes in a row cost one more build,
    // not one each.
    if (m_making) {
        m_changedMeanwhile = true;
        return;
    }
    if (!m_content->ticket()) {
        if (m_document.isEmpty())
            return;
        m_document.clear();
        Q_EMIT documentChanged();
        return;
    }
    // The task is not awaited; the coroutine runs on by itself and therefore watches for the end
    // of this object.
    makeDocument();
}

QCoro::Task<> TicketDetailContext::makeDocument()
{
    // Lives in the coroutine's frame, so it can still be tested after the wait when this object is
    // gone. No member may be touched between the wait and that test.
    const QPointer<TicketDetailContext> self(this);
    m_making = true;
    do {
        // Cleared before the state is read: clearing it later could lose a change that the job's
        // copies do not contain.
        m_changedMeanwhile = false;
        const std::optional<Ticket> &ticket = m_content->ticket();
        if (!ticket) {
            m_document.clear();
            Q_EMIT documentChanged();
            break;
        }
        const QString error = m_content->commentsError();
        // Copies only: texts are shared, not copied, and never changed in place.
        auto make
            = [ticket = *ticket,
                  members = m_board && m_board->content().backlog() ? m_board->content().backlog()->members
                                                                    : QList<Member>(),
                  loading = m_content->loadingComments() || m_content->checking(),
                  error = error.isEmpty() ? std::nullopt : std::optional(error),
                  url = m_board ? m_board->ticketURL(*ticket) : std::nullopt, shown = m_document] {
                  QString document = CommentDocument::ticketSource(ticket, members, loading, error, url);
                  // Comparing on the queue keeps long texts off the caller's thread. No value
                  // means the text is unchanged, and no signal follows.
                  return document == shown ? std::optional<QString>() : std::optional(std::move(document));
              };
        // Job and task are named: GCC 12 destroys a temporary handed to an
        // awaited coroutine twice.
        auto making = SerialQueue::perform(m_work, std::move(make));
        std::optional<QString> document = co_await std::move(making);
        if (!self)
            co_return;
        // A newer state is made at once; this one would only be replaced.
        if (document && !m_changedMeanwhile) {
            // m_making is still set here, so a handler of the signal that triggers another update
            // only sets the flag, which the loop condition then sees.
            m_document = std::move(*document);
            Q_EMIT documentChanged();
        }
    } while (m_changedMeanwhile);
    m_making = false;
}

// The token belongs to the scope, so cancelling the scope cancels the load even while this context
// lives on.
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
    // A number of seconds that is no known interval turns automatic reloading off.
    m_content->autoReload(AutoReloadInterval::fromRawValue(seconds).value_or(AutoReloadInterval::Off),
        TaskScope::tokenOf(scope));
}
