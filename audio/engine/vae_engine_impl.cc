#include "audio/engine/vae_engine_impl.h"

#include <stdio.h>

#include <string.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "audio/engine/vae_engine_device_manager.h"
#include "audio/engine/vae_json_text.h"
#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace vae_engine_internal {

std::mutex& InstanceMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

VexoAudioEngineImp*& SharedEngine() {
  static VexoAudioEngineImp* engine = nullptr;
  return engine;
}

std::mutex& FactoryMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

VaeDeviceManagerFactory& DeviceManagerFactory() {
  static VaeDeviceManagerFactory* factory = new VaeDeviceManagerFactory();
  return *factory;
}

std::string Address(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

// "size_N" for 6 or more ids, else the compact JSON array of the ids.
std::string IdsText(const std::vector<int32_t>& ids) {
  if (ids.size() >= 6)
    return "size_" + std::to_string(ids.size());
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0)
      text += ",";
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

const char* RoutingName(int32_t route) {
  switch (route) {
    case -1:
      return "default";
    case 1:
      return "headset";
    case 2:
      return "earpiece";
    case 3:
      return "speakerphone";
    case 4:
      return "bluetooth";
    case 5:
      return "usb-headset";
    default:
      return "unknown";
  }
}

}  // namespace vae_engine_internal

using vae_engine_internal::Address;

VexoAudioEngineImp* vae_get_shared_engine() {
  return VexoAudioEngineImp::get_shared_engine();
}

int32_t vae_release_shared_engine() {
  return VexoAudioEngineImp::release_shared_engine();
}

std::string VexoAudioEngineImp::prefix(const char* operation) const {
  return "[this: " + Address(this) + "] " + class_tag_ + "." + operation + ", ";
}

VexoAudioEngineImp::VexoAudioEngineImp(bool has_real_device)
    : has_real_device_(has_real_device), context_(new VaeAudioContext()) {
  context_->vendor_id = 0;
  RTC_LOG(LS_INFO) << prefix("VexoAudioEngineImp")
                   << "has_real_device: " << has_real_device_;
}

VexoAudioEngineImp* VexoAudioEngineImp::get_shared_engine() {
  std::lock_guard<std::mutex> lock(vae_engine_internal::InstanceMutex());
  VexoAudioEngineImp*& shared = vae_engine_internal::SharedEngine();
  if (!shared) {
    shared = new VexoAudioEngineImp(true);
    shared->init_engine();
  }
  shared->add_engine_reference();
  return shared;
}

int32_t VexoAudioEngineImp::release_shared_engine() {
  std::lock_guard<std::mutex> lock(vae_engine_internal::InstanceMutex());
  VexoAudioEngineImp*& shared = vae_engine_internal::SharedEngine();
  if (!shared)
    return 0;
  const int32_t count = shared->release_engine_reference();
  if (count <= 0) {
    delete shared;
    shared = nullptr;
  }
  return count;
}

VexoAudioEngineImp* VexoAudioEngineImp::create_engine() {
  auto* engine = new VexoAudioEngineImp(false);
  engine->init_engine();
  RTC_LOG(LS_INFO) << engine->prefix("create_engine")
                   << "engine: " << Address(engine);
  return engine;
}

void VexoAudioEngineImp::destroy_engine(VexoAudioEngineImp* engine) {
  // The device and callback threads call the engine's virtual operations:
  // they stop while the whole object (a derived one too) still exists.
  if (engine)
    engine->StopThreads();
  delete engine;
  RTC_LOG(LS_INFO) << "VexoAudioEngineImp.destroy_engine, engine: "
                   << Address(engine);
}

void VexoAudioEngineImp::set_device_manager_factory(
    VaeDeviceManagerFactory factory) {
  std::lock_guard<std::mutex> lock(vae_engine_internal::FactoryMutex());
  vae_engine_internal::DeviceManagerFactory() = std::move(factory);
}

void VexoAudioEngineImp::init_engine() {
  RTC_LOG(LS_INFO) << prefix("init_engine") << "enter";
  if (!callback_thread_) {
    callback_thread_ = create_vae_thread();
    callback_thread_->SetName("VaeCBThread", nullptr);
    if (callback_thread_->Start()) {
      RTC_LOG(LS_INFO) << prefix("init_engine")
                       << "VaeCBThread thread start success";
    } else {
      RTC_LOG(LS_ERROR) << prefix("init_engine")
                        << "VaeCBThread thread start failed, handler "
                           "deliveries are dropped";
    }
  }
  if (!configure_)
    configure_.reset(new VexoAudioEngineConfigure());
  if (!worker_thread_) {
    worker_thread_ = create_vae_thread();
    worker_thread_->SetName("VaeWorkerThread", nullptr);
    if (worker_thread_->Start()) {
      RTC_LOG(LS_INFO) << prefix("init_engine")
                       << "VaeWorkerThread thread start success";
    } else {
      RTC_LOG(LS_ERROR) << prefix("init_engine")
                        << "VaeWorkerThread thread start failed";
    }
  }
  const bool ran = invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [this] {
    if (!device_manager_) {
      VaeDeviceManagerFactory factory;
      {
        std::lock_guard<std::mutex> lock(vae_engine_internal::FactoryMutex());
        factory = vae_engine_internal::DeviceManagerFactory();
      }
      if (factory) {
        device_manager_ =
            factory(has_real_device_, context_.get(), configure_.get());
      } else {
        device_manager_ = std::make_unique<VaeEngineDeviceManagerImpl>(
            has_real_device_, context_.get(), configure_.get());
      }
      if (device_manager_) {
        // The observer goes in first: initializing turns the external
        // devices on, and the device thread's notices of that (which run the
        // device strategy) would otherwise be lost or not depending on how
        // soon that thread runs.
        device_observer_ = std::make_unique<VaeEngineDeviceObserver>(this);
        device_manager_->add_event_observer(device_observer_.get());
        device_manager_->initialize();
      } else {
        ReportNotAvailable("audio engine", "device manager");
      }
    }
    if (!pipeline_manager_) {
      pipeline_manager_.reset(new VexoAudioPipelineManager(
          context_.get(),
          device_manager_ ? device_manager_->current_audio_device() : nullptr,
          [this](std::unique_ptr<nbr::NBRMessage> message) {
            return on_message(std::move(message));
          }));
    }
    if (!has_real_device_) {
      if (device_manager_)
        device_manager_->remove_enable_audio_route_reference();
      route_reference_released_ = true;
    }
  });
  if (!ran) {
    RTC_LOG(LS_ERROR) << prefix("init_engine")
                      << "worker thread not running, engine answers -1";
  }
  RTC_LOG(LS_INFO) << prefix("init_engine") << "leave";
}

int32_t VexoAudioEngineImp::change_reference(int32_t delta,
                                             const char* operation) {
  int32_t count = 0;
  auto change = [this, delta, operation, &count] {
    count = (ref_count_ += delta);
    RTC_LOG(LS_INFO) << prefix(operation) << "ref count = " << count;
  };
  if (!invoke_sync(worker_thread_.get(), RTC_FROM_HERE, change)) {
    // Without a running worker the count still has to stay true, or a
    // release would delete an engine that others hold.
    change();
  }
  return count;
}

int32_t VexoAudioEngineImp::add_engine_reference() {
  return change_reference(1, "add_engine_reference");
}

int32_t VexoAudioEngineImp::release_engine_reference() {
  return change_reference(-1, "release_engine_reference");
}

VexoAudioEngineImp::~VexoAudioEngineImp() {
  RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp") << "enter";
  StopThreads();
  RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp") << "leave";
  audio_sample_ptr_ = nullptr;
  audio_sample_.reset();
  configure_.reset();
  event_handlers_.clear();
  device_manager_.reset();
  pipeline_manager_.reset();
  context_.reset();
  while (!aux_streams_.empty())
    aux_streams_.pop_back();
  while (!output_streams_.empty())
    output_streams_.pop_back();
  while (!input_streams_.empty())
    input_streams_.pop_back();
}

void VexoAudioEngineImp::StopThreads() {
  if (worker_thread_) {
    invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [this] {
      destroying_ = true;
      pipeline_manager_.reset();
      RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp")
                       << "remove device_manager_, begin";
      if (device_manager_ && device_observer_)
        device_manager_->remove_event_observer(device_observer_.get());
      device_manager_.reset();
      device_observer_.reset();
      audio_sample_ptr_ = nullptr;
      audio_sample_.reset();
      RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp")
                       << "remove device_manager_, end";
    });
    // Tasks queued behind the teardown never run.
    worker_thread_->clear_tasks(VaeThread::kBatchMessageId);
    worker_thread_->Stop();
    worker_thread_.reset();
  }
  if (callback_thread_) {
    callback_thread_->clear_tasks(VaeThread::kBatchMessageId);
    callback_thread_->Stop();
    callback_thread_.reset();
  }
}

namespace vae_engine_internal {

// Carries the engine's deliveries over to a media engine handler, whose
// operations take the device records in their own form. The device type of
// the events (0 playback, 1 capture, 2 shared screen audio) is the media
// engine's direction.
class VaeMediaEngineHandlerAdapter : public IVexoAudioEventHandler {
 public:
  explicit VaeMediaEngineHandlerAdapter(::VaeEngineEventHandler* target)
      : target_(target) {}

  void on_event(int32_t key, int32_t value, const char* message) override {
    target_->on_event(key, value, message);
  }
  void on_event_info(const VexoAudioDeviceEventInfo& info) override {
    ::VaeDeviceOperationInfo operation;
    operation.direction = info.device_type;
    operation.code = info.rtc_error;
    operation.type = info.device_stage;
    operation.system_error = info.system_error_code;
    operation.system_api = info.system_api.c_str();
    operation.call_parameters = info.call_parameters.c_str();
    operation.verbose = info.verbose.c_str();
    operation.location = info.location.c_str();
    operation.device_id = info.device_id.c_str();
    operation.device_name = info.device_name.c_str();
    operation.media_mode = info.media_mode.c_str();
    operation.scenario = info.scenario.c_str();
    operation.event_session_id = info.event_session_id.c_str();
    operation.device_vendor_id = info.device_vid.c_str();
    operation.device_product_id = info.device_pid.c_str();
    target_->on_device_operation(operation);
  }
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t device_type,
                                     int32_t device_state,
                                     const char* device_info) override {
    target_->on_audio_device_state_changed(device_id, device_type, device_state,
                                           device_info);
  }
  void on_default_device_changed(int32_t device_type,
                                 const char* device_id) override {
    target_->on_default_device_changed(device_type, device_id);
  }
  void on_volume_changed(int32_t device_type,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* device_id) override {
    // A negative type names no direction; the media engine ignores types
    // above 1, so it is passed as one of those.
    const uint32_t direction =
        device_type < 0 ? UINT32_MAX : static_cast<uint32_t>(device_type);
    target_->on_volume_changed(direction, volume, muted, system, device_id);
  }

