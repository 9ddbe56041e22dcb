#include "WireDecoder.h"

#include "DecodingError.h"
#include "JsonValues.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <simdjson.h>
#include <string_view>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The key path is kept as a chain of stack frames and only turned into text when
// reading fails, so the happy path pays nothing for it.
struct PathNode {
    const PathNode *parent = nullptr;
    std::string_view key;
    qint64 index = -1; // an array element when key is empty

    [[nodiscard]] PathNode child(std::string_view name) const { return { this, name, -1 }; }
    [[nodiscard]] PathNode element(qint64 i) const { return { this, {}, i }; }
};

QString pathText(const PathNode *node)
{
    QList<const PathNode *> chain;
    for (; node && node->parent; node = node->parent)
        chain.prepend(node);
    QString text;
    for (const PathNode *n : std::as_const(chain)) {
        if (n->key.empty()) {
            text += u'[' + QString::number(n->index) + u']';
        } else {
            if (!text.isEmpty())
                text += u'.';
            text += QString::fromUtf8(n->key.data(), qsizetype(n->key.size()));
        }
    }
    return text;
}

[[noreturn]] void fail(const PathNode *path, const QString &problem)
{
    throw DecodingError(pathText(path), problem);
}

[[noreturn]] void wrongType(const PathNode *path, const char *expected, element value)
{
    fail(path, JsonValues::wrongType(expected, value));
}

struct Key {
    std::string_view field;
    std::string_view wire;
};

bool hasInnerUnderscore(std::string_view key)
{
    const auto first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return false;
    const auto last = key.find_last_not_of('_');
    return key.substr(first, last - first + 1).find('_') != std::string_view::npos;
}

// Length and the outer eight bytes, mixed: enough to spread the few short
// texts of one page over a small table.
inline std::uint64_t quickHash(std::string_view text)
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = std::min<std::size_t>(text.size(), 8);
    std::memcpy(&head, text.data(), n);
    std::memcpy(&tail, text.data() + text.size() - n, n);
    return ((head * 0x9E3779B97F4A7C15ull) ^ (tail + text.size())) * 0xC2B2AE3D27D4EB4Full >> 40;
}

inline bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Keys are short: word-wise comparison beats a call into memcmp.
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Index of the field that a raw key names, or -1 for keys to ignore. Objects of
// one kind usually list their keys in the same order, so the key after the
// previous match is tried first; that keeps key lookup to one comparison.
template<std::size_t N>
int fieldIndex(const std::array<Key, N> &keys, std::string_view raw, KeyStyle style, std::size_t hint)
{
    const bool snake = style == KeyStyle::SnakeCase;
    // The expected spelling first, starting at the hint and wrapping around.
    for (std::size_t n = 0, i = hint % N; n < N; ++n, i = i + 1 == N ? 0 : i + 1) {
        if (sameKey(raw, snake ? keys[i].wire : keys[i].field))
            return int(i);
    }
    if (!snake)
        return -1;
    // A field name sent as is converts to itself.
    for (std::size_t i = 0; i < N; ++i) {
        if (sameKey(raw, keys[i].field))
            return int(i);
    }
    if (!hasInnerUnderscore(raw))
        return -1;
    const QByteArray converted
        = WireDecoder::convertFromSnakeCase(QString::fromUtf8(raw.data(), qsizetype(raw.size()))).toUtf8();
    const std::string_view convertedView(converted.constData(), std::size_t(converted.size()));
    for (std::size_t i = 0; i < N; ++i) {
        if (sameKey(convertedView, keys[i].field))
            return int(i);
    }
    return -1;
}

class Reader {
public:
    explicit Reader(KeyStyle style) : m_style(style) { }

