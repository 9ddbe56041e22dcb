/*
 * Maps JSON keys to record members at compile time. Each Table specialisation holds a constexpr
 * tuple of Field rows, and a row joins two key spellings to a pointer to member, a presence flag
 * and a tag type. The reader in RecordReader.h walks the tuple with forEachField() to build its
 * key array and its mask of required fields, and then uses a row's position as the field's index.
 * The tag selects the read overload; for the record tags the member's type leads on to the next
 * table, so one call on a response descends through everything nested in it.
 */
#pragma once

#include "Records/BacklogSummary.h"
#include "Records/BacklogsResponse.h"
#include "Records/BoardResponse.h"
#include "Records/CommentPage.h"
#include "Records/TicketResponse.h"

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

// Each record's fields, written once: the decoder, the encoder and the release
// feed's reader all walk these tables. The order of a table is the order the
// encoder writes and the order the decoder expects keys in (it tries the key
// after the previous match first), so it follows the service's answers.
namespace RecordFields {

// How a field's value is read and written.
namespace As {
// Read through JsonValues::wholeNumber(): 30.0 is accepted as 30, while 30.5 or a number beyond
// signed 64 bits fails.
struct Integer { };
// Every text gets a QString of its own. The reader does the same for a SharedText longer than 48
// bytes, so the choice between the two matters for short texts only.
struct Text { };
// A text whose few values repeat across a page: equal texts share one QString.
struct SharedText { };
struct Boolean { };
// Needs a Table for the member's type, or for the type inside its std::optional.
struct Record { };
// The reader fills the list with reserve() and emplace_back(), so the member's type must offer
// both. A null element is not skipped: it fails as "expected an object, found null" with its index
// in the key path.
struct RecordList { };
// An object whose keys are data (status keys), kept exactly as sent.
struct RecordMap { };
} // namespace As

// Empty tag values for the table rows. Only their types matter: field() deduces Reader from them
// and the reader overloads on it.
inline constexpr As::Integer integer;
inline constexpr As::Text text;
inline constexpr As::SharedText sharedText;
inline constexpr As::Boolean boolean;
inline constexpr As::Record record;
inline constexpr As::RecordList recordList;
inline constexpr As::RecordMap recordMap;

enum class Presence { Optional, Required };
// Within this namespace plain optional means this constant; the library type has to be written
// std::optional.
inline constexpr Presence optional = Presence::Optional;
inline constexpr Presence required = Presence::Required;

// requiredOf() compares this with the row's required flag, so a required std::optional, or an
// optional row whose member cannot be empty, stops the build once the record is read.
template<typename T> inline constexpr bool isOptional = false;
template<typename T> inline constexpr bool isOptional<std::optional<T>> = true;

// One row of a table. Value keeps the std::optional around an optional member; the reader looks at
// it to decide between resetting the member and reading its value_type.
template<typename Record, typename Member, typename Reader> struct Field {
    using Value = Member;
    using As = Reader;

    // With KeyStyle::SnakeCase this spelling is tried first and name after it; otherwise name
    // alone counts.
    std::string_view wire; // the service's spelling
    std::string_view name; // the member's name, the key of our own files
    Member Record::*member;
    bool required; // absent or null fails; the others are std::optional and may be either
};

// Deduces the record, member and tag types from the arguments, so that a row need not spell them
// out.
template<typename Record, typename Member, typename Reader>
constexpr Field<Record, Member, Reader> field(
    std::string_view wire, std::string_view name, Member Record::*member, Presence presence, Reader)
{
    return { wire, name, member, presence == Presence::Required };
}

// Specialised for every record with a static constexpr tuple `fields`.
template<typename Record> struct Table;

// The position of a row is its bit in the reader's mask: currentPage is 1, totalPages 2 and
// totalCount 4, so the required mask here is 7.
template<> struct Table<Pagination> {
    static constexpr std::tuple fields {
        field("current_page", "currentPage", &Pagination::currentPage, required, integer),
        field("total_pages", "totalPages", &Pagination::totalPages, required, integer),
        field("total_count", "totalCount", &Pagination::totalCount, required, integer),
    };
};

// With no required row, an empty object reads as a value with all three members empty. A value of
// the wrong type still fails.
template<> struct Table<CommentPagination> {
    static constexpr std::tuple fields {
        field("per_page", "perPage", &CommentPagination::perPage, optional, integer),
        field("total_count", "totalCount", &CommentPagination::totalCount, optional, integer),
        field("next_cursor", "nextCursor", &CommentPagination::nextCursor, optional, text),
    };
};

template<> struct Table<TicketAttachment> {
    using R = TicketAttachment;
    static constexpr std::tuple fields {
        field("id", "id", &R::id, required, integer),
        field("file_name", "fileName", &R::fileName, optional, text),
        field("content_type", "contentType", &R::contentType, optional, sharedText),
        field("byte_size", "byteSize", &R::byteSize, optional, integer),
        field("url", "url", &R::url, optional, text),
        field("deleted_at", "deletedAt", &R::deletedAt, optional, text),
    };
};

template<> struct Table<TicketComment> {
    using R = TicketComment;
    static constexpr std::tuple fields {
        field("id", "id", &R::id, required, integer),
        field("author_id", "authorId", &R::authorId, optional, integer),
        field("body", "body", &R::body, optional, text),
        field("body_format", "bodyFormat", &R::bodyFormat, optional, sharedText),
        field("body_html", "bodyHtml", &R::bodyHtml, optional, text),
        field("created_at", "createdAt", &R::createdAt, optional, text),
        field("updated_at", "updatedAt", &R::updatedAt, optional, text),
        field("deleted_at", "deletedAt", &R::deletedAt, optional, text),
    };
};

// Eighteen rows, of which the first six are required (mask 0x3f). The reader keeps its masks in 32
// bits and asserts that a table has no more than 32 rows.
template<> struct Table<Ticket> {
    using R = Ticket;
    static constexpr std::tuple fields {
        field("id", "id", &R::id, required, integer),
        field("backlog_id", "backlogId", &R::backlogId, required, integer),
        field("title", "title", &R::title, required, text),
        field("status", "status", &R::status, required, sharedText),
        field("issue_key", "issueKey", &R::issueKey, required, text),
        field("priority", "priority", &R::priority, required, sharedText),
        field("assignee_id", "assigneeId", &R::assigneeId, optional, integer),
        field("assignee_name", "assigneeName", &R::assigneeName, optional, sharedText),
        field("due_date", "dueDate", &R::dueDate, optional, sharedText),
        field("comment_count", "commentCount", &R::commentCount, optional, integer),
        field("progress", "progress", &R::progress, optional, integer),
        field("description", "description", &R::description, optional, text),
        field("description_format", "descriptionFormat", &R::descriptionFormat, optional, sharedText),
        field("updated_at", "updatedAt", &R::updatedAt, optional, sharedText),
        field("attachments", "attachments", &R::attachments, optional, recordList),
        field("attachment_count", "attachmentCount", &R::attachmentCount, optional, integer),
        field("comments", "comments", &R::comments, optional, recordList),
        field("comments_pagination", "commentsPagination", &R::commentsPagination, optional, record),
    };
};

// All rows are required, and one element that lacks a key fails the whole reading, not just that
// element.
template<> struct Table<BoardStatus> {
    static constexpr std::tuple fields {
        field("key", "key", &BoardStatus::key, required, text),
        field("name", "name", &BoardStatus::name, required, text),
        field("color", "color", &BoardStatus::color, required, text),
        field("position", "position", &BoardStatus::position, required, integer),
    };
};

template<> struct Table<Member> {
    static constexpr std::tuple fields {
        field("user_id", "userId", &Member::userId, required, integer),
        field("user_name", "userName", &Member::userName, required, text),
        field("user_email", "userEmail", &Member::userEmail, optional, text),
    };
};

// Required lists may be empty: an empty array counts as a value, whereas null or an absent key
// fails.
template<> struct Table<Backlog> {
    static constexpr std::tuple fields {
        field("id", "id", &Backlog::id, required, integer),
        field("name", "name", &Backlog::name, required, text),
        field("ticket_statuses", "ticketStatuses", &Backlog::ticketStatuses, required, recordList),
        field("members", "members", &Backlog::members, required, recordList),
    };
};

template<> struct Table<BoardResponse::CustomData> {
    static constexpr std::tuple fields {
        field("selected_backlog", "selectedBacklog", &BoardResponse::CustomData::selectedBacklog, required,
            record),
    };
};

// In board_pagination a key such as in_progress stays as it is, while the keys inside each of its
// values are matched against a table as usual. If a map key repeats, the later value replaces the
// earlier.
template<> struct Table<BoardResponse::Meta> {
    using R = BoardResponse::Meta;
    static constexpr std::tuple fields {
        field("pagination", "pagination", &R::pagination, required, record),
        field("board_pagination", "boardPagination", &R::boardPagination, optional, recordMap),
    };
};

template<> struct Table<BoardResponse> {
    static constexpr std::tuple fields {
        field("data", "data", &BoardResponse::data, required, recordList),
        field("custom_data", "customData", &BoardResponse::customData, required, record),
        field("meta", "meta", &BoardResponse::meta, required, record),
    };
};

// The envelope is part of the format: a bare record without the outer data key fails with the path
// data.
template<> struct Table<TicketResponse> {
    static constexpr std::tuple fields {
        field("data", "data", &TicketResponse::data, required, record),
    };
};

template<> struct Table<CommentPage::Meta> {
    static constexpr std::tuple fields {
        field("pagination", "pagination", &CommentPage::Meta::pagination, required, record),
    };
};

template<> struct Table<CommentPage> {
    static constexpr std::tuple fields {
        field("data", "data", &CommentPage::data, required, recordList),
        field("meta", "meta", &CommentPage::meta, required, record),
    };
};

// An absent or null can_view leaves canView empty, which is distinct from false; users of the
// record must handle all three states.
template<> struct Table<BacklogSummary> {
    using R = BacklogSummary;
    static constexpr std::tuple fields {
        field("id", "id", &R::id, required, integer),
        field("name", "name", &R::name, required, text),
        field("description", "description", &R::description, optional, text),
        field("project_name", "projectName", &R::projectName, optional, text),
        field("ticket_count", "ticketCount", &R::ticketCount, optional, integer),
        field("can_view", "canView", &R::canView, optional, boolean),
    };
};

// Tables are found by type, so this Meta needs its own specialisation although CommentPage::Meta
// has a row with the same keys.
template<> struct Table<BacklogsResponse::Meta> {
    static constexpr std::tuple fields {
        field("pagination", "pagination", &BacklogsResponse::Meta::pagination, required, record),
    };
};

template<> struct Table<BacklogsResponse> {
    static constexpr std::tuple fields {
        field("data", "data", &BacklogsResponse::data, required, recordList),
        field("meta", "meta", &BacklogsResponse::meta, required, record),
    };
};

// Calls visit(field) for each field of the record's table, in order.
template<typename Record, typename Visit> constexpr void forEachField(Visit &&visit)
{
    // The comma fold calls from left to right. keysOf() and requiredOf() count the calls to get
    // each row's index, so they depend on that order.
    std::apply([&](const auto &...fields) { (visit(fields), ...); }, Table<Record>::fields);
}

// Sizes the key array in keysOf(), so a new row is counted without further changes; for Pagination
// it is 3.
template<typename Record>
inline constexpr std::size_t fieldCount
    = std::tuple_size_v<std::remove_cvref_t<decltype(Table<Record>::fields)>>;

} // namespace RecordFields