 private:
  ::VaeEngineEventHandler* const target_;
};

}  // namespace vae_engine_internal

bool VexoAudioEngineImp::handler_registered(
    const IVexoAudioEventHandler* handler) const {
  for (const HandlerEntry& entry : event_handlers_) {
    if (entry.handler == handler)
      return true;
  }
  return false;
}

void VexoAudioEngineImp::deliver(
    const rtc::Location& location,
    std::function<void(IVexoAudioEventHandler*)> call) {
  if (!callback_thread_ || !callback_thread_->accepts_tasks()) {
    RTC_LOG(LS_WARNING) << prefix("deliver")
                        << "callback thread not running, dropped: "
                        << location.function_name();
    return;
  }
  callback_thread_->post_task(location, [this, call] {
    // The lock is held for the whole delivery, so a removal from another
    // thread waits for it. The handlers are called from a copy of the list
    // (which keeps the adapters alive), and each only while it is still
    // registered: a callback may add or remove handlers.
    std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
    const std::vector<HandlerEntry> handlers = event_handlers_;
    for (const HandlerEntry& entry : handlers) {
      if (entry.handler && handler_registered(entry.handler))
        call(entry.handler);
    }
  });
}

int32_t VexoAudioEngineImp::add_event_handler(IVexoAudioEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("add_event_handler")
                   << "event_handler = " << Address(handler);
  std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
  if (!handler || handler_registered(handler))
    return 0;
  HandlerEntry entry;
  entry.handler = handler;
  entry.registered = handler;
  event_handlers_.push_back(std::move(entry));
  return 0;
}

int32_t VexoAudioEngineImp::remove_event_handler(
    IVexoAudioEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("remove_event_handler")
                   << "event_handler = " << Address(handler);
  std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
  auto found = std::find_if(event_handlers_.begin(), event_handlers_.end(),
                            [handler](const HandlerEntry& e) {
                              return !e.adapter && e.handler == handler &&
                                     handler != nullptr;
                            });
  if (found == event_handlers_.end()) {
    RTC_LOG(LS_WARNING) << prefix("remove_event_handler")
                        << "removing nonexistist event handler!";
    return 0;
  }
  event_handlers_.erase(found);
  return 0;
}

int32_t VexoAudioEngineImp::add_event_handler(
    ::VaeEngineEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("add_event_handler")
                   << "media engine event_handler = " << Address(handler);
  if (!handler)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
  for (const HandlerEntry& entry : event_handlers_) {
    if (entry.adapter && entry.registered == handler)
      return 0;
  }
  HandlerEntry entry;
  entry.adapter =
      std::make_shared<vae_engine_internal::VaeMediaEngineHandlerAdapter>(
          handler);
  entry.handler = entry.adapter.get();
  entry.registered = handler;
  event_handlers_.push_back(std::move(entry));
  return 0;
}

int32_t VexoAudioEngineImp::remove_event_handler(
    ::VaeEngineEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("remove_event_handler")
                   << "media engine event_handler = " << Address(handler);
  std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
  auto found = std::find_if(event_handlers_.begin(), event_handlers_.end(),
                            [handler](const HandlerEntry& e) {
                              return e.adapter && handler != nullptr &&
                                     e.registered == handler;
                            });
  if (found == event_handlers_.end()) {
    RTC_LOG(LS_WARNING) << prefix("remove_event_handler")
                        << "removing nonexistist event handler!";
    return 0;
  }
  event_handlers_.erase(found);
  return 0;
}

void VexoAudioEngineImp::report_api(
    const std::string& name,
    std::vector<std::pair<std::string, std::string>> parameters,
    int32_t error,
    int64_t elapsed_ms,
    const std::string& message) {
  VaeOrderedJson object;
  for (const auto& parameter : parameters)
    object.add(parameter.first, parameter.second);
  object.add("_inst", Address(this));
  const std::string full_name = "[va_engine] " + name;
  if (error == 0) {
    const std::string text = object.text();
    deliver(RTC_FROM_HERE, [full_name, text](IVexoAudioEventHandler* h) {
      h->on_api_call_entry(full_name.c_str(), text.c_str());
    });
    return;
  }
  object.add("err_msg", message);
  object.add("elapse", elapsed_ms);
  const std::string text = object.text();
  deliver(RTC_FROM_HERE, [full_name, error, text](IVexoAudioEventHandler* h) {
    h->on_api_call_error(full_name.c_str(), error, text.c_str());
  });
}

void VexoAudioEngineImp::on_event(int32_t key,
                                  int32_t value,
                                  const char* message) {
  const std::string text = message ? message : "";
  deliver(RTC_FROM_HERE, [key, value, text](IVexoAudioEventHandler* h) {
    h->on_event(key, value, text.c_str());
  });
}

void VexoAudioEngineImp::on_default_device_changed(int32_t type,
                                                   const char* device_id) {
  const std::string id = device_id ? device_id : "";
  deliver(RTC_FROM_HERE, [type, id](IVexoAudioEventHandler* h) {
    h->on_default_device_changed(type, id.c_str());
  });
}

void VexoAudioEngineImp::on_audio_device_state_changed(const char* device_id,
                                                       int32_t type,
                                                       int32_t state,
                                                       const char* info) {
  const std::string id = device_id ? device_id : "";
  const std::string text = info ? info : "";
  deliver(RTC_FROM_HERE, [id, type, state, text](IVexoAudioEventHandler* h) {
    h->on_audio_device_state_changed(id.c_str(), type, state, text.c_str());
  });
}

void VexoAudioEngineImp::on_volume_changed(int32_t type,
                                           int32_t volume,
                                           bool muted,
                                           bool system,
                                           const char* device_id) {
  const std::string id = device_id ? device_id : "";
  deliver(RTC_FROM_HERE,
          [type, volume, muted, system, id](IVexoAudioEventHandler* h) {
            h->on_volume_changed(type, volume, muted, system, id.c_str());
          });
}

void VexoAudioEngineImp::on_audio_share_device_system_default_changed() {
  if (!worker_thread_)
    return;
  worker_thread_->post_task(RTC_FROM_HERE, [this] {
    if (destroying_)
      return;
    restart_screen_capture();
  });
}

void VexoAudioEngineImp::on_audio_share_device_captured_state_changed(
    int32_t captured) {
  if (!worker_thread_)
    return;
  worker_thread_->post_task(RTC_FROM_HERE, [this, captured] {
    if (!destroying_)
      audio_device_process_strategy(captured != 0 ? "is_screen_captured"
                                                  : "not_screen_captured");
  });
}

void VexoAudioEngineImp::on_notify_engine_strategy(const char* reason) {
  const std::string text = reason ? reason : "";
  if (!worker_thread_)
    return;
  worker_thread_->post_task(RTC_FROM_HERE, [this, text] {
    if (!destroying_)
      audio_device_process_strategy(text);
  });
}

void VexoAudioEngineImp::on_api_call_entry(const char* name,
                                           const char* file,
                                           int32_t line,
                                           const char* parameters) {
  const std::string api = name ? name : "";
  const std::string text = parameters ? parameters : "";
  RTC_LOG(LS_INFO) << api << " " << text << " (" << (file ? file : "") << ":"
                   << line << ")";
  deliver(RTC_FROM_HERE, [api, text](IVexoAudioEventHandler* h) {
    h->on_api_call_entry(api.c_str(), text.c_str());
  });
}

void VexoAudioEngineImp::on_api_call_error(const char* name,
                                           const char* file,
                                           int32_t line,
                                           int32_t error,
                                           const char* parameters) {
  const std::string api = name ? name : "";
  const std::string text = parameters ? parameters : "";
  RTC_LOG(LS_WARNING) << api << " err:" << error << " " << text << " ("
                      << (file ? file : "") << ":" << line << ")";
  deliver(RTC_FROM_HERE, [api, error, text](IVexoAudioEventHandler* h) {
    h->on_api_call_error(api.c_str(), error, text.c_str());
  });
}

void VexoAudioEngineImp::OnLogMessage(const char* text) {
  const std::string copy = text ? text : "";
  if (!callback_thread_ || !callback_thread_->accepts_tasks())
    return;
  callback_thread_->post_task(RTC_FROM_HERE, [this, copy] {
    // The first of the application's handlers takes the log lines; the
    // media engine's handler kind has no log operation.
    std::lock_guard<std::recursive_mutex> lock(handler_mutex_);
    for (const HandlerEntry& entry : event_handlers_) {
      if (entry.adapter || !entry.handler)
        continue;
      entry.handler->OnLogMessage(copy.c_str());
      break;
    }
  });
}

void VexoAudioEngineImp::on_event_info(const VexoAudioDeviceEventInfo& info) {
  const VexoAudioDeviceEventInfo copy = info;
  deliver(RTC_FROM_HERE,
          [copy](IVexoAudioEventHandler* h) { h->on_event_info(copy); });
}

// Device forwarding: the device manager's operation of the same name on the
// calling thread, its answer unchanged. The manager exists from init_engine
// until teardown; outside that window the call answers "not available".
#define VAE_FORWARD_DEVICE(operation, call)                    \
  do {                                                         \
    VaeEngineDeviceManager* manager = device_manager_.get();   \
    if (!manager)                                              \
      return NotAvailable<int32_t>("audio engine", operation); \
    return manager->call;                                      \
  } while (0)

int32_t VexoAudioEngineImp::get_devices_num(int32_t device_type) {
  VAE_FORWARD_DEVICE("get_devices_num", get_devices_num(device_type));
}

int32_t VexoAudioEngineImp::set_device(int32_t device_type,
                                       const char* device_id) {
  VAE_FORWARD_DEVICE("set_device", set_device(device_type, device_id));
}

void VexoAudioEngineImp::follow_system_playback_device(bool follow) {
  if (device_manager_)
    device_manager_->follow_system_playback_device(follow);
  else
    ReportNotAvailable("audio engine", "follow_system_playback_device");
}

void VexoAudioEngineImp::follow_system_capture_device(bool follow) {
  if (device_manager_)
    device_manager_->follow_system_capture_device(follow);
  else
    ReportNotAvailable("audio engine", "follow_system_capture_device");
}

