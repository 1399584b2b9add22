// The codec records of a media description: what the rtpmap, fmtp and
// rtcp-fb lines of one payload type say, the RTCP feedback they carry, the
// negotiation match, the video codec kind by name and the log text forms.
#ifndef MEDIA_ENGINE_SESSION_CODEC_H_
#define MEDIA_ENGINE_SESSION_CODEC_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media_engine/session/rtp_parameters.h"

namespace vexo {

constexpr int kMaxStaticPayloadId = 95;

// One RTCP feedback of a codec: an id ("nack") and an optional parameter
// ("pli"). Equal when both texts are equal ignoring ASCII case.
class CodecFeedbackParam {
 public:
  CodecFeedbackParam() = default;
  CodecFeedbackParam(const std::string& id, const std::string& param)
      : id_(id), param_(param) {}
  explicit CodecFeedbackParam(const std::string& id) : id_(id) {}

  const std::string& id() const { return id_; }
  const std::string& param() const { return param_; }
  bool operator==(const CodecFeedbackParam& other) const;

 private:
  std::string id_;
  std::string param_;
};

// An ordered list without empty ids and without two equal entries.
class CodecFeedbackParams {
 public:
  bool operator==(const CodecFeedbackParams& other) const;
  bool Has(const CodecFeedbackParam& param) const;
  void Add(const CodecFeedbackParam& param);
  // Keeps, in order, the entries the other list also has.
  void Intersect(const CodecFeedbackParams& from);
  void Clear() { params_.clear(); }
  // Room for `n` entries, so that a list read line by line grows at most
  // once; the entries and their order do not change.
  void Reserve(size_t n) { params_.reserve(n); }
  const std::vector<CodecFeedbackParam>& params() const { return params_; }

 private:
  std::vector<CodecFeedbackParam> params_;
};

struct Codec {
  Codec();
  Codec(int id, const std::string& name, int clockrate);
  Codec(const Codec&);
  Codec(Codec&&) noexcept;
  Codec& operator=(const Codec&);
  Codec& operator=(Codec&&) noexcept;
  virtual ~Codec();

  bool GetParam(const std::string& name, std::string* out) const;
  // Only a whole decimal value that fits 32 bits.
  bool GetParam(const std::string& name, int* out) const;
  void SetParam(const std::string& name, const std::string& value);
  void SetParam(const std::string& name, int value);
  bool RemoveParam(const std::string& name);

  bool HasFeedbackParam(const CodecFeedbackParam& param) const;
  void AddFeedbackParam(const CodecFeedbackParam& param);
  // The same with the id and parameter texts ("nack", "pli").
  bool HasFeedbackParam(const std::string& id,
                        const std::string& param = "") const {
    return HasFeedbackParam(CodecFeedbackParam(id, param));
  }
  void AddFeedbackParam(const std::string& id, const std::string& param = "") {
    AddFeedbackParam(CodecFeedbackParam(id, param));
  }
  void IntersectFeedbackParams(const Codec& other);

  // Static payload types match by id, dynamic ones by name (any case).
  bool MatchesCodec(const Codec& codec) const;

  virtual RtpCodecParameters ToRtpCodecParameters() const;

  bool operator==(const Codec& c) const;
  bool operator!=(const Codec& c) const { return !(*this == c); }

  int id = 0;
  std::string name;
  int clockrate = 0;
  std::map<std::string, std::string> params;
  CodecFeedbackParams feedback_params;
};

struct AudioCodec : public Codec {
  AudioCodec();
  AudioCodec(int id,
             const std::string& name,
             int clockrate,
             int bitrate,
             size_t channels);
  AudioCodec(int id, const std::string& name, int clockrate, size_t channels);
  AudioCodec(const AudioCodec&);
  AudioCodec(AudioCodec&&) noexcept;
  AudioCodec& operator=(const AudioCodec&);
  AudioCodec& operator=(AudioCodec&&) noexcept;
  ~AudioCodec() override;

  // The codec being looked for is the argument; the rules are not symmetric.
  bool MatchesCodec(const AudioCodec& codec) const;
  static AudioCodec MakeRtxCodec(int rtx_payload_type,
                                 int associated_payload_type,
                                 int clockrate,
                                 size_t channels);
  // "AudioCodec[id:name:clockrate:bitrate:channels]".
  std::string ToString() const;
  RtpCodecParameters ToRtpCodecParameters() const override;

  bool operator==(const AudioCodec& c) const;
  bool operator!=(const AudioCodec& c) const { return !(*this == c); }

  int bitrate = 0;
  size_t channels = 0;
};

// A video format as the media engine lists it: a name and parameters.
struct VideoFormat {
  std::string name;
  std::map<std::string, std::string> parameters;
};

struct VideoCodec : public Codec {
  enum CodecKind { Media = 0, Red = 1, Kvfec = 2, Flexfec = 3, Rtx = 4 };

  VideoCodec();
  VideoCodec(int id, const std::string& name);
  explicit VideoCodec(const std::string& name);
  explicit VideoCodec(const VideoFormat& format);
  VideoCodec(const VideoCodec&);
  VideoCodec(VideoCodec&&) noexcept;
  VideoCodec& operator=(const VideoCodec&);
  VideoCodec& operator=(VideoCodec&&) noexcept;
  ~VideoCodec() override;

  bool MatchesCodec(const VideoCodec& codec) const;
  static VideoCodec MakeRtxCodec(int rtx_payload_type,
                                 int associated_payload_type);
  CodecKind GetCodecKind() const;
  // False (logged) for a payload type outside 0..127 or max < min bitrate.
  bool CheckFormat() const;
  // "VideoCodec[id:name]".
  std::string ToString() const;
  RtpCodecParameters ToRtpCodecParameters() const override;

  bool operator==(const VideoCodec& c) const { return Codec::operator==(c); }
  bool operator!=(const VideoCodec& c) const { return !(*this == c); }

 private:
  void SetDefaultParameters();
};

struct DataCodec : public Codec {
  DataCodec();
  DataCodec(int id, const std::string& name);
  DataCodec(const DataCodec&);
  DataCodec(DataCodec&&) noexcept;
  DataCodec& operator=(const DataCodec&);
  DataCodec& operator=(DataCodec&&) noexcept;
  ~DataCodec() override;

  // "DataCodec[id:name]".
  std::string ToString() const;

  bool operator==(const DataCodec& c) const { return Codec::operator==(c); }
  bool operator!=(const DataCodec& c) const { return !(*this == c); }
};

// Feedback predicates: the id with an empty parameter is in the list.
bool CodecHasNack(const Codec& codec);
bool CodecHasRemb(const Codec& codec);
bool CodecHasRrtr(const Codec& codec);
bool CodecHasSysFeedback(const Codec& codec);
bool CodecHasFrameAck(const Codec& codec);
bool CodecHasTransportCc(const Codec& codec);

bool IsSameCodecFormat(const std::string& name1,
                       const std::map<std::string, std::string>& params1,
                       const std::string& name2,
                       const std::map<std::string, std::string>& params2);
const VideoCodec* FindSameVideoCodec(const std::vector<VideoCodec>& codecs,
                                     const VideoCodec& codec);

// "VexoVC1" 30, "H264" 20, "VP8" 10, others 0.
int VideoCodecPriority(const std::string& name);
// Removes the codecs (and their RTX companions) better than the named one.
void DropCodecsAbovePriority(const std::string& name,
                             std::vector<VideoCodec>* codecs);

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_CODEC_H_
