#pragma once

#include <QString>

// One board column; identified by its key.
struct BoardStatus {
    QString key;
    QString name;
    QString color; // hex text, interpreted by the board view
    qint64 position = 0;

    bool operator==(const BoardStatus &) const = default;
};