    // Calls read(index, value, path) for every key that names a field and checks
    // afterwards that every field in `required` (a bit per index) held a value.
    template<std::size_t N, typename ReadField>
    void fields(element value, const PathNode *path, const std::array<Key, N> &keys, std::uint32_t required,
        ReadField read) const
    {
        static_assert(N <= 32);
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            wrongType(path, "an object", value);
        std::uint32_t present = 0;
        std::size_t hint = 0;
        for (auto field : object) {
            const int index = fieldIndex(keys, field.key, m_style, hint);
            if (index < 0)
                continue;
            hint = std::size_t(index) + 1;
            const PathNode child = path->child(field.key);
            if (field.value.is_null()) {
                if (required & (1u << index))
                    fail(&child, QStringLiteral("a value is required, found null"));
                present &= ~(1u << index);
                read(index, field.value, &child, false);
            } else {
                present |= 1u << index;
                read(index, field.value, &child, true);
            }
        }
        if ((present & required) != required) {
            for (std::size_t i = 0; i < N; ++i) {
                if ((required & (1u << i)) && !(present & (1u << i))) {
                    const std::string_view name
                        = m_style == KeyStyle::SnakeCase ? keys[i].wire : keys[i].field;
                    const PathNode child = path->child(name);
                    fail(&child, QStringLiteral("the required key is missing"));
                }
            }
        }
    }

    static qint64 integer(element value, const PathNode *path)
    {
        const JsonValues::WholeNumber number = JsonValues::wholeNumber(value);
        if (!number.problem.isEmpty())
            fail(path, number.problem);
        return number.value;
    }

