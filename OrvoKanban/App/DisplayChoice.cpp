#include "DisplayChoice.h"
