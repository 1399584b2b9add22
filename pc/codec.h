/*
 * Negotiable codec records of session descriptions: payload type, name,
 * clock rate, format parameters and RTCP feedback; audio codecs add a
 * bitrate and a channel count. Plain values, copied freely.
 */
#ifndef PC_CODEC_H_
#define PC_CODEC_H_

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

struct FeedbackParam {
  std::string id;
  std::string param;
  bool operator==(const FeedbackParam& o) const {
    return id == o.id && param == o.param;
  }
};

struct Codec {
  Codec() = default;
  Codec(int id, const std::string& name, int clockrate)
      : id(id), name(name), clockrate(clockrate) {}

  // The parameter as a whole decimal integer; false when absent or not one.
  bool GetParam(const std::string& key, int* value) const;
  bool GetParam(const std::string& key, std::string* value) const;
  void SetParam(const std::string& key, const std::string& value) {
    params[key] = value;
  }
  void SetParam(const std::string& key, int value) {
    params[key] = std::to_string(value);
  }
  void AddFeedbackParam(const std::string& id, const std::string& param = "") {
    feedback_params.push_back({id, param});
  }
  bool HasFeedbackParam(const std::string& id,
                        const std::string& param = "") const;
  bool operator==(const Codec& o) const {
    return id == o.id && name == o.name && clockrate == o.clockrate &&
           params == o.params && feedback_params == o.feedback_params;
  }

  int id = 0;
  std::string name;
  int clockrate = 0;
  std::map<std::string, std::string> params;
  std::vector<FeedbackParam> feedback_params;
};

struct AudioCodec : Codec {
  AudioCodec() = default;
  AudioCodec(int id,
             const std::string& name,
             int clockrate,
             int bitrate,
             size_t channels)
      : Codec(id, name, clockrate), bitrate(bitrate), channels(channels) {}
  static AudioCodec MakeRtx(int id, int apt, int clockrate, size_t channels);
  bool operator==(const AudioCodec& o) const {
    return Codec::operator==(o) && bitrate == o.bitrate &&
           channels == o.channels;
  }
  std::string ToString() const;

  int bitrate = 0;
  size_t channels = 0;
};

struct VideoCodec : Codec {
  VideoCodec() = default;
  VideoCodec(int id, const std::string& name) : Codec(id, name, 90000) {}
  static VideoCodec MakeRtx(int id, int apt);
  std::string ToString() const;
};

}  // namespace vexo

#endif  // PC_CODEC_H_
