#include "AppRelease.h"
