#include "AppUpdateError.h"
