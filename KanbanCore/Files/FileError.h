#pragma once

#include "Errors/DisplayableError.h"

// A failure of the file system, with the system's own text.
class FileError : public DisplayableError {
public:
    explicit FileError(QString text) : m_text(std::move(text)) { }

    [[nodiscard]] QString message() const override { return m_text; }

private:
    QString m_text;
};
