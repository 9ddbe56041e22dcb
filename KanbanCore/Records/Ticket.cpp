#include "Ticket.h"
