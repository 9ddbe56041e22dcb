#include "AppFolders.h"
