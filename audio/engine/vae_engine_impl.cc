#include "audio/engine/vae_engine_impl.h"

#include <stdio.h>

#include <algorithm>
#include <utility>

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
      if (factory)
        device_manager_ =
            factory(has_real_device_, context_.get(), configure_.get());
      if (device_manager_)
        device_manager_->initialize();
      else
        ReportNotAvailable("audio engine", "device manager");
    }
    if (!pipeline_manager_)
      pipeline_manager_.reset(new VexoAudioPipelineManager());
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
  if (worker_thread_) {
    invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [this] {
      destroying_ = true;
      pipeline_manager_.reset();
      RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp")
                       << "remove device_manager_, begin";
      device_manager_.reset();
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
  RTC_LOG(LS_INFO) << prefix("~VexoAudioEngineImp") << "leave";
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
    std::lock_guard<std::mutex> lock(handler_mutex_);
    for (IVexoAudioEventHandler* handler : event_handlers_) {
      if (handler)
        call(handler);
    }
  });
}

int32_t VexoAudioEngineImp::add_event_handler(IVexoAudioEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("add_event_handler")
                   << "event_handler = " << Address(handler);
  std::lock_guard<std::mutex> lock(handler_mutex_);
  if (!handler || std::find(event_handlers_.begin(), event_handlers_.end(),
                            handler) != event_handlers_.end())
    return 0;
  event_handlers_.push_back(handler);
  return 0;
}

int32_t VexoAudioEngineImp::remove_event_handler(
    IVexoAudioEventHandler* handler) {
  RTC_LOG(LS_INFO) << prefix("remove_event_handler")
                   << "event_handler = " << Address(handler);
  std::lock_guard<std::mutex> lock(handler_mutex_);
  auto found =
      std::find(event_handlers_.begin(), event_handlers_.end(), handler);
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
    auto stream = std::make_unique<VexoAudioInputStreamImpl>(id, text);
    context_->input_stream_ids.insert(id);
    pipeline_manager_->add_audio_encode_stream(id);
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
    auto stream = std::make_unique<VexoAudioOutputStreamImpl>(id, text);
    context_->output_stream_ids.insert(id);
    pipeline_manager_->add_audio_decode_stream(id);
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
    auto stream =
        std::make_unique<VexoAudioAuxStreamImpl>(generate_stream_id(), text);
    created = stream.get();
    aux_streams_.push_back(std::move(stream));
    init_in_out_pipelines();
    ++ref_count_;
  });
  return created;
}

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
    if (kind == kVaeInputStream) {
      pipeline_manager_->remove_audio_encode_stream(id);
      context_->input_stream_ids.erase(id);
    } else if (kind == kVaeOutputStream) {
      pipeline_manager_->remove_audio_decode_stream(id);
      context_->output_stream_ids.erase(id);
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

}  // namespace vexo
