#pragma once

#include "BoardStatus.h"
#include "Member.h"

#include <QList>
#include <QString>

struct Backlog {
    qint64 id = 0;
    QString name;
    QList<BoardStatus> ticketStatuses; // in the order sent
    QList<Member> members;

    bool operator==(const Backlog &) const = default;
};
