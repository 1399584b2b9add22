// The audio manager's vendor id (cached per application, reapplied at every
// start) and the telemetry of the audio engine's API calls, engine
// information and device events.
#include <json/json.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/json.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/api_call_report.h"

namespace vexo {
namespace rtc_audio_manager_vendor {

constexpr int32_t kBusCaptureSessionNotice = 0x10023;
constexpr char kVendorKeySuffix[] = "audio_render_id";

std::string VendorCacheKey(const EngineContextRef& engine) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  return (properties ? properties->GetAppId() : std::string()) +
         kVendorKeySuffix;
}

// The warning of an audio route error of an API call; 0 for other errors.
int32_t RouteWarningOfError(int32_t error) {
  switch (error) {
    case -300:
      return 20;  // SetAudioRouteInvalidScenario
    case -301:
      return 21;  // SetAudioRouteNotExists
    case -302:
      return 22;  // SetAudioRouteFailedByPriority
    case -303:
      return 24;  // SetAudioRouteDeviceNotStart
    case -22:
      return 23;  // SetAudioRouteNotVoipMode
    default:
      return 0;
  }
}

int32_t StageCode(int32_t stage) {
  if (stage == 1 || stage == 3)
    return 2;
  if (stage == 2)
    return 3;
  if ((stage >= 4 && stage <= 17) || stage == 34)
    return stage;
  if (stage >= 19 && stage <= 28)
    return stage - 1;
  if (stage == 29)
    return 37;
  if (stage >= 30 && stage <= 33)
    return stage - 1;
  if (stage == 100)
    return 35;
  if (stage == 200)
    return 36;
  return 0;
}

int32_t StartErrorCode(int32_t error) {
  if (error == 0)
    return 1;
  if (error == -100 || error == -4)
    return 5;
  if (error == -20 || error == -12)
    return 13;
  if (error == -21)
    return 22;
  if (error <= -1 && error >= -25 && error != -20)
    return -error + 1;
  return 0;
}

// The start kind of a stage and error; 0 for no report.
int32_t StartKind(int32_t stage, int32_t error) {
  switch (stage) {
    case 3:
      return (error == -10 || error == -3 || error == 0) ? 0 : 2;
    case 4:
      return (error == -10 || error == -3) ? 0 : 2;
    case 5:
      return 5;
    case 7:
      return error == -11 ? 3 : 0;
    case 16:
      return 1;
    case 17:
      return 4;
    case 100:
      if (error == -23 || error == -10 || error == -3)
        return 0;
      return (error == 0 || error == -100) ? 3 : 6;
    default:
      return 0;
  }
}

}  // namespace rtc_audio_manager_vendor

int32_t RtcAudioManager::GetCachedVendorID() {
  const std::string text = persistentcache_get_value(
      rtc_audio_manager_vendor::VendorCacheKey(engine_));
  // A text that does not start with a number reads as 0.
  const int32_t id =
      text.empty()
          ? 0
          : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "Get cached vendor id: " << id;
  return id;
}

void RtcAudioManager::SetCachedVendorID(int32_t id) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "Update cached vendor id: " << id;
  persistentcache_set_value(rtc_audio_manager_vendor::VendorCacheKey(engine_),
                            std::to_string(id), 0, -1);
}

void RtcAudioManager::OnVendorIDUpdated(int32_t id, bool force) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "VendorID update to: " << id;
  if (!force && id == vendor_id_.load()) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
        << "VendorID same as last one, no need to update";
    return;
  }
  vendor_id_ = id;
  SetCachedVendorID(id);
  IVexoAudioEngineDevice* device = DeviceControl();
  if (id != 1 && id != 2) {
    if (audio_engine_)
      audio_engine_->set_value(kEngineOptMeetingsRoomsFlag,
                               VaeValue(int32_t{0}));
    if (device)
      device->add_enable_audio_route_reference();
    ++route_reference_count_;
    return;
  }
  if (route_reference_count_.load() > 0) {
    if (device)
      device->remove_enable_audio_route_reference();
    --route_reference_count_;
  }
  if (audio_engine_)
    audio_engine_->set_value(kEngineOptMeetingsRoomsFlag, VaeValue(id));
  if (id == 2 && audio_engine_) {
    std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
    const std::string whitelist =
        properties ? properties->GetEngineWhitelistConfig() : std::string();
    audio_engine_->set_server_configure(whitelist.c_str());
  }
}

