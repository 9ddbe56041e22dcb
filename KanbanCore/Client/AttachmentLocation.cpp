#include "AttachmentLocation.h"
