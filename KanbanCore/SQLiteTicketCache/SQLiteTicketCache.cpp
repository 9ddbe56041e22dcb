#include "SQLiteTicketCache.h"
