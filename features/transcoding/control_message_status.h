// The states of the transcoding control messagers (server and local side)
// and the names the event data texts carry.
#ifndef FEATURES_TRANSCODING_CONTROL_MESSAGE_STATUS_H_
#define FEATURES_TRANSCODING_CONTROL_MESSAGE_STATUS_H_

#include <cstdint>

namespace vexo {

enum ControlMessagerStatus : int32_t {
  kControlMessagerStatusInited = 0,
  kControlMessagerStatusIdle = 1,
  kControlMessagerStatusExecute = 2,
};

// "kControlMessagerStatusInited", "kControlMessagerStatusIdle" or
// "kControlMessagerStatusExecute"; "" for any other value.
const char* ControlMessagerStatusName(int32_t status);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_CONTROL_MESSAGE_STATUS_H_
