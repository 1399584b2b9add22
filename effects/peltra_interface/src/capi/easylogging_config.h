// The build options of the easylogging++ library inside the effect core: one
// copy, compiled into the effects library; thread-safe; no default log file;
// no crash handler (a library must never take the process's signals); the
// default logger is "PELTRA_CORE". Every file that includes the library's
// header includes this one instead.
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EASYLOGGING_CONFIG_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EASYLOGGING_CONFIG_H_

#define ELPP_THREAD_SAFE
#define ELPP_NO_DEFAULT_LOG_FILE
#define ELPP_DISABLE_DEFAULT_CRASH_HANDLING
#define ELPP_NO_CHECK_MACROS
#define ELPP_DEFAULT_LOGGER "PELTRA_CORE"

#include <easylogging++.h>

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EASYLOGGING_CONFIG_H_
