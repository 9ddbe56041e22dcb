#include "AppUpdateClient.h"
