// The caller's receivers of the outcome of setting a session description.
#ifndef PC_API_SET_SESSION_DESCRIPTION_OBSERVER_H_
#define PC_API_SET_SESSION_DESCRIPTION_OBSERVER_H_

#include "base/rtc/ref_count.h"
#include "media_engine/session/media_types.h"
#include "media_engine/session/rtc_error.h"

namespace vexo {

// Told of success, or of failure through the failure callbacks.
class SetSessionDescriptionObserver : public rtc::RefCountInterface,
                                      public DescriptionFailureCallbacks {
 public:
  virtual void OnSuccess() = 0;

 protected:
  ~SetSessionDescriptionObserver() override = default;
};

// Told once with the outcome of setting a remote description (OK on
// success).
class SetRemoteDescriptionObserverInterface : public rtc::RefCountInterface {
 public:
  virtual void OnSetRemoteDescriptionComplete(RTCError error) = 0;

 protected:
  ~SetRemoteDescriptionObserverInterface() override = default;
};

}  // namespace vexo

#endif  // PC_API_SET_SESSION_DESCRIPTION_OBSERVER_H_
