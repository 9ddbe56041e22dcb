#include "TicketCacheKey.h"