int32_t VexoAudioEngineImp::get_device_by_index(
    int32_t device_type,
    int32_t index,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  VAE_FORWARD_DEVICE("get_device_by_index",
                     get_device_by_index(device_type, index, name, guid));
}

int32_t VexoAudioEngineImp::get_device_by_option(
    int32_t device_type,
    int32_t option,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  VAE_FORWARD_DEVICE("get_device_by_option",
                     get_device_by_option(device_type, option, name, guid));
}

int32_t VexoAudioEngineImp::get_device_info(int32_t device_type,
                                            const char* device_id,
                                            VexoAudioDeviceInfo* info) {
  VAE_FORWARD_DEVICE("get_device_info",
                     get_device_info(device_type, device_id, info));
}

int32_t VexoAudioEngineImp::check_device_active(int32_t device_type,
                                                const char* device_id) {
  VAE_FORWARD_DEVICE("check_device_active",
                     check_device_active(device_type, device_id));
}

int32_t VexoAudioEngineImp::start_device(int32_t device_type) {
  VAE_FORWARD_DEVICE("start_device", start_device(device_type));
}

int32_t VexoAudioEngineImp::stop_device(int32_t device_type) {
  VAE_FORWARD_DEVICE("stop_device", stop_device(device_type));
}

int32_t VexoAudioEngineImp::set_volume(int32_t device_type, int32_t volume) {
  VAE_FORWARD_DEVICE("set_volume", set_volume(device_type, volume));
}

int32_t VexoAudioEngineImp::get_volume(int32_t device_type, uint32_t* volume) {
  VAE_FORWARD_DEVICE("get_volume", get_volume(device_type, volume));
}

int32_t VexoAudioEngineImp::set_mute(int32_t device_type, bool mute) {
  VAE_FORWARD_DEVICE("set_mute", set_mute(device_type, mute));
}

int32_t VexoAudioEngineImp::get_mute(int32_t device_type, bool* mute) {
  VAE_FORWARD_DEVICE("get_mute", get_mute(device_type, mute));
}

int32_t VexoAudioEngineImp::set_default_audio_route(int32_t route) {
  RTC_LOG(LS_INFO) << prefix("set_default_audio_route")
                   << "routing = " << route;
  VAE_FORWARD_DEVICE("set_default_audio_route", set_default_audio_route(route));
}

int32_t VexoAudioEngineImp::set_external_audio_device(int32_t device_type,
                                                      bool enable) {
  VAE_FORWARD_DEVICE("set_external_audio_device",
                     set_external_audio_device(device_type, enable));
}

int32_t VexoAudioEngineImp::push_external_record_frame(VaeAudioBuffer* buffer) {
  VAE_FORWARD_DEVICE("push_external_record_frame",
                     push_external_record_frame(buffer));
}

int32_t VexoAudioEngineImp::push_external_playout_frame(
    VaeAudioBuffer* buffer) {
  VAE_FORWARD_DEVICE("push_external_playout_frame",
                     push_external_playout_frame(buffer));
}

int32_t VexoAudioEngineImp::get_audio_route() {
  VaeEngineDeviceManager* manager = device_manager_.get();
  const int32_t route = manager ? manager->get_audio_route() : -1;
  RTC_LOG(LS_INFO) << prefix("get_audio_route") << "get_audio_route: " << route;
  return route;
}

int32_t VexoAudioEngineImp::add_enable_audio_route_reference() {
  RTC_LOG(LS_INFO) << prefix("add_enable_audio_route_reference") << "enter";
  VAE_FORWARD_DEVICE("add_enable_audio_route_reference",
                     add_enable_audio_route_reference());
}

int32_t VexoAudioEngineImp::remove_enable_audio_route_reference() {
  RTC_LOG(LS_INFO) << prefix("remove_enable_audio_route_reference") << "enter";
  VAE_FORWARD_DEVICE("remove_enable_audio_route_reference",
                     remove_enable_audio_route_reference());
}

int32_t VexoAudioEngineImp::set_ios_external_audio_session_configuration(
    int32_t category,
    int32_t options,
    int32_t mode) {
  RTC_LOG(LS_INFO) << prefix("set_ios_external_audio_session_configuration")
                   << "category:" << category << " category_options:" << options
                   << " mode:" << mode;
  VAE_FORWARD_DEVICE(
      "set_ios_external_audio_session_configuration",
      set_ios_external_audio_session_configuration(category, options, mode));
}

int32_t VexoAudioEngineImp::init_hardware_ear_monitor() {
  RTC_LOG(LS_INFO) << prefix("init_hardware_ear_monitor") << "enter";
  VAE_FORWARD_DEVICE("init_hardware_ear_monitor", init_hardware_ear_monitor());
}

int32_t VexoAudioEngineImp::set_device_value(int32_t device_type,
                                             int32_t key,
                                             const VaeValue& value) {
  VaeEngineDeviceManager* manager = device_manager_.get();
  if (!manager)
    return NotAvailable<int32_t>("audio engine", "set_device_value");
  manager->set_device_value(device_type, key, value);
  return 0;
}

#undef VAE_FORWARD_DEVICE

namespace vae_engine_internal {

// Message types of the pipelines and the fields the engine reads.
enum : int32_t {
  kMsgFirstFrameEncoded = 2000,
  kMsgEncodeFailed = 2001,
  kMsgFirstFrameDecoded = 2002,
  kMsgFirstFrameRecorded = 2003,
  kMsgModelStatus = 2006,
  kMsgDeviceValue = 2106,
  kMsgDeviceVolume = 2109,
  kMsgMicrophoneLevel = 2200,
  kMsgDeviceNotice = 2300,
  kEventReport = 5200,
};

// Turns a pipeline notice into a device event report in place.
void RewriteAsReport(nbr::NBRMessage* message,
                     int32_t direction,
                     int32_t stage,
                     const std::string& name,
                     const std::string& description,
                     int line) {
  auto& fields = message->fields();
  message->set_reserved(0);
  fields.set(2013, nbr::NbrMessageValue::FromInt32(direction));
  fields.set(2101, nbr::NbrMessageValue::FromInt32(0));
  fields.set(2102, nbr::NbrMessageValue::FromInt32(stage));
  fields.set_text(2103, name);
  fields.set_text(2104, "");
  fields.set_text(2105, description);
  fields.set_text(2100, std::string("on_message@vae_engine_impl.cc:") +
                            std::to_string(line));
  fields.set(2107, nbr::NbrMessageValue::FromInt64(1));
}

}  // namespace vae_engine_internal

int32_t VexoAudioEngineImp::on_message(
    std::unique_ptr<nbr::NBRMessage> message) {
  namespace in = vae_engine_internal;
  if (!message)
    return 0;
  const nbr::NBRMessageFieldMap& fields = message->fields();
  const int32_t sub_id = static_cast<int32_t>(fields.get_uint32(3).value_or(0));
  auto dropped = [this, &message](const char* field) {
    RTC_LOG(LS_WARNING) << prefix("on_message") << "message " << message->type()
                        << " lacks field " << field << ", dropped";
    return 1;
  };
  auto to_device_manager = [this](int32_t value,
                                  std::unique_ptr<nbr::NBRMessage> report) {
    if (device_manager_)
      device_manager_->on_event(in::kEventReport, value, std::move(report));
  };
  int32_t key = 0;
  std::string text;
  switch (message->type()) {
    case in::kMsgFirstFrameRecorded:
    case in::kMsgFirstFrameEncoded: {
      const auto publish = fields.get_uint16(10);
      const auto report = fields.get_bool(10000);
      if (!publish)
        return dropped("10");
      const bool recorded = message->type() == in::kMsgFirstFrameRecorded;
      text = std::to_string(*publish);
      key = recorded ? 2000 : 2001;
      if (report.value_or(false)) {
        in::RewriteAsReport(message.get(), 1, recorded ? 26 : 27,
                            recorded ? "input stream first frame recorded"
                                     : "input stream first frame encoded",
                            "publish_event_session_id: " + text +
                                ", subpipeline_id: " + std::to_string(sub_id),
                            __LINE__);
        to_device_manager(0, std::move(message));
      }
      break;
    }
    case in::kMsgEncodeFailed:
      key = 2002;
      in::RewriteAsReport(message.get(), 1, 28, "input stream encode failed",
                          "subpipeline_id: " + std::to_string(sub_id),
                          __LINE__);
      to_device_manager(0, std::move(message));
      break;
    case in::kMsgFirstFrameDecoded: {
      const auto publish = fields.get_uint16(10);
      const auto subscribe = fields.get_uint16(11);
      if (!publish || !subscribe)
        return dropped(!publish ? "10" : "11");
      text = std::to_string(*publish) + " " + std::to_string(*subscribe);
      key = 4000;
      in::RewriteAsReport(
          message.get(), 0, 29, "output stream first decoded",
          "publish_event_session_id: " + std::to_string(*publish) +
              ", subscribe_event_session_id: " + std::to_string(*subscribe) +
              ", subpipeline_id: " + std::to_string(sub_id),
          __LINE__);
      to_device_manager(0, std::move(message));
      break;
    }
    case in::kMsgModelStatus: {
      const auto kind = fields.get_uint16(2500);
      const auto status = fields.get_uint16(2501);
      if (!kind || !status)
        return dropped(!kind ? "2500" : "2501");
      if (*kind == 7) {
        text = "mobile_crn " + std::to_string(*status);
      } else if (*kind == 1) {
        text = "aecainr_denoise " + std::to_string(*status);
      } else if (*kind == 0) {
        const auto detail = fields.get_text(2502);
        if (!detail)
          return dropped("2502");
        text = "peltra_noise_suppression " + std::to_string(*status) + " " +
               *detail;
      } else {
        return 1;
      }
      key = 5300;
      break;
    }
    case in::kMsgDeviceValue: {
      const int32_t value = fields.get_int(2106).value_or(0);
      to_device_manager(value, std::move(message));
      return 1;
    }
    case in::kMsgDeviceVolume: {
      const int32_t type = fields.get_int(2013).value_or(-1);
      const int32_t volume = fields.get_int(2016).value_or(-1);
      const bool dmo = fields.get_bool(2021).value_or(false);
      const bool mute = fields.get_bool(2017).value_or(false);
      if (dmo || !worker_thread_)
        return 1;  // the DMO render path does nothing on this platform
      worker_thread_->post_task(RTC_FROM_HERE, [this, type, volume, mute] {
        if (destroying_)
          return;
        if (mute) {
          set_mute(type, true);
        } else {
          set_mute(type, false);
          set_volume(type, volume);
        }
      });
      return 1;
    }
    case in::kMsgMicrophoneLevel:
      if (device_manager_)
        ReportNotAvailable("audio engine", "microphone level follow-up");
      return 1;
    case in::kMsgDeviceNotice:
      to_device_manager(0, std::move(message));
      return 1;
    default:
      return 0;
  }
  deliver(RTC_FROM_HERE, [key, sub_id, text](IVexoAudioEventHandler* h) {
    h->on_event(key, sub_id, text.c_str());
  });
  return 1;
}

