#include "platform/support/GlLibraryEnvironment.h"
