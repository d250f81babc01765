/*
 * Defines the one `app` object that window and loop code share.
 */
#include "app/app_state.h"

AppState app;
