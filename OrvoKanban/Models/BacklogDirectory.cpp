#include "BacklogDirectory.h"

#include "Client/KanbanError.h"
#include "Errors/DisplayableError.h"
#include "Storage/Preferences.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace {

// Far beyond any real organisation at the client's page size.
constexpr qint64 maxPages = 1000;

} // namespace

BacklogDirectory::BacklogDirectory(PreferencesStore &defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_bookmarkedIDs(Preferences::value<"bookmarkedBacklogIDs">(defaults))
{
}

QList<BacklogSummary> BacklogDirectory::filtered(const QString &query) const
{
    QList<BacklogSummary> result;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(result),
        [&query](const BacklogSummary &backlog) { return backlog.matches(query); });

    const QSet<qint64> bookmarked(m_bookmarkedIDs.cbegin(), m_bookmarkedIDs.cend());
    // Qt's collator compares code points in the C locale and ignores numeric mode
    // there; a system without a locale gets the neutral English order instead.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&](const BacklogSummary &a, const BacklogSummary &b) {
        const bool aBookmarked = bookmarked.contains(a.id);
        if (aBookmarked != bookmarked.contains(b.id))
            return aBookmarked;
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

void BacklogDirectory::toggleBookmark(qint64 id)
{
    if (m_bookmarkedIDs.contains(id))
        m_bookmarkedIDs.removeAll(id);
    else
        m_bookmarkedIDs.append(id);
    Preferences::setValue<"bookmarkedBacklogIDs">(m_defaults, m_bookmarkedIDs);
    Q_EMIT bookmarkedIDsChanged();
}

QCoro::Task<> BacklogDirectory::load(OrvoClient client, CancellationToken cancel)
{
    const QUuid token = renewGeneration();
    setLoading(true);
    setError({});
    const QPointer<BacklogDirectory> self(this);

    std::optional<QList<BacklogSummary>> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await fetchAll(self, std::move(client), token, cancel);
    } catch (const DisplayableError &error) {
        failure = error.errorDescription();
    }
    if (!self || !self->isCurrent(token))
        co_return;

    if (fetched) {
        fetched->removeIf([](const BacklogSummary &backlog) { return backlog.canView == false; });
        self->setItems(std::move(*fetched));
    } else if (failure && !cancel.isCancelled()) {
        self->setError(*failure);
    }
    self->setLoading(false);
}

QCoro::Task<std::optional<QList<BacklogSummary>>> BacklogDirectory::fetchAll(
    QPointer<BacklogDirectory> self, OrvoClient client, QUuid token, CancellationToken cancel)
{
    // A backlog that comes again on a later page replaces the earlier copy in place.
    QList<BacklogSummary> collected;
    QHash<qint64, qsizetype> positions;
    for (qint64 page = 1;; ++page) {
        if (!self)
            co_return std::nullopt;
        // Bookmarks are read for every page: the service lists them first, so
        // the pages follow the latest choice.
        const BacklogsResponse answer = co_await client.backlogs(page, self->m_bookmarkedIDs, cancel);
        if (cancel.isCancelled() || !self || !self->isCurrent(token))
            co_return std::nullopt;
        // A service that ignores the page number would have us follow its paging for ever.
        if (answer.meta.pagination.currentPage != page)
            throw KanbanError::invalidResponse();
        for (const BacklogSummary &backlog : answer.data) {
            const auto known = positions.constFind(backlog.id);
            if (known != positions.cend()) {
                collected[*known] = backlog;
            } else {
                positions.insert(backlog.id, collected.size());
                collected.append(backlog);
            }
        }
        // An empty page ends the list whatever page count the service claims;
        // a list that never ends is refused rather than followed.
        if (page >= answer.meta.pagination.totalPages || answer.data.isEmpty())
            break;
        if (page >= maxPages)
            throw KanbanError::invalidResponse();
    }
    co_return collected;
}

void BacklogDirectory::reset()
{
    renewGeneration();
    setItems({});
    setLoading(false);
    setError({});
}

QUuid BacklogDirectory::renewGeneration()
{
    m_generation = QUuid::createUuid();
    return m_generation;
}

void BacklogDirectory::setItems(QList<BacklogSummary> items)
{
    if (m_items == items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void BacklogDirectory::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BacklogDirectory::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QVariantList BacklogDirectory::bookmarkedIDValues() const
{
    QVariantList values;
    values.reserve(m_bookmarkedIDs.size());
    for (const qint64 id : m_bookmarkedIDs)
        values.append(id);
    return values;
}
