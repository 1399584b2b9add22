#include "media_engine/nbr_media_engine.h"

#include <string.h>

#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_builtin_node_factories.h"
#include "media_engine/nbr_engine_event_hub.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_node_interfaces.h"

namespace nbr {

namespace {

int32_t ReadEntryInt(const uint8_t* entry, size_t index) {
  int32_t value = 0;
  memcpy(&value, entry + index * 4, sizeof(value));
  return value;
}

}  // namespace

std::vector<NBRAudioCodecCapability> NBRReadAudioCodecCapabilities(
    VaeEngine* audio_engine,
    bool keep_mp4a_latm) {
  std::vector<NBRAudioCodecCapability> list;
  if (!audio_engine)
    return list;
  const size_t size =
      audio_engine->get_parameter_size(kVaeParameterSupportedFormats);
  if (size < kVaeSupportedFormatEntrySize)
    return list;
  const size_t count = size / kVaeSupportedFormatEntrySize;
  std::vector<uint8_t> entries(count * kVaeSupportedFormatEntrySize, 0);
  // Preset: 0, 0, 0, 0, 20 ms, transport 5, object type -1, codec 0, no DTX.
  for (size_t i = 0; i < count; ++i) {
    uint8_t* entry = entries.data() + i * kVaeSupportedFormatEntrySize;
    const int32_t preset[8] = {0, 0, 0, 0, 20, 5, -1, 0};
    memcpy(entry, preset, sizeof(preset));
  }
  if (audio_engine->get_parameter(kVaeParameterSupportedFormats, entries.data(),
                                  entries.size()) != 0) {
    return list;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries.data() + i * kVaeSupportedFormatEntrySize;
    NBRAudioCodecCapability capability;
    const int32_t codec = ReadEntryInt(entry, 7);
    capability.codec_type = codec >= 10000 && codec <= 10005 ? codec : 10006;
    if (capability.codec_type == 10004 && !keep_mp4a_latm)
      continue;
    capability.sample_rate = ReadEntryInt(entry, 0);
    capability.channels = ReadEntryInt(entry, 1);
    capability.alloc_bitrate = ReadEntryInt(entry, 2);
    capability.aac_aot = ReadEntryInt(entry, 6);
    const int32_t transport = ReadEntryInt(entry, 5);
    capability.aac_trans_type =
        transport >= 0 && transport <= 4 ? transport : 5;
    list.push_back(std::move(capability));
  }
  return list;
}

NBRMediaEngine::NBRMediaEngine(rtc::Thread* event_thread,
                               rtc::Thread* network_thread,
                               rtc::Thread* worker_thread,
                               const NBRMediaEngineOptions& options)
    : options_(options),
      global_context_(std::make_unique<NBRGlobalContext>(0)),
      event_hub_(std::make_unique<NBREngineEventHub>(event_thread)),
      network_thread_(network_thread),
      worker_thread_(worker_thread) {
  global_context_->predefined_codecs = options_.predefined_codecs;
  RegisterBuiltinNodeFactories(&node_factory_registry_);
}

NBRMediaEngine::~NBRMediaEngine() {
  event_hub_.reset();
}

void NBRMediaEngine::Init() {
  audio_codecs_ = build_audio_codec_list();
  video_codecs_ = build_video_codec_list();
  start_extra_task();
}

std::vector<NBRAudioCodecCapability> NBRMediaEngine::build_audio_codec_list() {
  return NBRReadAudioCodecCapabilities(options_.audio_engine, false);
}

std::vector<uint32_t> NBRMediaEngine::build_video_codec_list() {
  auto* factory = dynamic_cast<NBRCodecListNodeFactory*>(
      node_factory_registry_.find("video_encode"));
  return factory ? factory->supported_codecs() : std::vector<uint32_t>();
}

void NBRMediaEngine::start_extra_task() {
  update_report_task();
  update_performance_task();
  performance_monitor_task();
  print_topology_task();
}

void NBRMediaEngine::RunTask(const char* name) {
  ran_tasks_.push_back(name);
  // The pipeline manager and the performance parts these tasks drive are not
  // part of this form of the engine.
  vexo::NotAvailableVoid("media engine", name);
}

void NBRMediaEngine::update_report_task() {
  RunTask("update_report_task");
}

void NBRMediaEngine::performance_monitor_task() {
  RunTask("performance_monitor_task");
}

void NBRMediaEngine::update_performance_task() {
  RunTask("update_performance_task");
}

void NBRMediaEngine::print_topology_task() {
  RunTask("print_topology_task");
}

}  // namespace nbr
