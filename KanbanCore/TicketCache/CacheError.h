#pragma once

#include "Errors/DisplayableError.h"

// The SQLite cache could not do its work; code is SQLite's result code. The
// caller shows the message and goes on with the service alone.
class CacheError : public DisplayableError {
public:
    explicit CacheError(int code) : m_code(code) { }

    [[nodiscard]] static QString domain() { return QStringLiteral("SQLiteTicketCache"); }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] QString message() const override;

private:
    int m_code;
};
