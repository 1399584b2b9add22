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

std::string AudioFormatToString(int sample_rate, int channels) {
  vexortc::AudioFormat format;
  format.sample_rate = static_cast<vexortc::AudioSampleRate>(sample_rate);
  format.channel = static_cast<vexortc::AudioChannel>(channels);
  return ParamText(format);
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