void RtcAudioManager::on_api_call_entry(const char* api, const char* params) {
  ReportVaeApiCall(engine_, api ? api : "", params ? params : "", "", "", 0, 0);
}

void RtcAudioManager::on_engine_info(const char* text) {
  ReportVaeApiCall(engine_, "[va_engine] engine_info", text ? text : "", "", "",
                   0, 0);
}

void RtcAudioManager::on_api_call_error(const char* api,
                                        int32_t error,
                                        const char* text) {
  const std::string body = text ? text : "";
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(body);
  if (!Json::parseFromStream(builder, in, &root, &errors)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Media")
        << "Not parse json from on_api_call_error message";
    return;
  }
  int elapse = 0;
  if (!rtc::GetIntFromJsonObject(root, "elapse", &elapse)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media") << "Not found enable object";
    elapse = 0;
  }
  ReportVaeApiCall(engine_, api ? api : "", body, "", "", error, elapse);
  const int32_t warning = rtc_audio_manager_vendor::RouteWarningOfError(error);
  if (warning != 0)
    SendMediaDeviceWarning("", 0, warning);
}

void RtcAudioManager::ReportDeviceEventTelemetry(
    const VexoAudioDeviceEventInfo& info) {
  namespace vendor = rtc_audio_manager_vendor;
  const int32_t flow = info.device_type;
  const int32_t stage = info.device_stage;
  AudioDeviceEventReport event;
  event.device_type = flow == 0 ? 2 : flow == 1 ? 1 : flow == 2 ? 4 : 0;
  event.device_stage = stage;
  event.rtc_error = info.rtc_error;
  event.system_error_code = info.system_error_code;
  event.system_api = info.system_api;
  event.call_parameters = info.call_parameters;
  event.verbose = info.verbose;
  event.location = info.location;
  event.device_id = info.device_id;
  event.device_name = info.device_name;
  event.elapse = info.elapse;
  const int32_t scenario = audio_scenario_.load();
  event.scenario = (scenario >= 0 && scenario <= 4) ? scenario + 1 : 0;
  event.event_session_id = info.event_session_id;
  event.device_vid = info.device_vid;
  event.device_pid = info.device_pid;
  event.mode = info.media_mode == "media"           ? 1
               : info.media_mode == "communication" ? 2
                                                    : 0;
  event.stage_code = vendor::StageCode(stage);
  ReportRtcDeviceError(engine_, event);
  if (stage == 200)
    return;
  const int32_t kind = vendor::StartKind(stage, info.rtc_error);
  if (kind == 0)
    return;
  if (stage == 16 && flow == 1) {
    BusMessage notice(vendor::kBusCaptureSessionNotice, VEXO_FROM_HERE);
    notice.AddParam("media_type", MakeMediaTypeMessageValue(0));
    notice.AddParam("capture_session_id", MakeTextParam(info.event_session_id));
    notice.Post(engine_);
  }
  AudioDeviceStartReport start;
  start.flow = flow == 0 ? 2 : flow == 1 ? 1 : flow == 2 ? 3 : 0;
  start.kind = kind;
  start.event_session_id = info.event_session_id;
  start.elapse = info.elapse;
  start.system_error_code = info.system_error_code;
  start.location = info.location;
  start.device_name = info.device_name;
  start.device_id = info.device_id;
  start.device_vid = info.device_vid;
  start.device_pid = info.device_pid;
  start.error_code = vendor::StartErrorCode(info.rtc_error);
  ReportRtcAudioDeviceEvent(engine_, start);
  if (kind == 2 && info.rtc_error != 0) {
    start.kind = 3;
    ReportRtcAudioDeviceEvent(engine_, start);
  }
}

}  // namespace vexo
