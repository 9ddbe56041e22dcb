#include "WindowPlacement.h"
