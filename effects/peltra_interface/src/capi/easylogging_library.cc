// The one compiled copy of the easylogging++ library and its storage.
#include "effects/peltra_interface/src/capi/easylogging_config.h"

#include <easylogging++.cc>

INITIALIZE_EASYLOGGINGPP
