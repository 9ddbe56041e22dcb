#include "PreferencesStore.h"
