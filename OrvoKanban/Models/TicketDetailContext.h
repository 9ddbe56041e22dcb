#pragma once

#include "Records/Ticket.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AttachmentImageStore;
class BoardSource;
class SerialQueue;
class TaskScope;
class TicketDetailModel;
Q_MOC_INCLUDE("Models/AttachmentImageStore.h")
Q_MOC_INCLUDE("Models/TicketDetailModel.h")

// What the detail window of one ticket works with: its detail model, its image
// store, and the texts its header and preview show, taken from the fetched
// ticket once there is one and from the board's record until then. Made anew
// for every ticket the window shows.
class TicketDetailContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the ticket navigation for the ticket it shows")
    Q_PROPERTY(TicketDetailModel *content READ content CONSTANT)
    Q_PROPERTY(AttachmentImageStore *imageStore READ imageStore CONSTANT)
    Q_PROPERTY(qint64 ticketID READ ticketID CONSTANT)
    Q_PROPERTY(QString issueKey READ issueKey NOTIFY displayChanged)
    Q_PROPERTY(QString title READ title NOTIFY displayChanged)
    Q_PROPERTY(QString assigneeName READ assigneeName NOTIFY displayChanged)
    Q_PROPERTY(QString priority READ priority NOTIFY displayChanged)
    Q_PROPERTY(QString statusName READ statusName NOTIFY displayChanged)
    // The card's change mark as the ticket was opened ("New", "Moved",
    // "Changed" or empty): opening it marks it seen on the board.
    Q_PROPERTY(QString changeMark READ changeMark CONSTANT)
    // The ticket's page on the service website; empty without a website.
    Q_PROPERTY(QUrl websiteURL READ websiteURL NOTIFY displayChanged)
    // The comment document of the fetched ticket; empty until there is one.
    // Made on the thread pool (it may run to 16 MB): it follows the ticket
    // and the load states a moment later, the newest of them always last.
    Q_PROPERTY(QString document READ document NOTIFY documentChanged)

public:
    TicketDetailContext(Ticket boardTicket, BoardSource *board, QObject *parent = nullptr);
    ~TicketDetailContext() override;

    [[nodiscard]] TicketDetailModel *content() const { return m_content.get(); }
    [[nodiscard]] AttachmentImageStore *imageStore() const { return m_imageStore.get(); }
    [[nodiscard]] qint64 ticketID() const { return m_boardTicket.id; }
    [[nodiscard]] const Ticket &displayTicket() const;
    [[nodiscard]] QString issueKey() const { return displayTicket().issueKey; }
    [[nodiscard]] QString title() const { return displayTicket().title; }
    [[nodiscard]] QString assigneeName() const;
    [[nodiscard]] QString priority() const;
    [[nodiscard]] QString statusName() const;
    [[nodiscard]] const QString &changeMark() const { return m_changeMark; }
    [[nodiscard]] QUrl websiteURL() const;
    [[nodiscard]] const QString &document() const { return m_document; }

    // "high priority" reads "High Priority".
    [[nodiscard]] static QString capitalisedWords(const QString &text);

    // Tasks of the window, cancelled with its scope.
    Q_INVOKABLE void loadIn(TaskScope *scope);
    Q_INVOKABLE void refreshIn(TaskScope *scope);
    Q_INVOKABLE void loadMoreCommentsIn(TaskScope *scope);
    Q_INVOKABLE void autoReloadIn(int seconds, TaskScope *scope);

Q_SIGNALS:
    void displayChanged();
    void documentChanged();

private:
    void updateDocument();
    QCoro::Task<> makeDocument();

    Ticket m_boardTicket;
    QPointer<BoardSource> m_board;
    std::unique_ptr<TicketDetailModel> m_content;
    std::unique_ptr<AttachmentImageStore> m_imageStore;
    QString m_document;
    std::shared_ptr<SerialQueue> m_work;
    // One document is made at a time; a change meanwhile asks for the next.
    bool m_making = false;
    bool m_changedMeanwhile = false;
    QString m_changeMark;
};
