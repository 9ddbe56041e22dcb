#include "CacheError.h"