std::string VexoAudioEngineImp::engine_info_text(
    const std::vector<int32_t>& input_ids,
    const std::vector<int32_t>& output_ids,
    const std::vector<int32_t>& aux_ids,
    const VaeEngineInfoFlags& flags) const {
  using vae_engine_internal::IdsText;
  VaeOrderedJson state;
  state.add("has_real_device", has_real_device_)
      .add("super_local_capture", superior_local_capture_enabled_)
      .add("all_aux_force_media_mode", flags.all_aux_force_media_mode)
      .add("current_routing",
           vae_engine_internal::RoutingName(flags.current_routing))
      .add("aec_hw", configure_ && configure_->aec.hw.is(true))
      .add("ear_monitor", ear_monitor_)
      .add("hr_ear_monitor", handsfree_ear_monitor_)
      .add("screen_need_playback", screen_need_playback_)
      .add("ios_screen_captured", false)
      .add("expected_scenaio_mode", flags.expected_scenario_mode)
      .add("device_mode", flags.device_mode)
      .add("need_start_play", flags.need_start_play)
      .add("need_start_record", flags.need_start_record);
  return "[" + VaeOrderedJson().add("inst", Address(this)).text() + "," +
         VaeOrderedJson().add("input_streams", IdsText(input_ids)).text() +
         "," +
         VaeOrderedJson().add("output_streams", IdsText(output_ids)).text() +
         "," + VaeOrderedJson().add("aux_streams", IdsText(aux_ids)).text() +
         "," + state.text() + "]";
}

void VexoAudioEngineImp::report_current_engine_info(
    const std::vector<int32_t>& input_ids,
    const std::vector<int32_t>& output_ids,
    const std::vector<int32_t>& aux_ids,
    const VaeEngineInfoFlags& flags) {
  const std::string text =
      engine_info_text(input_ids, output_ids, aux_ids, flags);
  RTC_LOG(LS_INFO) << "[va_engine] engine_info " << text;
  deliver(RTC_FROM_HERE, [text](IVexoAudioEventHandler* h) {
    h->on_engine_info(text.c_str());
  });
}

int32_t VexoAudioEngineImp::set_audio_mode_strategy(int32_t strategy) {
  report_api("set_audio_mode_strategy",
             {{"strategy", std::to_string(strategy)}}, -5, 0,
             "not implemented");
  return -5;
}

void VexoAudioEngineImp::init_in_out_pipelines() {
  RTC_LOG(LS_INFO) << prefix("init_in_out_pipelines")
                   << "enter, in_out_pipelines_in: " << in_out_pipelines_in_;
  if (!in_out_pipelines_in_ && pipeline_manager_) {
    in_out_pipelines_in_ = true;
    pipeline_manager_->set_audio_input_state(kReady);
    pipeline_manager_->set_audio_output_state(kReady);
    pipeline_manager_->set_audio_input_state(kPlaying);
    pipeline_manager_->set_audio_output_state(kPlaying);
  }
  RTC_LOG(LS_INFO) << prefix("init_in_out_pipelines") << "leave";
}

void VexoAudioEngineImp::uninit_in_out_pipelines() {
  RTC_LOG(LS_INFO) << prefix("uninit_in_out_pipelines")
                   << "enter, in_out_pipelines_in: " << in_out_pipelines_in_
                   << ", input_streams_.size: " << input_streams_.size()
                   << ", output_streams_.size: " << output_streams_.size()
                   << ", aux_streams_.size: " << aux_streams_.size();
  if (in_out_pipelines_in_ && input_streams_.empty() &&
      output_streams_.empty() && aux_streams_.empty() && pipeline_manager_) {
    pipeline_manager_->set_audio_input_state(kNull);
    pipeline_manager_->set_audio_output_state(kNull);
    in_out_pipelines_in_ = false;
  }
  RTC_LOG(LS_INFO) << prefix("uninit_in_out_pipelines") << "leave";
}

VexoAudioInputStreamImpl* VexoAudioEngineImp::create_input_stream(
    const char* name) {
  const std::string text = name ? name : "";
  report_api("create_input_stream", {{"name", text}}, 0, 0, "");
  VexoAudioInputStreamImpl* created = nullptr;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    const int32_t id = generate_stream_id();
    auto stream = std::make_unique<VexoAudioInputStreamImpl>(id, text, this);
    context_->input_stream_ids.insert(id);
    {
      std::lock_guard<std::mutex> lock(entry_mutex_);
      context_->pipelines[id].encode_priority =
          configure_->codec.encode_priority;
    }
    AudioEncodePipelineConfig config;
    config.stream_id = id;
    config.name = text;
    pipeline_manager_->add_audio_encode_stream(config, stream.get());
    created = stream.get();
    input_streams_.push_back(std::move(stream));
    init_in_out_pipelines();
    ++ref_count_;
  });
  return created;
}

VexoAudioOutputStreamImpl* VexoAudioEngineImp::create_output_stream(
    const char* name) {
  const std::string text = name ? name : "";
  report_api("create_output_stream", {{"name", text}}, 0, 0, "");
  VexoAudioOutputStreamImpl* created = nullptr;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    const int32_t id = generate_stream_id();
    auto stream = std::make_unique<VexoAudioOutputStreamImpl>(id, text, this);
    context_->output_stream_ids.insert(id);
    context_->output_stream_entries[id] = OutputStreamDecodeConfig();
    context_->output_stream_statistics[id];
    AudioDecodePipelineConfig config;
    config.stream_id = id;
    config.stream = stream.get();
    pipeline_manager_->add_audio_decode_stream(&config, stream.get());
    created = stream.get();
    output_streams_.push_back(std::move(stream));
    init_in_out_pipelines();
    ++ref_count_;
  });
  return created;
}

VexoAudioAuxStreamImpl* VexoAudioEngineImp::create_aux_stream(
    const char* name) {
  const std::string text = name ? name : "";
  report_api("create_aux_stream", {{"name", text}}, 0, 0, "");
  VexoAudioAuxStreamImpl* created = nullptr;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    auto stream = std::make_unique<VexoAudioAuxStreamImpl>(generate_stream_id(),
                                                           text, this);
    created = stream.get();
    aux_streams_.push_back(std::move(stream));
    init_in_out_pipelines();
    ++ref_count_;
  });
  return created;
}

void VexoAudioEngineImp::destroy_input_stream(VexoAudioInputStream* stream) {
  auto* own = dynamic_cast<VexoAudioInputStreamImpl*>(stream);
  if (stream && !own) {
    report_api("destroy_input_stream", {}, -3, 0,
               "destroy released input stream");
    return;
  }
  destroy_input_stream(own);
}

void VexoAudioEngineImp::destroy_output_stream(VexoAudioOutputStream* stream) {
  auto* own = dynamic_cast<VexoAudioOutputStreamImpl*>(stream);
  if (stream && !own) {
    report_api("destroy_output_stream", {}, -3, 0,
               "destroy released output stream");
    return;
  }
  destroy_output_stream(own);
}

int32_t VexoAudioEngineImp::check_external_source_format(int32_t sample_rate,
                                                         int32_t channels) {
  if (sample_rate != 8000 && sample_rate != 16000 && sample_rate != 32000 &&
      sample_rate != 44100 && sample_rate != 48000) {
    RTC_LOG(LS_WARNING) << prefix("check_external_source_format")
                        << "illegal external source sample_rate format, its "
                           "sample_rate is :"
                        << sample_rate;
    return -2;
  }
  if (channels != 1 && channels != 2) {
    RTC_LOG(LS_WARNING)
        << prefix("check_external_source_format")
        << "illegal external source channels format, its channel is :"
        << channels;
    return -2;
  }
  return 0;
}

int32_t VexoAudioEngineImp::pushExternalReferenceBuffer(
    ::VexoAudioStreamBuffer* buffer,
    uint32_t priority) {
  (void)buffer;
  (void)priority;
  ReportNotAvailable("audio engine", "pushExternalReferenceBuffer");
  return -1;
}

int32_t VexoAudioEngineImp::stopPushExternalReferenceBuffer(uint32_t priority) {
  (void)priority;
  ReportNotAvailable("audio engine", "stopPushExternalReferenceBuffer");
  return -1;
}

int32_t VexoAudioEngineImp::push_external_screen_buffer(
    VaeAudioBuffer* buffer) {
  if (!buffer || !buffer->payload || buffer->length == 0) {
    if (screen_null_logs_++ < 5)
      RTC_LOG(LS_WARNING) << prefix("push_external_screen_buffer")
                          << "buffer is null!";
    return -2;
  }
  if (check_external_source_format(buffer->format.sample_rate,
                                   buffer->format.channel_num) != 0)
    return -2;
  if (buffer->format.codec_type != 10000) {
    if (screen_codec_logs_++ < 5)
      RTC_LOG(LS_WARNING) << prefix("push_external_screen_buffer")
                          << "codec type error!";
    return -2;
  }
  // The screen pipeline's external device takes the buffer while screen
  // capture runs on it.
  const int32_t result =
      pipeline_manager_ ? pipeline_manager_->push_external_screen_buffer(buffer)
                        : -1;
  if (result != 0) {
    if (screen_error_logs_++ < 5)
      RTC_LOG(LS_WARNING) << prefix("push_external_screen_buffer") << "error!";
    return -1;
  }
  return 0;
}

size_t VexoAudioEngineImp::get_parameter_size(int32_t parameter) {
  int32_t size = 0;
  if (get_value_size(parameter, &size) != 0 || size < 0)
    return 0;
  return static_cast<size_t>(size);
}

int32_t VexoAudioEngineImp::get_parameter(int32_t parameter,
                                          void* data,
                                          size_t size) {
  if (!data)
    return -2;
  VaeValue value(data, static_cast<uint64_t>(size));
  return get_value(parameter, &value);
}

int32_t VexoAudioEngineImp::get_value_size(int32_t key, size_t* size) {
  int32_t found = 0;
  const int32_t result = get_value_size(key, size ? &found : nullptr);
  if (size)
    *size = result == 0 && found > 0 ? static_cast<size_t>(found) : 0;
  return result;
}

