#pragma once

#include "Errors/DisplayableError.h"

#include <QCoreApplication>

// The JSON reader's own error: the answer is not JSON, or breaks the reading
// rules at the named key path (for example data[3].assignee_id).
class DecodingError : public DisplayableError {
public:
    DecodingError(QString keyPath, QString problem)
        : m_keyPath(std::move(keyPath)), m_problem(std::move(problem))
    {
    }

    [[nodiscard]] const QString &keyPath() const { return m_keyPath; }
    [[nodiscard]] const QString &problem() const { return m_problem; }

    [[nodiscard]] QString errorDescription() const override
    {
        // The parser's own messages come with a full stop, or several
        // sentences, or a trailing space: the description ends with one stop.
        QString problem = m_problem.trimmed();
        if (!problem.endsWith(u'.'))
            problem += u'.';
        if (m_keyPath.isEmpty())
            return QCoreApplication::translate("DecodingError", "The data couldn’t be read: %1").arg(problem);
        return QCoreApplication::translate("DecodingError", "The data couldn’t be read at %1: %2")
            .arg(m_keyPath, problem);
    }

private:
    QString m_keyPath;
    QString m_problem;
};
