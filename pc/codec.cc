#include "pc/codec.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vexo {

bool Codec::GetParam(const std::string& key, int* value) const {
  auto it = params.find(key);
  if (it == params.end() || it->second.empty())
    return false;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
    return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool Codec::GetParam(const std::string& key, std::string* value) const {
  auto it = params.find(key);
  if (it == params.end())
    return false;
  *value = it->second;
  return true;
}

bool Codec::HasFeedbackParam(const std::string& id,
                             const std::string& param) const {
  for (const FeedbackParam& feedback : feedback_params) {
    if (feedback.id == id && feedback.param == param)
      return true;
  }
  return false;
}

AudioCodec AudioCodec::MakeRtx(int id,
                               int apt,
                               int clockrate,
                               size_t channels) {
  AudioCodec codec(id, "rtx", clockrate, 0, channels);
  codec.SetParam("apt", apt);
  return codec;
}

std::string AudioCodec::ToString() const {
  return "AudioCodec[" + std::to_string(id) + ":" + name + ":" +
         std::to_string(clockrate) + ":" + std::to_string(bitrate) + ":" +
         std::to_string(channels) + "]";
}

VideoCodec VideoCodec::MakeRtx(int id, int apt) {
  VideoCodec codec(id, "rtx");
  codec.SetParam("apt", apt);
  return codec;
}

std::string VideoCodec::ToString() const {
  return "VideoCodec[" + std::to_string(id) + ":" + name + "]";
}

}  // namespace vexo
