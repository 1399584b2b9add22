// The video encoder factory: turns a codec configuration word into an
// encoder. The composite routes each request by the word's codec and
// implementation octets to one of its sub-factories (software H.264,
// hardware, software VexoVC1, software vp8; the last two are empty), answers
// which configurations this build can encode, and builds once per process
// the capability table of the encoders that serve them.
//
// A configuration word holds four octets in memory order: codec type (0
// H.264, 1 VexoVC1, 5 VexoVC1Scc, 8 vp8, 9 vp9), implementation (1 software,
// 2 hardware), profile (2 baseline, 5 high, 11 VexoVC1 main) and engine (2
// OpenH264, 3 x264, 5 VideoToolbox, 14 any), read as a little-endian 32-bit
// word: codec in the low octet.
#ifndef VIDEO_ENCODER_NBR_VIDEO_ENCODER_FACTORY_H_
#define VIDEO_ENCODER_NBR_VIDEO_ENCODER_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "video/encoder/nbr_video_encoder.h"

namespace nbr {

namespace encoder_config_word {
inline uint8_t Codec(uint32_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
inline uint8_t Implementation(uint32_t word) {
  return static_cast<uint8_t>((word >> 8) & 0xFF);
}
inline uint8_t Profile(uint32_t word) {
  return static_cast<uint8_t>((word >> 16) & 0xFF);
}
inline uint8_t Engine(uint32_t word) {
  return static_cast<uint8_t>((word >> 24) & 0xFF);
}
inline uint32_t Make(uint8_t codec,
                     uint8_t implementation,
                     uint8_t profile,
                     uint8_t engine) {
  return uint32_t{codec} | (uint32_t{implementation} << 8) |
         (uint32_t{profile} << 16) | (uint32_t{engine} << 24);
}
}  // namespace encoder_config_word

constexpr uint32_t kEncoderH264SwBaselineOpenH264 = 0x02020100;
constexpr uint32_t kEncoderH264SwHighOpenH264 = 0x02050100;
constexpr uint32_t kEncoderH264SwBaselineX264 = 0x03020100;
constexpr uint32_t kEncoderH264HwHighVtb = 0x05050200;
constexpr uint32_t kEncoderH264HwBaselineVtb = 0x05020200;
constexpr uint32_t kEncoderVexoVC1HwMainVtb = 0x050B0201;

// The capability table's hash: the word with its octet order reversed
// (codec octet most significant).
struct EncoderConfigWordHash {
  size_t operator()(uint32_t word) const {
    return static_cast<size_t>(__builtin_bswap32(word));
  }
};

using EncoderCapabilityTable =
    std::unordered_map<uint32_t, VideoEncoderInfo, EncoderConfigWordHash>;

class NBRVideoEncoderFactoryBase {
 public:
  virtual ~NBRVideoEncoderFactoryBase() = default;
  virtual std::vector<uint32_t> supported_formats() = 0;
  // An encoder, only constructed (the caller initialises it), or null.
  virtual std::unique_ptr<NBRVideoEncoder> create_encoder(uint32_t config) = 0;
  // Hooks that no sub-factory here uses: a hardware context, a flag and a
  // 64-bit value.
  virtual void set_hardware_context(std::shared_ptr<void> context) = 0;
  virtual void set_flag(uint8_t flag) = 0;
  virtual void set_value(int64_t value) = 0;
};

// OpenH264 (engine 2) and x264 (engine 3) for H.264 software words.
class NBRSwH264EncoderFactory : public NBRVideoEncoderFactoryBase {
 public:
  std::vector<uint32_t> supported_formats() override;
  std::unique_ptr<NBRVideoEncoder> create_encoder(uint32_t config) override;
  void set_hardware_context(std::shared_ptr<void>) override {}
  void set_flag(uint8_t) override {}
  void set_value(int64_t) override {}
};

// The platform's hardware encoder: not available here, so it lists no
// configuration and creates no encoder.
class NBRVtbEncoderFactory : public NBRVideoEncoderFactoryBase {
 public:
  std::vector<uint32_t> supported_formats() override;
  std::unique_ptr<NBRVideoEncoder> create_encoder(uint32_t config) override;
  void set_hardware_context(std::shared_ptr<void>) override {}
  void set_flag(uint8_t) override {}
  void set_value(int64_t) override {}
};

class NBRVideoEncoderFactory : public NBRVideoEncoderFactoryBase {
 public:
  NBRVideoEncoderFactory();
  ~NBRVideoEncoderFactory() override;

  // The list built by the first call in the process, whatever instance.
  std::vector<uint32_t> supported_formats() override;
  std::unique_ptr<NBRVideoEncoder> create_encoder(uint32_t config) override;
  void set_hardware_context(std::shared_ptr<void> context) override;
  void set_flag(uint8_t flag) override;
  void set_value(int64_t value) override;

 private:
  std::unique_ptr<NBRVideoEncoderFactoryBase> sw_h264_;
  std::unique_ptr<NBRVideoEncoderFactoryBase> hardware_;
  std::unique_ptr<NBRVideoEncoderFactoryBase> sw_vexovc1_;
  std::unique_ptr<NBRVideoEncoderFactoryBase> sw_vp8_;
};

// The process-wide capability table, built on the first call with that
// factory; later calls return it unchanged.
const EncoderCapabilityTable& get_video_encoder_capabilities(
    NBRVideoEncoderFactoryBase* factory);

// Whether an existing capability key serves the configuration.
bool EncoderConfigMatches(uint32_t existing, uint32_t config);

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_ENCODER_FACTORY_H_
