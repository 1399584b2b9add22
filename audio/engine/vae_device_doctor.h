/*
 * VaeDeviceDoctor watches the operating-system calls of the platform capture
 * and playout devices. Each call arrives as an enter trace and an exit trace
 * (engine messages of type 2500); a call that takes longer than the
 * threshold ("audio_api_time_out") is reported to the observer with event id
 * 5501, either when its exit arrives or, for a call that hangs, by the
 * periodic check on the doctor's own thread "VaeDeviceDoctorThread".
 *
 * init/uninit/start/stop and add_api_trace are called on the device thread;
 * the pending traces are touched only on the doctor thread.
 */
#ifndef AUDIO_ENGINE_VAE_DEVICE_DOCTOR_H_
#define AUDIO_ENGINE_VAE_DEVICE_DOCTOR_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

constexpr int32_t kVaeApiTraceMessageType = 2500;
constexpr int32_t kVaeEventApiTrace = 5500;
constexpr int32_t kVaeEventApiTimeOut = 5501;

// One traced device call, enter or exit.
struct VaeApiTrace {
  int32_t direction = 0;  // 1 capture, 0 playout
  int32_t code = 0;
  std::string device;
  std::string method;
  std::string api;
  bool enter = false;
  uint64_t thread = 0;
  int64_t time = 0;  // monotonic ms
  std::string key;   // code "." method "." api, set on enter traces

  // direction, code, device, method, api, "enter"/"exit", thread.
  std::string to_string() const;
};

class VaeDeviceDoctor : public rtc::MessageHandler {
 public:
  // Receives the time-out reports: (event id 5501, the report, owned).
  using Observer =
      std::function<void(int32_t event_id, std::unique_ptr<nbr::NBRMessage>)>;
  // The monotonic clock in ms; the tests give their own.
  using Clock = std::function<int64_t()>;

  explicit VaeDeviceDoctor(Observer observer, Clock clock = Clock());
  ~VaeDeviceDoctor() override;

  int init();
  int uninit();
  void set_threshold(int64_t threshold_ms);
  int start();
  int stop();
  // Builds a trace from an engine message of type 2500; -1 when stopped or
  // when the message lacks one of the trace's fields.
  int add_api_trace(const nbr::NBRMessage& message);
  // Hands the trace to the doctor thread.
  int push_api_trace(const VaeApiTrace& trace);
  // On the doctor thread: matches exits with their enters.
  int push_api_trace_t(VaeApiTrace trace);
  // On the doctor thread: reports and drops every pending call that has
  // been running longer than the threshold.
  int on_check_api_trace();

  void OnMessage(rtc::Message* message) override;

  int64_t check_period_ms() const { return check_period_ms_; }
  int64_t threshold_ms() const { return threshold_ms_; }
  // The doctor thread while started, else null.
  rtc::Thread* thread() const { return thread_.get(); }

 private:
  std::string flags() const;
  void report(const VaeApiTrace& trace, int64_t elapsed_ms);
  int64_t now_ms() const;

  std::unordered_map<uint64_t, std::list<VaeApiTrace>> pending_;
  std::unique_ptr<rtc::Thread> thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> initialized_{false};
  int64_t check_period_ms_ = 500;
  Observer observer_;
  Clock clock_;
  std::atomic<int64_t> threshold_ms_{2000};
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_DEVICE_DOCTOR_H_