    static QString string(element value, const PathNode *path)
    {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            wrongType(path, "a string", value);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    // For fields whose few values repeat across a page (status keys, priorities,
    // names, dates): equal texts share one QString, which saves an allocation
    // per field while reading and memory while the board is held.
    QString sharedString(element value, const PathNode *path) const
    {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            wrongType(path, "a string", value);
        if (text.size() > 48)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        // A direct-mapped table: a collision only costs a fresh string.
        SharedText &slot = m_shared[quickHash(text) % m_shared.size()];
        if (!slot.filled || !sameKey(slot.utf8, text)) {
            slot.utf8 = text;
            slot.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
            slot.filled = true;
        }
        return slot.text;
    }

    static bool boolean(element value, const PathNode *path)
    {
        bool flag = false;
        if (value.get_bool().get(flag) != simdjson::SUCCESS)
            wrongType(path, "a Boolean", value);
        return flag;
    }

    template<typename T, typename ReadElement>
    QList<T> list(element value, const PathNode *path, ReadElement readElement) const
    {
        simdjson::dom::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            wrongType(path, "an array", value);
        QList<T> result;
        result.reserve(qsizetype(array.size()));
        qint64 index = 0;
        for (element item : array) {
            const PathNode child = path->element(index++);
            result.append(readElement(item, &child));
        }
        return result;
    }

    // Optional fields: a null leaves them empty.
    template<typename T, typename ReadValue>
    static void optional(
        std::optional<T> &out, element value, const PathNode *path, bool present, ReadValue read)
    {
        if (present)
            out = read(value, path);
        else
            out.reset();
    }

    [[nodiscard]] auto shared() const
    {
        return [this](element v, const PathNode *p) { return sharedString(v, p); };
    }

    Pagination pagination(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 3> keys { { { "currentPage", "current_page" },
            { "totalPages", "total_pages" }, { "totalCount", "total_count" } } };
        Pagination result;
        fields(value, path, keys, 0b111, [&](int index, element v, const PathNode *p, bool) {
            switch (index) {
            case 0:
                result.currentPage = integer(v, p);
                break;
            case 1:
                result.totalPages = integer(v, p);
                break;
            case 2:
                result.totalCount = integer(v, p);
                break;
            }
        });
        return result;
    }

    CommentPagination commentPagination(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 3> keys { { { "perPage", "per_page" },
            { "totalCount", "total_count" }, { "nextCursor", "next_cursor" } } };
        CommentPagination result;
        fields(value, path, keys, 0, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                optional(result.perPage, v, p, present, integer);
                break;
            case 1:
                optional(result.totalCount, v, p, present, integer);
                break;
            case 2:
                optional(result.nextCursor, v, p, present, string);
                break;
            }
        });
        return result;
    }

    TicketAttachment attachment(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 6> keys { { { "id", "id" }, { "fileName", "file_name" },
            { "contentType", "content_type" }, { "byteSize", "byte_size" }, { "url", "url" },
            { "deletedAt", "deleted_at" } } };
        TicketAttachment result;
        fields(value, path, keys, 0b1, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                result.id = integer(v, p);
                break;
            case 1:
                optional(result.fileName, v, p, present, string);
                break;
            case 2:
                optional(result.contentType, v, p, present, shared());
                break;
            case 3:
                optional(result.byteSize, v, p, present, integer);
                break;
            case 4:
                optional(result.url, v, p, present, string);
                break;
            case 5:
                optional(result.deletedAt, v, p, present, string);
                break;
            }
        });
        return result;
    }

    TicketComment comment(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 8> keys { { { "id", "id" }, { "authorId", "author_id" },
            { "body", "body" }, { "bodyFormat", "body_format" }, { "bodyHtml", "body_html" },
            { "createdAt", "created_at" }, { "updatedAt", "updated_at" }, { "deletedAt", "deleted_at" } } };
        TicketComment result;
        fields(value, path, keys, 0b1, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                result.id = integer(v, p);
                break;
            case 1:
                optional(result.authorId, v, p, present, integer);
                break;
            case 2:
                optional(result.body, v, p, present, string);
                break;
            case 3:
                optional(result.bodyFormat, v, p, present, shared());
                break;
            case 4:
                optional(result.bodyHtml, v, p, present, string);
                break;
            case 5:
                optional(result.createdAt, v, p, present, string);
                break;
            case 6:
                optional(result.updatedAt, v, p, present, string);
                break;
            case 7:
                optional(result.deletedAt, v, p, present, string);
                break;
            }
        });
        return result;
    }

    Ticket ticket(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 18> keys { { { "id", "id" }, { "backlogId", "backlog_id" },
            { "title", "title" }, { "status", "status" }, { "issueKey", "issue_key" },
            { "priority", "priority" }, { "assigneeId", "assignee_id" }, { "assigneeName", "assignee_name" },
            { "dueDate", "due_date" }, { "commentCount", "comment_count" }, { "progress", "progress" },
            { "description", "description" }, { "descriptionFormat", "description_format" },
            { "updatedAt", "updated_at" }, { "attachments", "attachments" },
            { "attachmentCount", "attachment_count" }, { "comments", "comments" },
            { "commentsPagination", "comments_pagination" } } };
        Ticket result;
        fields(value, path, keys, 0b111111, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                result.id = integer(v, p);
                break;
            case 1:
                result.backlogId = integer(v, p);
                break;
            case 2:
                result.title = string(v, p);
                break;
            case 3:
                result.status = sharedString(v, p);
                break;
            case 4:
                result.issueKey = string(v, p);
                break;
            case 5:
                result.priority = sharedString(v, p);
                break;
            case 6:
                optional(result.assigneeId, v, p, present, integer);
                break;
            case 7:
                optional(result.assigneeName, v, p, present, shared());
                break;
            case 8:
                optional(result.dueDate, v, p, present, shared());
                break;
            case 9:
                optional(result.commentCount, v, p, present, integer);
                break;
            case 10:
                optional(result.progress, v, p, present, integer);
                break;
            case 11:
                optional(result.description, v, p, present, string);
                break;
            case 12:
                optional(result.descriptionFormat, v, p, present, shared());
                break;
            case 13:
                optional(result.updatedAt, v, p, present, shared());
                break;
            case 14:
                optional(result.attachments, v, p, present, [this](element e, const PathNode *ep) {
                    return list<TicketAttachment>(
                        e, ep, [this](element item, const PathNode *ip) { return attachment(item, ip); });
                });
                break;
            case 15:
                optional(result.attachmentCount, v, p, present, integer);
                break;
            case 16:
                optional(result.comments, v, p, present, [this](element e, const PathNode *ep) {
                    return list<TicketComment>(
                        e, ep, [this](element item, const PathNode *ip) { return comment(item, ip); });
                });
                break;
            case 17:
                optional(result.commentsPagination, v, p, present,
                    [this](element e, const PathNode *ep) { return commentPagination(e, ep); });
                break;
            }
        });
        return result;
    }

    BoardStatus status(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 4> keys { {
            { "key", "key" },
            { "name", "name" },
            { "color", "color" },
            { "position", "position" },
        } };
        BoardStatus result;
        fields(value, path, keys, 0b1111, [&](int index, element v, const PathNode *p, bool) {
            switch (index) {
            case 0:
                result.key = string(v, p);
                break;
            case 1:
                result.name = string(v, p);
                break;
            case 2:
                result.color = string(v, p);
                break;
            case 3:
                result.position = integer(v, p);
                break;
            }
        });
        return result;
    }

    Member member(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 3> keys { {
            { "userId", "user_id" },
            { "userName", "user_name" },
            { "userEmail", "user_email" },
        } };
        Member result;
        fields(value, path, keys, 0b11, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                result.userId = integer(v, p);
                break;
            case 1:
                result.userName = string(v, p);
                break;
            case 2:
                optional(result.userEmail, v, p, present, string);
                break;
            }
        });
        return result;
    }

    Backlog backlog(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 4> keys { {
            { "id", "id" },
            { "name", "name" },
            { "ticketStatuses", "ticket_statuses" },
            { "members", "members" },
        } };
        Backlog result;
        fields(value, path, keys, 0b1111, [&](int index, element v, const PathNode *p, bool) {
            switch (index) {
            case 0:
                result.id = integer(v, p);
                break;
            case 1:
                result.name = string(v, p);
                break;
            case 2:
                result.ticketStatuses = list<BoardStatus>(
                    v, p, [this](element item, const PathNode *ip) { return status(item, ip); });
                break;
            case 3:
                result.members = list<Member>(
                    v, p, [this](element item, const PathNode *ip) { return member(item, ip); });
                break;
            }
        });
        return result;
    }

    BoardResponse boardResponse(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 3> keys { {
            { "data", "data" },
            { "customData", "custom_data" },
            { "meta", "meta" },
        } };
        static constexpr std::array<Key, 1> customKeys { { { "selectedBacklog", "selected_backlog" } } };
        static constexpr std::array<Key, 2> metaKeys { {
            { "pagination", "pagination" },
            { "boardPagination", "board_pagination" },
        } };
        BoardResponse result;
        fields(value, path, keys, 0b111, [&](int index, element v, const PathNode *p, bool) {
            switch (index) {
            case 0:
                result.data = list<Ticket>(
                    v, p, [this](element item, const PathNode *ip) { return ticket(item, ip); });
                break;
            case 1:
                fields(v, p, customKeys, 0b1, [&](int, element cv, const PathNode *cp, bool) {
                    result.customData.selectedBacklog = backlog(cv, cp);
                });
                break;
            case 2:
                fields(v, p, metaKeys, 0b1, [&](int metaIndex, element mv, const PathNode *mp, bool present) {
                    if (metaIndex == 0)
                        result.meta.pagination = pagination(mv, mp);
                    else
                        optional(result.meta.boardPagination, mv, mp, present,
                            [this](element e, const PathNode *ep) { return paginationMap(e, ep); });
                });
                break;
            }
        });
        return result;
    }

    // Map keys are data (status keys) and are kept exactly as sent.
    QMap<QString, Pagination> paginationMap(element value, const PathNode *path) const
    {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            wrongType(path, "an object", value);
        QMap<QString, Pagination> result;
        for (auto field : object) {
            const PathNode child = path->child(field.key);
            result.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())),
                pagination(field.value, &child));
        }
        return result;
    }

    TicketResponse ticketResponse(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 1> keys { { { "data", "data" } } };
        TicketResponse result;
        fields(value, path, keys, 0b1,
            [&](int, element v, const PathNode *p, bool) { result.data = ticket(v, p); });
        return result;
    }

    CommentPage commentPage(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 2> keys { { { "data", "data" }, { "meta", "meta" } } };
        static constexpr std::array<Key, 1> metaKeys { { { "pagination", "pagination" } } };
        CommentPage result;
        fields(value, path, keys, 0b11, [&](int index, element v, const PathNode *p, bool) {
            if (index == 0) {
                result.data = list<TicketComment>(
                    v, p, [this](element item, const PathNode *ip) { return comment(item, ip); });
            } else {
                fields(v, p, metaKeys, 0b1, [&](int, element mv, const PathNode *mp, bool) {
                    result.meta.pagination = commentPagination(mv, mp);
                });
            }
        });
        return result;
    }

    BacklogSummary backlogSummary(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 6> keys { { { "id", "id" }, { "name", "name" },
            { "description", "description" }, { "projectName", "project_name" },
            { "ticketCount", "ticket_count" }, { "canView", "can_view" } } };
        BacklogSummary result;
        fields(value, path, keys, 0b11, [&](int index, element v, const PathNode *p, bool present) {
            switch (index) {
            case 0:
                result.id = integer(v, p);
                break;
            case 1:
                result.name = string(v, p);
                break;
            case 2:
                optional(result.description, v, p, present, string);
                break;
            case 3:
                optional(result.projectName, v, p, present, string);
                break;
            case 4:
                optional(result.ticketCount, v, p, present, integer);
                break;
            case 5:
                optional(result.canView, v, p, present, boolean);
                break;
            }
        });
        return result;
    }

    BacklogsResponse backlogsResponse(element value, const PathNode *path) const
    {
        static constexpr std::array<Key, 2> keys { { { "data", "data" }, { "meta", "meta" } } };
        static constexpr std::array<Key, 1> metaKeys { { { "pagination", "pagination" } } };
        BacklogsResponse result;
        fields(value, path, keys, 0b11, [&](int index, element v, const PathNode *p, bool) {
            if (index == 0) {
                result.data = list<BacklogSummary>(
                    v, p, [this](element item, const PathNode *ip) { return backlogSummary(item, ip); });
            } else {
                fields(v, p, metaKeys, 0b1, [&](int, element mv, const PathNode *mp, bool) {
                    result.meta.pagination = pagination(mv, mp);
                });
            }
        });
        return result;
    }