int32_t VexoAudioEngineImp::set_text_value(int32_t key,
                                           const std::string& text) {
  // set_value copies the text before it returns.
  return set_value(key, VaeValue(text.c_str(), text.size()));
}

namespace vae_engine_internal {

void NodeToNull(VexoAudioInputStreamImpl* stream) {
  stream->set_state(nbr::kNull);
}

void NodeToNull(VexoAudioOutputStreamImpl* stream) {
  stream->set_state(nbr::kNull);
}

void NodeToNull(VexoAudioAuxStreamImpl*) {}

}  // namespace vae_engine_internal

template <typename Stream>
void VexoAudioEngineImp::destroy_stream(
    Stream* stream,
    std::list<std::unique_ptr<Stream>>* streams,
    const char* operation,
    const char* released_message,
    VaeStreamKind kind) {
  const int64_t begin = rtc::TimeMillis();
  if (!stream) {
    report_api(operation, {}, -2, rtc::TimeMillis() - begin, "null param!");
    return;
  }
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    auto found = std::find_if(streams->begin(), streams->end(),
                              [stream](const std::unique_ptr<Stream>& s) {
                                return s.get() == stream;
                              });
    if (found == streams->end()) {
      report_api(operation, {}, -3, rtc::TimeMillis() - begin,
                 released_message);
      return;
    }
    const int32_t id = stream->get_id();
    report_api(operation,
               {{"_stream",
                 "[" + std::to_string(id) + "," + stream->get_name() + "]"}},
               0, 0, "");
    if (stream->started())
      stream->stop_stream();
    vae_engine_internal::NodeToNull(stream);
    if (kind == kVaeInputStream) {
      pipeline_manager_->remove_audio_encode_stream(id);
      context_->input_stream_ids.erase(id);
      {
        std::lock_guard<std::mutex> lock(entry_mutex_);
        context_->pipelines.erase(id);
      }
    } else if (kind == kVaeOutputStream) {
      pipeline_manager_->remove_audio_decode_stream(id);
      context_->output_stream_ids.erase(id);
      context_->output_stream_entries.erase(id);
      context_->output_stream_statistics.erase(id);
    }
    streams->erase(found);
    uninit_in_out_pipelines();
    --ref_count_;
  });
}

void VexoAudioEngineImp::destroy_input_stream(
    VexoAudioInputStreamImpl* stream) {
  destroy_stream(stream, &input_streams_, "destroy_input_stream",
                 "destroy released input stream", kVaeInputStream);
}

void VexoAudioEngineImp::destroy_output_stream(
    VexoAudioOutputStreamImpl* stream) {
  destroy_stream(stream, &output_streams_, "destroy_output_stream",
                 "destroy released output stream", kVaeOutputStream);
}

void VexoAudioEngineImp::destroy_aux_stream(VexoAudioAuxStreamImpl* stream) {
  destroy_stream(stream, &aux_streams_, "destroy_aux_stream",
                 "destroy released aux stream", kVaeAuxStream);
}

bool VexoAudioEngineImp::sync_worker() {
  return invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [] {});
}

void VexoAudioEngineImp::audio_device_process_strategy(
    const std::string& reason) {
  const char* op = "audio_device_process_strategy";
  RTC_LOG(LS_INFO) << prefix(op) << "enter, reason:" << reason;
  last_strategy_reason_ = reason;
  ++strategy_runs_;
  const int64_t begin = rtc::TimeMillis();
  std::vector<int32_t> input_ids, output_ids, aux_ids;
  bool need_start_record = false;
  bool need_start_playout = false;
  bool silence_need = false;
  int32_t aux_media = 0;
  int32_t aux_other = 0;
  for (const auto& stream : input_streams_) {
    if (!stream->started())
      continue;
    input_ids.push_back(stream->get_id());
    const std::optional<VaeValue> impact = stream->value(10012);
    if (!impact || impact->AsBool())
      need_start_record = true;
    else
      silence_need = true;
  }
  for (const auto& stream : output_streams_) {
    if (!stream->started())
      continue;
    output_ids.push_back(stream->get_id());
    need_start_playout = true;
  }
  for (const auto& stream : aux_streams_) {
    if (!stream->started())
      continue;
    aux_ids.push_back(stream->get_id());
    const std::optional<VaeValue> playout = stream->value(20002);
    if (playout && playout->AsBool()) {
      need_start_playout = true;
      const std::optional<VaeValue> media = stream->value(20011);
      if (media && media->AsBool())
        ++aux_media;
      else
        ++aux_other;
    }
  }
  const int32_t route =
      device_manager_ ? device_manager_->get_audio_route() : -1;
  const bool headset = route == 1 || route == 4 || route == 5;
  RTC_LOG(LS_INFO) << prefix(op) << "current_routing: "
                   << vae_engine_internal::RoutingName(route)
                   << ", need_start_playout: " << need_start_playout
                   << ", ear_monitor_:" << ear_monitor_
                   << ", wired_bt_headset_conneted: " << headset
                   << ", handsfree_ear_monitor_: " << handsfree_ear_monitor_
                   << ", screen_need_playback_: " << screen_need_playback_;
  need_start_playout = need_start_playout || (ear_monitor_ && headset) ||
                       (handsfree_ear_monitor_ && !headset) ||
                       screen_need_playback_;
  RTC_LOG(LS_INFO) << prefix(op) << "need_start_record: " << need_start_record
                   << ", need_start_playout: " << need_start_playout
                   << ", silence_need: " << silence_need;
  if (!need_start_record && !need_start_playout) {
    if (device_manager_)
      device_manager_->shutdown_current_device();
    if (!silence_need) {
      RTC_LOG(LS_INFO) << prefix(op)
                       << "leave, no need start record/playout, time_cost: "
                       << rtc::TimeMillis() - begin << ", reason: " << reason;
      return;
    }
  }
  if (!need_start_record && !input_streams_.empty() && device_manager_)
    device_manager_->stop_device(1);
  bool real_local_capture = superior_local_capture_enabled_ != 0;
  const int32_t mode = configure_->lookup(route, need_start_record);
  expected_mode_ = mode != 0 ? 1 : 0;
  VaeEngineInfoFlags flags;
  flags.all_aux_force_media_mode = aux_media > 0 && aux_other == 0;
  flags.need_start_record = need_start_record;
  flags.need_start_play = need_start_playout;
  flags.current_routing = route;
  flags.expected_scenario_mode = mode == 0;
  flags.device_mode = false;
  report_current_engine_info(input_ids, output_ids, aux_ids, flags);
  if (silence_need && !need_start_record) {
    RTC_LOG(LS_INFO) << prefix(op) << "silence_need: 1, need_start_record: 0";
    need_start_record = true;
    real_local_capture = false;
  }
  real_local_capture_ = real_local_capture;
  // The pre-processing runs on a real local capture, and reads the route's
  // headset case.
  context_->audio_input_pipeline_context.process_strategy.store(
      real_local_capture);
  context_->mixing.headset_on.store(headset);
  RTC_LOG(LS_INFO) << prefix(op) << "update_audio_device, reason: " << reason
                   << ", need_start_record: " << need_start_record
                   << ", real_local_capture_enabled: " << real_local_capture
                   << ", need_start_playout: " << need_start_playout
                   << ", device_media_mode: 0";
  if (device_manager_) {
    device_manager_->update_audio_device(
        reason, need_start_record, real_local_capture, need_start_playout, 0);
  } else {
    ReportNotAvailable("audio engine", "update_audio_device");
  }
  RTC_LOG(LS_INFO) << prefix(op)
                   << "leave, time_cost: " << rtc::TimeMillis() - begin
                   << ", reason: " << reason;
}

void VexoAudioEngineImp::report_option(int32_t key,
                                       const VaeValue& value,
                                       const std::string& value_from) {
  std::vector<std::pair<std::string, std::string>> record = {
      {"key", std::to_string(key)}, {"value", value.to_string()}};
  if (!value_from.empty())
    record.emplace_back("value_from", value_from);
  report_api("set_value", std::move(record), 0, 0, "");
}

void VexoAudioEngineImp::update_ear_back_volume() {
  VaeAudioInputPipelineContext& in = context_->audio_input_pipeline_context;
  in.ear_back_volume = vae_ear_back_volume(in.record_volume, in.vocal_volume,
                                           in.ear_back_factor);
  RTC_LOG(LS_INFO) << prefix("apply_option") << "set earBack volume "
                   << in.ear_back_volume;
}

int32_t VexoAudioEngineImp::set_value(int32_t key, const VaeValue& value) {
  // A text is copied now: the caller may free it as soon as this returns.
  std::string text;
  if (value.type() == VaeValue::kText && value.AsText())
    text = value.AsText();
  if (!check_option_value(key, value)) {
    report_api("set_value",
               {{"key", std::to_string(key)}, {"value", value.to_string()}}, -2,
               0, "check failed.");
    return -2;
  }
  if (!worker_thread_ || !worker_thread_->accepts_tasks()) {
    RTC_LOG(LS_ERROR) << prefix("set_value") << "worker thread not running";
    return -1;
  }
  worker_thread_->post_task(RTC_FROM_HERE, [this, key, value, text] {
    apply_option(key, value, text);
  });
  return 0;
}

