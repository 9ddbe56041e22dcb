#include "WireEncoder.h"

#include "JsonWriter.h"

namespace {

template<typename T> void optionalField(JsonWriter &out, std::string_view name, const std::optional<T> &value)
{
    if (value) {
        out.key(name);
        out.value(*value);
    }
}

template<typename T, typename WriteElement>
void listField(JsonWriter &out, std::string_view name, const QList<T> &items, WriteElement write)
{
    out.key(name);
    out.beginArray();
    for (const T &item : items)
        write(out, item);
    out.endArray();
}

void write(JsonWriter &out, const Pagination &p)
{
    out.beginObject();
    out.field("currentPage", p.currentPage);
    out.field("totalPages", p.totalPages);
    out.field("totalCount", p.totalCount);
    out.endObject();
}

void write(JsonWriter &out, const CommentPagination &p)
{
    out.beginObject();
    optionalField(out, "perPage", p.perPage);
    optionalField(out, "totalCount", p.totalCount);
    optionalField(out, "nextCursor", p.nextCursor);
    out.endObject();
}

void write(JsonWriter &out, const TicketAttachment &a)
{
    out.beginObject();
    out.field("id", a.id);
    optionalField(out, "fileName", a.fileName);
    optionalField(out, "contentType", a.contentType);
    optionalField(out, "byteSize", a.byteSize);
    optionalField(out, "url", a.url);
    optionalField(out, "deletedAt", a.deletedAt);
    out.endObject();
}

void write(JsonWriter &out, const TicketComment &c)
{
    out.beginObject();
    out.field("id", c.id);
    optionalField(out, "authorId", c.authorId);
    optionalField(out, "body", c.body);
    optionalField(out, "bodyFormat", c.bodyFormat);
    optionalField(out, "bodyHtml", c.bodyHtml);
    optionalField(out, "createdAt", c.createdAt);
    optionalField(out, "updatedAt", c.updatedAt);
    optionalField(out, "deletedAt", c.deletedAt);
    out.endObject();
}

void write(JsonWriter &out, const Ticket &t)
{
    out.beginObject();
    out.field("id", t.id);
    out.field("backlogId", t.backlogId);
    out.field("title", t.title);
    out.field("status", t.status);
    out.field("issueKey", t.issueKey);
    out.field("priority", t.priority);
    optionalField(out, "assigneeId", t.assigneeId);
    optionalField(out, "assigneeName", t.assigneeName);
    optionalField(out, "dueDate", t.dueDate);
    optionalField(out, "commentCount", t.commentCount);
    optionalField(out, "progress", t.progress);
    optionalField(out, "description", t.description);
    optionalField(out, "descriptionFormat", t.descriptionFormat);
    optionalField(out, "updatedAt", t.updatedAt);
    if (t.attachments)
        listField(out, "attachments", *t.attachments,
            [](JsonWriter &o, const TicketAttachment &a) { write(o, a); });
    optionalField(out, "attachmentCount", t.attachmentCount);
    if (t.comments)
        listField(out, "comments", *t.comments, [](JsonWriter &o, const TicketComment &c) { write(o, c); });
    if (t.commentsPagination) {
        out.key("commentsPagination");
        write(out, *t.commentsPagination);
    }
    out.endObject();
}

void write(JsonWriter &out, const BoardStatus &s)
{
    out.beginObject();
    out.field("key", s.key);
    out.field("name", s.name);
    out.field("color", s.color);
    out.field("position", s.position);
    out.endObject();
}

void write(JsonWriter &out, const Member &m)
{
    out.beginObject();
    out.field("userId", m.userId);
    out.field("userName", m.userName);
    optionalField(out, "userEmail", m.userEmail);
    out.endObject();
}

void write(JsonWriter &out, const Backlog &b)
{
    out.beginObject();
    out.field("id", b.id);
    out.field("name", b.name);
    listField(
        out, "ticketStatuses", b.ticketStatuses, [](JsonWriter &o, const BoardStatus &s) { write(o, s); });
    listField(out, "members", b.members, [](JsonWriter &o, const Member &m) { write(o, m); });
    out.endObject();
}

} // namespace

namespace WireEncoder {

QByteArray encode(const Ticket &ticket)
{
    JsonWriter out;
    write(out, ticket);
    return out.json();
}

QByteArray encode(const TicketResponse &response)
{
    JsonWriter out;
    out.beginObject();
    out.key("data");
    write(out, response.data);
    out.endObject();
    return out.json();
}

QByteArray encode(const BoardResponse &response)
{
    JsonWriter out;
    out.beginObject();
    listField(out, "data", response.data, [](JsonWriter &o, const Ticket &t) { write(o, t); });
    out.key("customData");
    out.beginObject();
    out.key("selectedBacklog");
    write(out, response.customData.selectedBacklog);
    out.endObject();
    out.key("meta");
    out.beginObject();
    out.key("pagination");
    write(out, response.meta.pagination);
    if (response.meta.boardPagination) {
        out.key("boardPagination");
        out.beginObject();
        for (auto it = response.meta.boardPagination->cbegin(); it != response.meta.boardPagination->cend();
             ++it) {
            out.key(it.key());
            write(out, it.value());
        }
        out.endObject();
    }
    out.endObject();
    out.endObject();
    return out.json();
}

QByteArray encode(const BacklogSummary &summary)
{
    JsonWriter out;
    out.beginObject();
    out.field("id", summary.id);
    out.field("name", summary.name);
    optionalField(out, "description", summary.description);
    optionalField(out, "projectName", summary.projectName);
    optionalField(out, "ticketCount", summary.ticketCount);
    optionalField(out, "canView", summary.canView);
    out.endObject();
    return out.json();
}

} // namespace WireEncoder
