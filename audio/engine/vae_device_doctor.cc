#include "audio/engine/vae_device_doctor.h"

#include <sstream>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace vae_device_doctor_internal {

enum : int32_t {
  kFieldTime = 7,
  kFieldDevice = 2012,
  kFieldDirection = 2013,
  kFieldCode = 2102,
  kFieldMethod = 2150,
  kFieldApi = 2151,
  kFieldEnter = 2152,
  kFieldThread = 2153,
};

}  // namespace vae_device_doctor_internal

std::string VaeApiTrace::to_string() const {
  std::ostringstream text;
  text << direction << " " << code << " " << device << " " << method << " "
       << api << " " << (enter ? "enter" : "exit") << " " << thread;
  return text.str();
}

VaeDeviceDoctor::VaeDeviceDoctor(Observer observer, Clock clock)
    : observer_(std::move(observer)), clock_(std::move(clock)) {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor ctor, observer = "
                   << (observer_ ? "set" : "none");
}

VaeDeviceDoctor::~VaeDeviceDoctor() {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, detor, enter";
  stop();
  uninit();
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, detor, exit";
}

std::string VaeDeviceDoctor::flags() const {
  std::ostringstream text;
  text << ", init:" << initialized_.load() << ", start:" << started_.load();
  return text.str();
}

int64_t VaeDeviceDoctor::now_ms() const {
  return clock_ ? clock_() : rtc::TimeMillis();
}

int VaeDeviceDoctor::init() {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, init, enter";
  if (initialized_ || started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor, fail" << flags();
    return -1;
  }
  pending_.reserve(5);
  initialized_ = true;
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, init, exit";
  return 0;
}

int VaeDeviceDoctor::uninit() {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, uninit, enter";
  if (!initialized_ || started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor uninit, fail" << flags();
    return -1;
  }
  pending_.clear();
  initialized_ = false;
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor, uninit, exit";
  return 0;
}

void VaeDeviceDoctor::set_threshold(int64_t threshold_ms) {
  threshold_ms_ = threshold_ms;
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor set_threshold, threshold = "
                   << threshold_ms;
}

int VaeDeviceDoctor::start() {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor start, enter";
  if (!initialized_ || started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor start, fail" << flags();
    return -1;
  }
  const int64_t threshold = threshold_ms_;
  check_period_ms_ = threshold < 2000 ? 500 : threshold / 4;
  thread_ = rtc::Thread::Create();
  thread_->SetName("VaeDeviceDoctorThread", nullptr);
  if (!thread_->Start()) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor start, fail, thread not started";
    thread_.reset();
    return -1;
  }
  started_ = true;
  thread_->PostDelayed(RTC_FROM_HERE, check_period_ms_, this);
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor start, exit";
  return 0;
}

int VaeDeviceDoctor::stop() {
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor stop, enter";
  if (!initialized_ || !started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor stop, fail" << flags();
    return -1;
  }
  const int64_t begin = rtc::TimeMillis();
  started_ = false;
  thread_->Clear(this);
  thread_->Stop();
  thread_.reset();
  RTC_LOG(LS_INFO) << "VaeDeviceDoctor stop, exit, cost: "
                   << rtc::TimeMillis() - begin << " ms";
  return 0;
}

int VaeDeviceDoctor::add_api_trace(const nbr::NBRMessage& message) {
  namespace f = vae_device_doctor_internal;
  if (!initialized_ || !started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor add_api_trace, fail" << flags();
    return -1;
  }
  const nbr::NBRMessageFieldMap& fields = message.fields();
  auto direction = fields.get_int(f::kFieldDirection);
  auto code = fields.get_int(f::kFieldCode);
  auto device = fields.get_text(f::kFieldDevice);
  auto method = fields.get_text(f::kFieldMethod);
  auto api = fields.get_text(f::kFieldApi);
  auto enter = fields.get_bool(f::kFieldEnter);
  auto thread = fields.get_uint64(f::kFieldThread);
  auto time = fields.get_int64(f::kFieldTime);
  if (!direction || !code || !device || !method || !api || !enter || !thread ||
      !time) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor add_api_trace, message lacks a "
                         "trace field, dropped";
    return -1;
  }
  VaeApiTrace trace;
  trace.direction = *direction;
  trace.code = *code;
  trace.device = *device;
  trace.method = *method;
  trace.api = *api;
  trace.enter = *enter;
  trace.thread = *thread;
  trace.time = *time;
  return push_api_trace(trace);
}

