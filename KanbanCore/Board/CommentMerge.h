#pragma once

#include "Records/CommentPage.h"
#include "Records/Ticket.h"

namespace CommentMerge {

// The ticket with the page's new comments after the held ones and the page's
// pagination in place of the old; comments become present even when empty.
[[nodiscard]] Ticket append(const CommentPage &page, const Ticket &ticket);

} // namespace CommentMerge
