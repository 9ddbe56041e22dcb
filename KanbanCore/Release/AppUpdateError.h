#pragma once

#include "Errors/DisplayableError.h"

// The release feed's own failures, one fixed sentence each. Transport and
// decoding failures are not among them: they pass on with their own text.
class AppUpdateError : public DisplayableError {
public:
    enum class Kind { Http, InvalidVersion, InvalidMetadata, UnavailableFeed };

    static AppUpdateError http(int code) { return AppUpdateError(Kind::Http, code); }
    static AppUpdateError invalidVersion() { return AppUpdateError(Kind::InvalidVersion); }
    static AppUpdateError invalidMetadata() { return AppUpdateError(Kind::InvalidMetadata); }
    static AppUpdateError unavailableFeed() { return AppUpdateError(Kind::UnavailableFeed); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The HTTP status of Kind::Http; 0 otherwise.
    [[nodiscard]] int code() const { return m_code; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString message() const override { return errorDescription(); }

    bool operator==(const AppUpdateError &other) const
    {
        return m_kind == other.m_kind && m_code == other.m_code;
    }

private:
    explicit AppUpdateError(Kind kind, int code = 0) : m_kind(kind), m_code(code) { }

    Kind m_kind;
    int m_code;
};