int VaeDeviceDoctor::push_api_trace(const VaeApiTrace& trace) {
  if (!initialized_ || !started_ || !thread_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor push_api_trace, fail" << flags()
                      << ", thread:" << (thread_ != nullptr);
    return 0;
  }
  thread_->PostTask(RTC_FROM_HERE, [this, trace] { push_api_trace_t(trace); });
  return 0;
}

int VaeDeviceDoctor::push_api_trace_t(VaeApiTrace trace) {
  if (!initialized_ || !started_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor push_api_trace_t, fail" << flags()
                      << ", method:" << trace.method << ", api: " << trace.api;
    return -1;
  }
  RTC_LOG(LS_INFO) << trace.to_string();
  const std::string key =
      std::to_string(trace.code) + "." + trace.method + "." + trace.api;
  std::list<VaeApiTrace>& calls = pending_[trace.thread];
  if (trace.enter) {
    trace.key = key;
    calls.push_front(std::move(trace));
    return 0;
  }
  if (calls.empty()) {
    RTC_LOG(LS_WARNING) << "VaeDeviceDoctor, push_api_trace_t, current_queue("
                        << trace.thread << ") size is empty";
    return -1;
  }
  const VaeApiTrace& front = calls.front();
  if (front.key != key) {
    RTC_LOG(LS_WARNING) << "VaeDeviceDoctor, push_api_trace_t, current_queue("
                        << trace.thread << "), last item is " << front.key
                        << ", key = " << key;
    return -1;
  }
  const int64_t elapsed = trace.time - front.time;
  if (elapsed > threshold_ms_) {
    report(front, elapsed);
    RTC_LOG(LS_WARNING) << "VaeDeviceDoctor, push_api_trace_t, current_queue("
                        << trace.thread << "), audio_api_time_out [" << elapsed
                        << "] " << front.to_string();
  }
  calls.pop_front();
  return 0;
}

int VaeDeviceDoctor::on_check_api_trace() {
  if (!initialized_ || !started_ || !observer_) {
    RTC_LOG(LS_ERROR) << "VaeDeviceDoctor on_check_api_trace, fail" << flags()
                      << ", observer:" << (observer_ ? 1 : 0);
    return -1;
  }
  const int64_t now = now_ms();
  for (auto& thread_calls : pending_) {
    std::list<VaeApiTrace>& calls = thread_calls.second;
    for (auto it = calls.begin(); it != calls.end();) {
      const int64_t elapsed = now - it->time;
      RTC_LOG(LS_VERBOSE) << "[" << elapsed << "]" << it->to_string();
      if (elapsed > threshold_ms_) {
        RTC_LOG(LS_WARNING)
            << "audio_api_time_out [" << elapsed << "] " << it->to_string();
        report(*it, elapsed);
        it = calls.erase(it);
      } else {
        ++it;
      }
    }
  }
  return 0;
}

void VaeDeviceDoctor::report(const VaeApiTrace& trace, int64_t elapsed_ms) {
  namespace f = vae_device_doctor_internal;
  if (!observer_)
    return;
  auto message = std::make_unique<nbr::NBRMessage>(kVaeApiTraceMessageType);
  nbr::NBRMessageFieldMap& fields = message->fields();
  fields.set(f::kFieldDirection,
             nbr::NbrMessageValue::FromInt32(trace.direction));
  fields.set(f::kFieldCode, nbr::NbrMessageValue::FromInt32(trace.code));
  fields.set_text(f::kFieldDevice, trace.device);
  fields.set_text(f::kFieldMethod, trace.method);
  fields.set_text(f::kFieldApi, trace.api);
  fields.set(f::kFieldEnter, nbr::NbrMessageValue::FromBool(trace.enter));
  fields.set(f::kFieldThread, nbr::NbrMessageValue::FromUint64(trace.thread));
  fields.set(f::kFieldTime, nbr::NbrMessageValue::FromInt64(elapsed_ms));
  observer_(kVaeEventApiTimeOut, std::move(message));
}

void VaeDeviceDoctor::OnMessage(rtc::Message* message) {
  (void)message;
  if (!initialized_ || !started_ || !thread_)
    return;
  on_check_api_trace();
  thread_->PostDelayed(RTC_FROM_HERE, check_period_ms_, this);
}

}  // namespace vexo
