#pragma once

#include "Records/BacklogsResponse.h"
#include "Records/BoardResponse.h"
#include "Records/CommentPage.h"
#include "Records/TicketResponse.h"

#include <QByteArrayView>
#include <QString>

// How the keys of a JSON text name the fields: the service writes snake_case
// (converted before matching), our own cache writes the field names themselves.
enum class KeyStyle { SnakeCase, FieldNames };

// Strict reading of the service's answers and of our cached tickets. Every
// failure throws DecodingError naming the key path; nothing is delivered from
// a partly bad answer.
namespace WireDecoder {

template<typename Record> Record decode(QByteArrayView json, KeyStyle keys = KeyStyle::SnakeCase);

template<> BoardResponse decode<BoardResponse>(QByteArrayView json, KeyStyle keys);
template<> TicketResponse decode<TicketResponse>(QByteArrayView json, KeyStyle keys);
template<> CommentPage decode<CommentPage>(QByteArrayView json, KeyStyle keys);
template<> BacklogsResponse decode<BacklogsResponse>(QByteArrayView json, KeyStyle keys);
template<> Ticket decode<Ticket>(QByteArrayView json, KeyStyle keys);

// The service's key conversion: backlog_id -> backlogId; keys without an inner
// underscore stay as they are.
[[nodiscard]] QString convertFromSnakeCase(QStringView key);

} // namespace WireDecoder
