/*
 * Defines an error value that is created through named factories, since the constructor is
 * private; this way only http() can set a status code. The sentence is worked out from the kind on
 * request rather than stored.
 */
#pragma once

#include "Errors/DisplayableError.h"

// The service client's own failures, one fixed sentence each.
class KanbanError : public DisplayableError {
public:
    enum class Kind { Http, InvalidSession, InvalidConfiguration, ExpiredSession, InvalidResponse };

    static KanbanError http(int code) { return KanbanError(Kind::Http, code); }
    static KanbanError invalidSession() { return KanbanError(Kind::InvalidSession); }
    static KanbanError invalidConfiguration() { return KanbanError(Kind::InvalidConfiguration); }
    static KanbanError expiredSession() { return KanbanError(Kind::ExpiredSession); }
    static KanbanError invalidResponse() { return KanbanError(Kind::InvalidResponse); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The HTTP status of Kind::Http; 0 otherwise.
    [[nodiscard]] int code() const { return m_code; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString message() const override { return errorDescription(); }

    // The code counts too: http(404) and http(500) differ, while two expiredSession() values are
    // equal because both hold code 0.
    bool operator==(const KanbanError &other) const
    {
        return m_kind == other.m_kind && m_code == other.m_code;
    }

private:
    explicit KanbanError(Kind kind, int code = 0) : m_kind(kind), m_code(code) { }

    Kind m_kind;
    int m_code;
};