private:
    KeyStyle m_style;
    struct SharedText {
        std::string_view utf8; // points into the parser's buffer, which outlives the reader
        QString text;
        bool filled = false;
    };
    mutable std::array<SharedText, 256> m_shared;
};

// One parser per thread: it keeps its buffers between answers, which is most of
// what makes reading cheap.
simdjson::dom::parser &threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

// The parser's buffers come to several times the size of the largest answer
// it read (a copy of the text, the strings, a tape entry per value). Those of
// an answer above this size, a board of thousands of tickets, are given back
// once it is read rather than held for the rest of the run.
constexpr qsizetype keptBufferSize = 1024 * 1024;

template<typename Read> auto decodeWith(QByteArrayView json, KeyStyle style, Read read)
{
    struct Release {
        bool large;
        ~Release()
        {
            if (large)
                threadParser() = simdjson::dom::parser();
        }
    } release { json.size() > keptBufferSize };
    const element root = JsonValues::parse(threadParser(), json);
    const PathNode top;
    return read(Reader(style), root, &top);
}

} // namespace

namespace WireDecoder {

template<> BoardResponse decode<BoardResponse>(QByteArrayView json, KeyStyle keys)
{
    return decodeWith(
        json, keys, [](const Reader &r, element e, const PathNode *p) { return r.boardResponse(e, p); });
}

template<> TicketResponse decode<TicketResponse>(QByteArrayView json, KeyStyle keys)
{
    return decodeWith(
        json, keys, [](const Reader &r, element e, const PathNode *p) { return r.ticketResponse(e, p); });
}

template<> CommentPage decode<CommentPage>(QByteArrayView json, KeyStyle keys)
{
    return decodeWith(
        json, keys, [](const Reader &r, element e, const PathNode *p) { return r.commentPage(e, p); });
}

template<> BacklogsResponse decode<BacklogsResponse>(QByteArrayView json, KeyStyle keys)
{
    return decodeWith(
        json, keys, [](const Reader &r, element e, const PathNode *p) { return r.backlogsResponse(e, p); });
}

template<> Ticket decode<Ticket>(QByteArrayView json, KeyStyle keys)
{
    return decodeWith(
        json, keys, [](const Reader &r, element e, const PathNode *p) { return r.ticket(e, p); });
}

QString convertFromSnakeCase(QStringView key)
{
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    if (first == key.size())
        return key.toString();
    qsizetype last = key.size() - 1;
    while (key[last] == u'_')
        --last;
    const QStringView core = key.sliced(first, last - first + 1);
    if (!core.contains(u'_'))
        return key.toString();

    QString result = key.first(first).toString();
    bool firstWord = true;
    for (const QStringView word : core.tokenize(u'_', Qt::SkipEmptyParts)) {
        if (firstWord) {
            result += word.toString().toLower();
            firstWord = false;
        } else {
            result += word.first(1).toString().toUpper() + word.sliced(1).toString().toLower();
        }
    }
    result += key.sliced(last + 1);
    return result;
}

} // namespace WireDecoder
