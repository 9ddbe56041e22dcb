#pragma once

#include "Client/Cancellation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What a QML view holds for the tasks it starts: cancelling the scope (or
// destroying it with its view) cancels every task started under it, and the
// scope is ready for new tasks at once.
class TaskScope : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TaskScope(QObject *parent = nullptr);
    ~TaskScope() override;

    [[nodiscard]] CancellationToken token() const { return m_source.token(); }
    // The scope's token; a token that is never cancelled without a scope.
    [[nodiscard]] static CancellationToken tokenOf(const TaskScope *scope)
    {
        return scope ? scope->token() : CancellationToken();
    }
    Q_INVOKABLE void cancel();

private:
    CancellationSource m_source;
};
