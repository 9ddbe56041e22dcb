#include "TicketAttachment.h"
