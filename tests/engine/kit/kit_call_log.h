// The call log of the recording kits: each entry is "Operation(arg, arg)"
// with ints in decimal, texts in quotes, pointers as addresses and the
// records the facades pass as their main fields in braces.
#ifndef TESTS_ENGINE_KIT_KIT_CALL_LOG_H_
#define TESTS_ENGINE_KIT_KIT_CALL_LOG_H_

#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/kit/kit_operation.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace test {

inline std::string KitArgText(const char* text) {
  return text ? "\"" + std::string(text) + "\"" : std::string("null");
}
inline std::string KitArgText(const std::string& text) {
  return "\"" + text + "\"";
}
inline std::string KitArgText(bool value) {
  return value ? "true" : "false";
}
inline std::string KitArgText(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
inline std::string KitArgText(const vexortc::AudioFormat& f) {
  return "{" + std::to_string(f.sample_rate) + "," + std::to_string(f.channel) +
         "}";
}
inline std::string KitArgText(const vexortc::RemoteStreamKey& k) {
  return "{" + KitArgText(k.room_id) + "," + KitArgText(k.user_id) + "," +
         std::to_string(k.stream_index) + "}";
}
inline std::string KitArgText(const vexortc::VideoCanvas& c) {
  return "{" + KitPointerText(c.view) + "," + std::to_string(c.render_mode) +
         "," + std::to_string(c.background_color) + "}";
}
inline std::string KitArgText(const vexortc::VideoEncoderConfig& c) {
  return "{" + std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
         std::to_string(c.frame_rate) + "}";
}
inline std::string KitArgText(const vexortc::ScreenVideoEncoderConfig& c) {
  return "{" + std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
         std::to_string(c.frame_rate) + "}";
}
inline std::string KitArgText(const vexortc::VideoCaptureConfig& c) {
  return "{" + std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
         std::to_string(c.frame_rate) + "}";
}
inline std::string KitArgText(const vexortc::Rectangle& r) {
  return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
         std::to_string(r.width) + "," + std::to_string(r.height) + "}";
}
inline std::string KitArgText(const vexortc::AudioPropertiesConfig& c) {
  return "{" + std::to_string(c.interval) + "}";
}
inline std::string KitArgText(const vexortc::RTCASRConfig& c) {
  return "{" + KitArgText(c.uid) + "}";
}
inline std::string KitArgText(const vexortc::StreamSycnInfoConfig& c) {
  return "{" + std::to_string(c.stream_index) + "," +
         std::to_string(c.repeat_count) + "}";
}
inline std::string KitArgText(const vexortc::RecordingConfig& c) {
  return "{" + KitArgText(c.dir_path) + "," + std::to_string(c.file_type) + "}";
}
inline std::string KitArgText(const vexortc::CloudProxyConfiguration& c) {
  return "{" + std::to_string(c.cloud_proxy_count) + "}";
}
inline std::string KitArgText(const vexortc::RTCWatermarkConfig& c) {
  return "{" + KitArgText(c.x) + "," + KitArgText(c.y) + "}";
}
inline std::string KitArgText(const vexortc::ScreenCaptureParameters& c) {
  return "{" + std::to_string(c.content_hint) + "}";
}
inline std::string KitArgText(const vexortc::VideoPreprocessorConfig& c) {
  return "{" + std::to_string(c.required_pixel_format) + "}";
}
template <typename T>
std::string KitArgText(const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    return KitPointerText(value);
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else {
    return "{}";
  }
}

class KitCallLog {
 public:
  template <typename... Args>
  void Add(const char* operation, const Args&... args) {
    std::string entry = std::string(operation) + "(";
    bool first = true;
    ((entry += (first ? "" : ", ") + KitArgText(args), first = false), ...);
    entry += ")";
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(entry);
  }
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// What a recording kit answers: values no kit answers on its own, so a test
// sees that the facade handed the kit's result back unchanged.
template <typename T>
T KitCallResult() {
  if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x7e57));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "recorded";
  } else {
    return static_cast<T>(3);
  }
}

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_KIT_KIT_CALL_LOG_H_