void VexoAudioEngineImp::apply_option(int32_t key,
                                      const VaeValue& value,
                                      const std::string& text) {
  if (destroying_)
    return;
  VaeAudioInputPipelineContext& in = context_->audio_input_pipeline_context;
  VaeAudioOutputPipelineContext& out = context_->audio_output_pipeline_context;
  const char* op = "apply_option";
  switch (key) {
    case kEngineOptVocalVolume:
      report_option(key, value, std::to_string(in.vocal_volume));
      RTC_LOG(LS_INFO) << prefix(op) << "set kEngineOptVocalVolume "
                       << value.AsInt32();
      in.vocal_volume = value.AsInt32();
      update_ear_back_volume();
      break;
    case kEngineOptSuperiorLocalCapture: {
      report_option(key, value,
                    std::to_string(superior_local_capture_enabled_));
      const int32_t wanted = value.AsInt32();
      if (wanted == superior_local_capture_enabled_)
        break;
      RTC_LOG(LS_INFO) << prefix(op)
                       << "set superior_local_capture_enabled_ from "
                       << superior_local_capture_enabled_ << " to " << wanted;
      superior_local_capture_enabled_ = wanted;
      audio_device_process_strategy(wanted == 0
                                        ? "disable_superior_local_audio"
                                        : "enable_superior_local_audio");
      break;
    }
    case kEngineOptEnableHandsFreeEarMonitor:
      report_option(key, value, handsfree_ear_monitor_ ? "true" : "false");
      handsfree_ear_monitor_ = value.AsBool();
      audio_device_process_strategy(value.AsBool() ? "enable_hf_ear_monitor"
                                                   : "diables_hf_ear_monitor");
      if (pipeline_manager_)
        pipeline_manager_->set_hf_ear_monitor_enabled(value.AsBool());
      break;
    case kEngineOptEnableAudioSessionDeactive:
      in.audio_session_deactive = value.AsBool();
      break;
    case kEngineOptMeetingsRoomsFlag:
      context_->vendor_id = value.AsInt32();
      break;
    case kEngineOptEnableRnnNoise:
      in.rnn_noise_switch = value.AsBool();
      break;
    case kEngineOptEnableMicAagc:
      in.mic_aagc = value.AsBool();
      break;
    case kEngineOptUIAecOption:
      in.ui_aec_option = vae_set(value.AsInt32());
      break;
    case kEngineOptUINsOption:
      in.ui_ns_option = value.AsInt32();
      break;
    case kEngineOptIosMusicMode:
      in.music_mode = value.AsBool();
      break;
    case kEngineOptEnableAecH:
      in.aech_level = vae_set(value.AsBool() ? 4 : 0);
      in.aech_enable = vae_set(value.AsBool());
      in.raise_updated();
      break;
    case kEngineOptAecHDelayMode:
      in.aech_delay_mode = vae_set(value.AsBool());
      break;
    case kEngineOptEnableHeadsetEarBack:
    case kEngineOptEnableEarMonitor:
      report_option(key, value, ear_monitor_ ? "true" : "false");
      ear_monitor_ = value.AsBool();
      audio_device_process_strategy(value.AsBool() ? "enable_ear_monitor"
                                                   : "disable_ear_monitor");
      if (pipeline_manager_)
        pipeline_manager_->set_ear_monitor_enabled(value.AsBool());
      break;
    case kEngineOptEnableHowlDetect:
      in.howl_detect_switch = value.AsBool();
      break;
    case kEngineOptModelPath:
    case kEngineOptMobileCrnModelPath:
    case kEngineOptMobileAecAinrModelPath: {
      VaeOptional<std::string>& path =
          key == kEngineOptModelPath            ? in.noise_model_path
          : key == kEngineOptMobileCrnModelPath ? in.crn_model_path
                                                : in.aecainr_model_path;
      if (path.has)
        break;
      path = vae_set(text);
      RTC_LOG(LS_INFO) << prefix(op)
                       << "set model path to audio engine : " << text;
      in.raise_updated();
      break;
    }
    case kEngineOptConfigLevel:
      configure_->set_config_level(value.AsInt32());
      break;
    case kEngineOptEnablePreMeetingEchoDetect:
      in.pre_meeting_echo_detect = vae_set(value.AsBool());
      if (value.AsBool())
        in.pre_meeting_echo_detect_changed = true;
      in.raise_updated();
      break;
    case kEngineOptTestFileLength:
      in.test_file_length = vae_set(value.AsInt32());
      in.raise_updated();
      break;
    case kEngineOptMobileMicStrategy:
      configure_->set_mic_src(value.AsInt32() == 0 ? -2 : -3);
      break;
    case kEngineOptSetEarBackVolume:
      report_option(key, value, "");
      break;
    case kEngineOptEnableSpectrumIndication:
      in.spectrum_indication = value.AsBool();
      context_->codec.spectrum_indication = value.AsBool();
      break;
    case kEngineOptEnableVadIndication:
      in.vad_indication = value.AsBool();
      context_->codec.vad_indication = value.AsBool();
      break;
    case kEngineOptSpectrumSmoothingFactor:
      context_->codec.spectrum_smoothing_factor = value.AsFloat();
      break;
    case kEngineOptVocalPitchShiftSemitone:
      in.vocal_pitch_shift = value.AsInt32();
      break;
    case kEngineOptRecordVolume:
      report_api("adjust_record_volume",
                 {{"volume", std::to_string(value.AsInt32())}}, 0, 0, "");
      in.record_volume = value.AsInt32();
      update_ear_back_volume();
      break;
    case kEngineOptPlaybackVolume:
      report_api("adjust_playback_volume",
                 {{"volume", std::to_string(value.AsInt32())}}, 0, 0, "");
      out.playback_volume = value.AsInt32();
      break;
    case kEngineOptScreenVolume:
      report_api("adjust_screen_volume",
                 {{"volume", std::to_string(value.AsInt32())}}, 0, 0, "");
      out.screen_volume = value.AsInt32();
      break;
    case kEngineOptHeadsetMonitorGain:
      report_option(key, value, std::to_string(out.headset_monitor_gain));
      out.headset_monitor_gain = value.AsInt32();
      break;
    case kEngineOptEnableSpatializer:
      set_spatializer_enable(value.AsBool());
      break;
    case kEngineOptVoiceChangerType:
    case kEngineOptVoiceReverbType:
      in.effect_type = value.AsInt32();
      break;
    case kEngineOptEnableLoudnorm:
      set_loudnorm_enable(value.AsBool());
      break;
    case kEngineOptEnablePlaybackDucking:
      set_playback_ducking_enable(value.AsBool());
      break;
    case kEngineOptEncoderCounter:
      context_->codec.encoder_counter = value.AsInt32();
      break;
    case kEngineOptSoftMute:
      RTC_LOG(LS_INFO) << prefix(op)
                       << "set kEngineOptSoftMute, value: " << value.AsBool();
      in.soft_mute = value.AsBool();
      break;
    case kEngineOptEnableExternalSoundCard:
      in.usb_headset_ui_enable = value.AsBool();
      break;
    case kEngineOptPreprocessSubthread:
      in.preprocess_subthread_option = value.AsBool();
      break;
    default:
      // Keys 2, 14, 26 are read only; 16, 17, 25 and 103 belong to the
      // device manager's mobile and external-processing operations.
      RTC_LOG(LS_INFO) << prefix(op) << "key " << key << " value "
                       << value.to_string() << " has no effect here";
      break;
  }
}

int32_t VexoAudioEngineImp::get_value(int32_t key, VaeValue* value) {
  if (!value) {
    RTC_LOG(LS_ERROR) << prefix("get_value") << "tvalue is nullptr";
    return -1;
  }
  switch (key) {
    case kEngineOptAudioRoute:
      *value = VaeValue(int32_t{-1});
      return 0;
    case kEngineOptEarBackSupported:
      *value = VaeValue(false);
      RTC_LOG(LS_INFO) << prefix("get_value")
                       << "get_earback_isSupport:" << false;
      return device_manager_ ? 0 : -1;
    case kEngineOptHasRealDevice:
      *value = VaeValue(has_real_device_);
      return 0;
    case kEngineOptEncoderCapabilities:
    case kEngineOptEncoderCapabilities2:
    case kEngineOptDecoderCapabilities: {
      if (value->type() != VaeValue::kBuffer || !value->AsBuffer() ||
          !pipeline_manager_)
        return -1;
      const std::vector<VaeCodecCapabilityEntry> table =
          pipeline_manager_->codec_capabilities(key - 100);
      if (value->size() < table.size() * kVaeSupportedFormatEntrySize)
        return -1;
      auto* records = static_cast<uint8_t*>(value->AsBuffer());
      for (size_t i = 0; i < table.size(); ++i) {
        AudioCodecCapability record;
        record.clock_rate = table[i].sample_rate;
        record.channels = table[i].channels;
        record.bitrate = table[i].bitrate;
        record.reserved = 0;
        record.reserved_b = 20;
        record.profile = std::min(table[i].second_parameter, 5);
        record.object = table[i].first_parameter;
        record.codec_id =
            table[i].codec_id >= 10000 && table[i].codec_id <= 10005
                ? table[i].codec_id
                : 0;
        record.flag = 0;
        memcpy(records + i * kVaeSupportedFormatEntrySize, &record,
               sizeof(record));
      }
      return 0;
    }
    default:
      RTC_LOG(LS_WARNING) << prefix("get_value")
                          << "this key has nothing to get, key: " << key;
      return -1;
  }
}

int32_t VexoAudioEngineImp::get_value_size(int32_t key, int32_t* size) {
  if (!size)
    return -2;
  if (key < kEngineOptEncoderCapabilities ||
      key > kEngineOptDecoderCapabilities || !pipeline_manager_) {
    RTC_LOG(LS_WARNING) << prefix("get_value_size")
                        << "this key no need to get size, key: " << key;
    *size = 0;
    return -1;
  }
  *size = static_cast<int32_t>(
      pipeline_manager_->codec_capabilities(key - 100).size() *
      kVaeSupportedFormatEntrySize);
  return 0;
}

int32_t VexoAudioEngineImp::set_server_configure(const char* json) {
  const std::string text = json ? json : "";
  const int64_t begin = rtc::TimeMillis();
  const int32_t vendor_id = context_->vendor_id;
  report_api("set_server_configure",
             {{"vendor_id", std::to_string(vendor_id)},
              {"cfg", text},
              {"audio_sample", Address(audio_sample_ptr_.load())}},
             0, 0, "");
  int32_t result = -1;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    if (configure_->set_configure_from_json(context_->vendor_id, text) != 0)
      return;
    if (device_manager_)
      device_manager_->refresh_configuration();
    audio_device_process_strategy("set_server_configure");
    context_->copy_configuration_to_context(*configure_);
    const std::set<int32_t> ids = context_->input_stream_ids;
    for (int32_t id : ids) {
      auto found = context_->pipelines.find(id);
      if (found == context_->pipelines.end())
        continue;
      if (found->second.encode_priority != configure_->codec.encode_priority) {
        RTC_LOG(LS_INFO) << prefix("set_server_configure") << "pipeline " << id
                         << " encode priority change to "
                         << configure_->codec.encode_priority;
        found->second.encode_priority = configure_->codec.encode_priority;
      }
    }
    if (configure_->engine_APM_dump.enable && !audio_sample_) {
      audio_sample_.reset(new VexoAudioSampleImpl());
      audio_sample_ptr_ = audio_sample_.get();
    }
    result = 0;
  });
  if (result != 0) {
    report_api("set_server_configure", {{"cfg", text}}, result,
               rtc::TimeMillis() - begin, "set_configure_from_json failed");
  }
  return result;
}

