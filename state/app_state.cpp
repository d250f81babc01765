/*
 * Defines the shared application record, with null handles and exit code zero.
 */
#include "state/app_state.h"

AppState app;
