#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// One entry of the backlog list.
struct BacklogSummary {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> projectName;
    std::optional<qint64> ticketCount;
    std::optional<bool> canView;

    // Whether the entry is listed for what the user typed into the backlog picker:
    // a whole number picks by id only, anything else is looked for in the texts.
    [[nodiscard]] bool matches(QStringView query) const;

    bool operator==(const BacklogSummary &) const = default;
};