int32_t VexoAudioEngineImp::start_audio_sample(const char* path) {
  const std::string text = path ? path : "";
  VexoAudioSampleImpl* sample = audio_sample_ptr_;
  int32_t result = -5;
  const char* message = "not implemented";
  if (!configure_ || !configure_->engine_APM_dump.enable) {
    result = -1;
    message = "not enable";
  } else if (!sample) {
    result = -3;
    message = "audio_sample_ is null";
  } else if (sample->is_started()) {
    result = -3;
    message = "audio_sample_ aleady started";
  }
  report_api("start_audio_sample", {{"path", text}}, result, 0, message);
  return result;
}

int32_t VexoAudioEngineImp::stop_audio_sample() {
  if (requested_dump_.exchange(false)) {
    int32_t result = -3;
    invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
      if (VexoAudioSampleImpl* sample = audio_sample_ptr_)
        result = sample->stop_audio_sample();
    });
    report_api("stop_audio_sample", {}, result, 0, result == 0 ? "" : "failed");
    return result;
  }
  VexoAudioSampleImpl* sample = audio_sample_ptr_;
  int32_t result = -5;
  const char* message = "not implemented";
  if (!configure_ || !configure_->engine_APM_dump.enable) {
    result = -1;
    message = "not enable";
  } else if (!sample) {
    result = -3;
    message = "audio_sample_ is null";
  } else if (!sample->is_started()) {
    result = -3;
    message = "not started";
  }
  report_api("stop_audio_sample", {}, result, 0, message);
  return result;
}

void VexoAudioEngineImp::set_audio_sample_callback(
    void* user_data,
    AudioSampleNotification notify) {
  std::lock_guard<std::mutex> lock(sample_notify_mutex_);
  sample_notify_user_ = notify != nullptr ? user_data : nullptr;
  sample_notify_ = notify;
  if (VexoAudioSampleImpl* sample = audio_sample_ptr_) {
    sample->set_result_callback(
        sample_notify_user_, notify != nullptr
                                 ? VexoAudioSampleImpl::ResultCallback(notify)
                                 : VexoAudioSampleImpl::ResultCallback());
  }
}

int32_t VexoAudioEngineImp::start_audio_sample(
    const char* path,
    const AudioDumpConfig& switches) {
  const std::string text = path ? path : "";
  int32_t result = -1;
  if (path != nullptr) {
    invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
      if (!audio_sample_) {
        audio_sample_.reset(new VexoAudioSampleImpl());
        audio_sample_ptr_ = audio_sample_.get();
      }
      bool types[VexoAudioSampleImpl::kSampleTypes] = {};
      for (int32_t i = 0; i < VexoAudioSampleImpl::kSampleTypes; ++i)
        types[i] = switches.Switch(i);
      audio_sample_->set_sample_types(types);
      {
        std::lock_guard<std::mutex> lock(sample_notify_mutex_);
        if (sample_notify_ != nullptr) {
          audio_sample_->set_result_callback(
              sample_notify_user_,
              VexoAudioSampleImpl::ResultCallback(sample_notify_));
        }
      }
      result = audio_sample_->start_audio_sample(text);
    });
  }
  if (result == 0)
    requested_dump_ = true;
  report_api("start_audio_sample", {{"path", text}}, result, 0,
             result == 0 ? "" : "failed");
  return result;
}

int VexoAudioEngineImp::on_audio_frame(int32_t type,
                                       const int16_t* samples,
                                       int32_t samples_per_channel,
                                       int32_t sample_rate,
                                       int32_t channels,
                                       const char* text) {
  VexoAudioSampleImpl* sample = audio_sample_ptr_;
  if (((configure_ && configure_->engine_APM_dump.enable) || requested_dump_) &&
      sample && sample->is_started()) {
    sample->on_audio_frame(type, samples, samples_per_channel, sample_rate,
                           channels, text);
  }
  return 0;
}

int VexoAudioEngineImp::on_audio_frame(int32_t type,
                                       const float* samples,
                                       int32_t samples_per_channel,
                                       int32_t sample_rate,
                                       int32_t channels,
                                       const char* text) {
  VexoAudioSampleImpl* sample = audio_sample_ptr_;
  if (((configure_ && configure_->engine_APM_dump.enable) || requested_dump_) &&
      sample && sample->is_started()) {
    sample->on_audio_frame(type, samples, samples_per_channel, sample_rate,
                           channels, text);
  }
  return 0;
}

void VexoAudioEngineImp::set_audio_sample_params(
    void* context,
    VexoAudioSampleImpl::ResultCallback callback) {
  if (VexoAudioSampleImpl* sample = audio_sample_ptr_)
    sample->set_result_callback(context, std::move(callback));
}

namespace vae_engine_internal {

const char* KindName(int32_t kind) {
  switch (kind) {
    case kVaeInputStream:
      return "input_stream";
    case kVaeAuxStream:
      return "aux_stream";
    case kVaeOutputStream:
      return "output_stream";
    default:
      return "unknown";
  }
}

const char* CodecName(int32_t codec) {
  switch (codec) {
    case 10000:
      return "pcm16";
    case 10001:
      return "opus";
    case 10002:
      return "g711a";
    case 10003:
      return "g711u";
    case 10004:
      return "aac";
    case 10005:
      return "G7221";
    default:
      return "unknow";
  }
}

}  // namespace vae_engine_internal

namespace vae_engine_internal {

// The encoder settings of an input stream's entry that come from the
// configuration's codec section and the stream's codec flag (option 10007).
VaeEncodeSettings EncodeSettingsOf(const VexoAudioEngineConfigure& configure,
                                   const VexoAudioInputStreamImpl* stream) {
  const VexoAudioEngineConfigure::Codec& codec = configure.codec;
  VaeEncodeSettings settings;
  settings.opus_complexity = codec.opus.complexity;
  settings.opus_enc_internal_sr = codec.enc_internal_sr;
  settings.dtx_intervals = codec.dtx_intervals;
  settings.enc_low_comp_dtx = codec.enc_low_comp_dtx;
  settings.encode_priority = codec.encode_priority;
  settings.enc_loss_rate = codec.enc_loss_rate;
  settings.mdc_feature = codec.tarsi.mdc_feature;
  settings.fec_offset = codec.tarsi.fec_offset;
  settings.opus_io_mode = codec.tarsi.opus_io_mode;
  settings.tarsi_enable = codec.tarsi.enc_enable;
  if (stream) {
    const std::optional<VaeValue> flag = stream->value(10007);
    settings.codec_flag = flag && flag->AsBool();
    const std::optional<VaeValue> fec = stream->value(10008);
    settings.use_fec = fec && fec->AsBool();
    // The send path writes the loss the far end reports into option 10009.
    // Opus codes no in-band FEC while its expected loss is 0, so a
    // configuration without a loss rate would leave the negotiated FEC
    // without effect; the higher of the two is expected.
    const std::optional<VaeValue> loss = stream->value(10009);
    if (loss)
      settings.enc_loss_rate =
          std::max(settings.enc_loss_rate, std::clamp(loss->AsInt32(), 0, 100));
  }
  return settings;
}

}  // namespace vae_engine_internal

void VexoAudioEngineImp::on_stream_update_state(int32_t stream_id,
                                                const std::string& name,
                                                int32_t kind,
                                                const VaeAudioFormat& format,
                                                bool start) {
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    RTC_LOG(LS_INFO) << prefix("on_stream_update_state")
                     << "stream_id: " << stream_id << ", name: " << name
                     << ", type: " << vae_engine_internal::KindName(kind)
                     << ", format: "
                     << VaeOrderedJson()
                            .add("sr", format.sample_rate)
                            .add("chn", format.channel_num)
                            .add("codec", vae_engine_internal::CodecName(
                                              format.codec_type))
                            .add("bitrate_bps", format.bitrate_bps)
                            .text()
                     << ", start: " << start;
    if (kind == kVaeInputStream) {
      auto found = std::find_if(
          input_streams_.begin(), input_streams_.end(),
          [stream_id](const std::unique_ptr<VexoAudioInputStreamImpl>& s) {
            return s->get_id() == stream_id;
          });
      if (found == input_streams_.end())
        return;
      VexoAudioInputStreamImpl* stream = found->get();
      if (start) {
        pipeline_manager_->set_encode_format(
            stream_id, format,
            vae_engine_internal::EncodeSettingsOf(*configure_, stream));
        pipeline_manager_->set_input_stream_state(kReady, stream_id);
        pipeline_manager_->set_input_stream_state(kPlaying, stream_id);
        stream->set_state(nbr::kReady);
        stream->set_state(nbr::kPlaying);
      } else {
        pipeline_manager_->set_input_stream_state(kPaused, stream_id);
        stream->set_state(nbr::kPaused);
      }
      update_input_stream_options(stream);
    } else if (kind == kVaeOutputStream) {
      auto found = std::find_if(
          output_streams_.begin(), output_streams_.end(),
          [stream_id](const std::unique_ptr<VexoAudioOutputStreamImpl>& s) {
            return s->get_id() == stream_id;
          });
      if (found == output_streams_.end())
        return;
      context_->codec.cng_type = configure_->codec.cng_type;
      context_->codec.dec_fs = configure_->codec.opus.dec_fs;
      context_->codec.tarsi_dec_enable = configure_->codec.tarsi.dec_enable;
      context_->codec.report_stall =
          configure_->enable_report_stall_after_seconds;
      if (start) {
        pipeline_manager_->set_output_stream_state(kReady, stream_id);
        pipeline_manager_->set_output_stream_state(kPlaying, stream_id);
        found->get()->set_state(nbr::kReady);
        found->get()->set_state(nbr::kPlaying);
      } else {
        pipeline_manager_->set_output_stream_state(kNull, stream_id);
        found->get()->set_state(nbr::kNull);
      }
      update_output_stream_volume(found->get());
    } else if (kind != kVaeAuxStream) {
      return;
    }
    audio_device_process_strategy("stream_update_state");
    context_->refresh_for_stream_update(*configure_);
  });
}

void VexoAudioEngineImp::on_stream_update_gain(int32_t stream_id,
                                               int32_t kind,
                                               int32_t volume,
                                               int32_t fade_interval) {
  if (kind == kVaeInputStream) {
    auto stream = std::find_if(
        input_streams_.begin(), input_streams_.end(),
        [stream_id](const std::unique_ptr<VexoAudioInputStreamImpl>& s) {
          return s->get_id() == stream_id;
        });
    if (stream == input_streams_.end() || !pipeline_manager_)
      return;
    pipeline_manager_->set_input_stream_gain(stream_id, volume / 100.0,
                                             (*stream)->muted());
    RTC_LOG(LS_INFO) << prefix("on_stream_update_gain")
                     << "stream_id: " << stream_id << ", type: " << kind
                     << ", volume: " << volume
                     << ", fade_interval: " << fade_interval;
    return;
  }
  if (kind != kVaeOutputStream)
    return;
  auto found = context_->output_stream_entries.find(stream_id);
  if (found == context_->output_stream_entries.end())
    return;
  found->second.gain = volume / 100.0;
  found->second.fade_interval = fade_interval;
  if (pipeline_manager_)
    pipeline_manager_->set_output_stream_gain(stream_id, volume / 100.0,
                                              found->second.mute);
  RTC_LOG(LS_INFO) << prefix("on_stream_update_gain")
                   << "stream_id: " << stream_id << ", type: " << kind
                   << ", volume: " << volume
                   << ", fade_interval: " << fade_interval;
}

