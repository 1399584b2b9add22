#include "engine/kit/kit_operation.h"

#include <cinttypes>
#include <cstdio>

#include "base/engine/vexo_rtc_engine_properties.h"
#include "stats/traces/api_call_report.h"

namespace vexo {

std::string KitPointerText(const void* pointer) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(pointer));
  return text;
}

const char* StreamIndexToString(int index) {
  return index == 0 ? "Main" : "Screen";
}

const char* AudioRouteToString(int route) {
  switch (route) {
    case 1:
      return "Headset";
    case 2:
      return "Earpiece";
    case 3:
      return "Speakerphone";
    case 4:
      return "Bluetooth";
    case 5:
      return "USB";
    default:
      return "unknonw audio route";
  }
}

const char* AudioPlaybackDeviceToString(int device) {
  if (device >= 1 && device <= 5)
    return AudioRouteToString(device);
  return "unknonw audio playback device";
}

const char* AudioSourceTypeToString(int type) {
  return type == 0 ? "External" : "Internal";
}

std::string AudioFormatToString(int sample_rate, int channels) {
  return "{ audio_sample_rate: " + std::to_string(sample_rate) +
         ", audio_channel: " + std::to_string(channels) + " }";
}

std::string KitRoomKey(const EngineContextRef& engine) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  return properties ? properties->GetRoomKey() : std::string();
}

void RecordKitApiCall(const EngineContextRef& engine,
                      const std::string& api_name,
                      int32_t status,
                      const std::string& params,
                      bool with_room_key) {
  ReportRtcSdkApiCall(engine, with_room_key ? KitRoomKey(engine) : "", api_name,
                      status, params);
}

}  // namespace vexo
