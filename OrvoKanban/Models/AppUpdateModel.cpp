#include "AppUpdateModel.h"