void VexoAudioEngineImp::update_output_stream_volume(
    VexoAudioOutputStreamImpl* stream) {
  if (!stream)
    return;
  auto found = context_->output_stream_entries.find(stream->get_id());
  if (found == context_->output_stream_entries.end())
    return;
  found->second.gain = stream->gain() / 100.0;
  found->second.mute = stream->muted();
  if (pipeline_manager_)
    pipeline_manager_->set_output_stream_gain(
        stream->get_id(), found->second.gain, found->second.mute);
}

void VexoAudioEngineImp::update_input_stream_options(
    VexoAudioInputStreamImpl* stream) {
  if (!stream || !pipeline_manager_)
    return;
  auto flag = [stream](int32_t key) {
    const std::optional<VaeValue> value = stream->value(key);
    return value && value->AsBool();
  };
  const int32_t id = stream->get_id();
  pipeline_manager_->enable_input_stream_smartmix(id, flag(10005));
  pipeline_manager_->enable_input_stream_loudnorm(id, flag(10006));
  const int32_t mask = (flag(10003) ? 1 : 0) + (flag(10002) ? 2 : 0) +
                       (flag(10001) ? 4 : 0) + (flag(10004) ? 8 : 0);
  pipeline_manager_->set_input_stream_mix_flags(id, mask);
  pipeline_manager_->set_input_stream_gain(id, stream->gain() / 100.0,
                                           stream->muted());
  // Option 10016: the publish event-session id the stream's encoded frames
  // carry as their route tag.
  const std::optional<VaeValue> tag = stream->value(10016);
  pipeline_manager_->set_input_stream_route_tag(
      id, tag ? static_cast<uint16_t>(tag->AsUint32()) : 0);
  // The codec flag (option 10007) and the configuration's loss rate reach
  // the running encoder now, not only at the next format update; an
  // unchanged encoder configuration is not written again.
  if (stream->started() && stream->format_set())
    pipeline_manager_->set_encode_format(
        id, stream->format(),
        vae_engine_internal::EncodeSettingsOf(*configure_, stream));
}

void VexoAudioEngineImp::update_input_stream_context(
    int32_t stream_id,
    const VaeAudioFormat& format,
    const VexoAudioInputStreamImpl* stream) {
  if (!pipeline_manager_ || context_->input_stream_ids.count(stream_id) == 0)
    return;
  const VaeEncodeSettings settings =
      vae_engine_internal::EncodeSettingsOf(*configure_, stream);
  if (update_context_log_count_++ % 500 == 0) {
    RTC_LOG(LS_INFO)
        << "VexoAudioEngineImp::update_input_stream_context, "
           "enc_codec_type = "
        << format.codec_type << " enc_channel_num = " << format.channel_num
        << " alloc_bitrate = " << format.alloc_bitrate_bps
        << " enc_bitrate = " << format.bitrate_bps
        << " enc_application = " << (format.channel_num != 1 ? 1 : 0)
        << " enc_sample_rate = " << format.sample_rate
        << " enc_sdp_clock_rate = " << format.sample_rate
        << " enc_frame_size_ms = " << configure_->codec.opus.packet_size
        << " enc_loss_rate = " << settings.enc_loss_rate
        << " opus_complexity = " << settings.opus_complexity
        << " opus_enc_internal_sr = " << settings.opus_enc_internal_sr;
  }
  pipeline_manager_->set_encode_format(stream_id, format, settings);
}

void VexoAudioEngineImp::update_input_stream_sync_mark(int32_t stream_id,
                                                       bool mark) {
  std::lock_guard<std::mutex> lock(entry_mutex_);
  auto found = context_->pipelines.find(stream_id);
  if (found != context_->pipelines.end())
    found->second.sync_info_mark = mark;
}

void VexoAudioEngineImp::reset_first_event(int32_t stream_id) {
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [this, stream_id] {
    if (pipeline_manager_)
      pipeline_manager_->reset_encode_first_events(stream_id);
  });
}

void VexoAudioEngineImp::update_audio_device_strategy(
    const std::string& reason) {
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE,
              [this, reason] { audio_device_process_strategy(reason); });
}

std::vector<VaeCodecCapabilityEntry>
VexoAudioEngineImp::supported_input_formats() const {
  return pipeline_manager_
             ? pipeline_manager_->codec_capabilities(kVaeEncoderTable)
             : std::vector<VaeCodecCapabilityEntry>();
}

std::vector<VaeCodecCapabilityEntry>
VexoAudioEngineImp::supported_output_formats() const {
  return pipeline_manager_
             ? pipeline_manager_->codec_capabilities(kVaeDecoderTable)
             : std::vector<VaeCodecCapabilityEntry>();
}

void VexoAudioEngineImp::update_stream_spatial_position(
    int32_t stream_id,
    int32_t kind,
    const float position[4]) {
  if (kind != kVaeOutputStream || !position)
    return;
  auto found = context_->output_stream_entries.find(stream_id);
  if (found == context_->output_stream_entries.end())
    return;
  for (int i = 0; i < 4; ++i)
    found->second.spatial_position[i] = position[i];
}

void VexoAudioEngineImp::set_effect_type(int32_t value) {
  context_->audio_input_pipeline_context.effect_type = value;
}

void VexoAudioEngineImp::enable_ear_monitor(bool enable) {
  report_api("enable_ear_monitor", {{"enable", enable ? "true" : "false"}}, 0,
             0, "");
  if (!worker_thread_)
    return;
  worker_thread_->post_task(RTC_FROM_HERE, [this, enable] {
    if (destroying_)
      return;
    RTC_LOG(LS_INFO) << prefix("enable_ear_monitor")
                     << "enable_ear_monitor:" << enable;
    ear_monitor_ = enable;
    audio_device_process_strategy(enable ? "enable_ear_monitor"
                                         : "disable_ear_monitor");
    if (pipeline_manager_)
      pipeline_manager_->set_ear_monitor_enabled(enable);
  });
}

int32_t VexoAudioEngineImp::adjust_headset_monitor_volume(uint32_t volume) {
  report_api("adjust_headset_monitor_volume",
             {{"volume", std::to_string(volume)}}, 0, 0, "");
  if (volume > 400) {
    report_api("adjust_headset_monitor_volume",
               {{"volume", std::to_string(volume)}}, -2, 0, "invalid volume");
    return -2;
  }
  if (!worker_thread_ || !worker_thread_->accepts_tasks())
    return -1;
  worker_thread_->post_task(RTC_FROM_HERE, [this, volume] {
    if (!destroying_)
      context_->audio_output_pipeline_context.headset_monitor_gain =
          static_cast<int32_t>(volume);
  });
  return 0;
}

namespace vae_engine_internal {

std::string ModePair(const VaeAudioModeStrategy::Pair& pair) {
  auto name = [](int32_t value) { return value != 0 ? "voice" : "media"; };
  return std::string("[") + name(pair.mic_on) + "," + name(pair.mic_off) + "]";
}

}  // namespace vae_engine_internal

int32_t VexoAudioEngineImp::set_audio_route(int32_t route) {
  const VaeAudioModeStrategy& strategy = configure_->server_audio_mode_present
                                             ? configure_->server_strategy
                                             : configure_->default_strategy;
  const std::string text =
      ", built_in: " + vae_engine_internal::ModePair(strategy.build_in) +
      ", wired: " + vae_engine_internal::ModePair(strategy.wired_headset) +
      ", bt: " + vae_engine_internal::ModePair(strategy.bt_headset);
  RTC_LOG(LS_INFO) << prefix("set_audio_route") << "routing: " << route
                   << ", audio_mode_strategy: " << text;
  if (strategy == VaeAudioModeStrategy(1)) {
    return device_manager_
               ? device_manager_->set_audio_route(route)
               : NotAvailable<int32_t>("audio engine", "set_audio_route");
  }
  report_api(
      "set_audio_route",
      {{"routing", std::to_string(route)}, {"audio_mode_strategy", text}}, -300,
      0, "invalid scenario");
  return -300;
}

void VexoAudioEngineImp::set_spatializer_enable(bool enable) {
  report_api("set_spatializer_enable", {{"enable", enable ? "true" : "false"}},
             0, 0, "");
  context_->codec.spatial_audio_enable = enable;
  audio_device_process_strategy(enable ? "enable_spatializer"
                                       : "disable_spatializer");
}

void VexoAudioEngineImp::set_loudnorm_enable(bool enable) {
  RTC_LOG(LS_INFO) << prefix("set_loudnorm_enable") << "api set loudnorm "
                   << enable;
  if (configure_->loudnorm.enable_configured) {
    loudnorm_set_by_configuration_ = true;
    loudnorm_.enable_configured = true;
    RTC_LOG(LS_INFO) << prefix("set_loudnorm_enable") << "json set loudnorm "
                     << configure_->loudnorm.enable;
    return;
  }
  loudnorm_.enable = enable;
  configure_->loudnorm = loudnorm_;
  std::lock_guard<std::mutex> lock(context_->settings_mutex);
  VaeAudioInputPipelineContext& in = context_->audio_input_pipeline_context;
  in.loudnorm_enable = enable;
  in.loudnorm_enable_aux = enable;
  context_->audio_output_pipeline_context.loudnorm_enable = enable;
}

void VexoAudioEngineImp::set_playback_ducking_enable(bool enable) {
  RTC_LOG(LS_INFO) << prefix("set_playback_ducking_enable")
                   << "api set ducking " << enable;
  const VaeOptional<bool>& configured = configure_->ducking.enable_configured;
  if (configured.is(true)) {
    RTC_LOG(LS_INFO) << prefix("set_playback_ducking_enable")
                     << "json set ducking " << configure_->ducking.enable.value;
    return;
  }
  ducking_.enable = vae_set(enable);
  configure_->ducking = ducking_;
  std::lock_guard<std::mutex> lock(context_->settings_mutex);
  context_->audio_output_pipeline_context.ducking.enable = vae_set(enable);
}

}  // namespace vexo
