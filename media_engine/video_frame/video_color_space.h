/*
 * VideoColorSpace: a picture's colour properties as ITU-T H.273 code points,
 * with the mapping to and from the five-value colour-space code of raw video
 * frames (0 unspecified, 1 BT.601 limited, 2 BT.601 full, 3 BT.709 limited,
 * 4 BT.709 full). Copies share the HDR metadata block.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_VIDEO_COLOR_SPACE_H_
#define MEDIA_ENGINE_VIDEO_FRAME_VIDEO_COLOR_SPACE_H_

#include <stdint.h>

#include <array>
#include <memory>

namespace nbr {

// Mastering-display and light-level values (48 octets), copied whole.
struct HdrMetadata {
  std::array<uint8_t, 48> octets{};
  bool operator==(const HdrMetadata& o) const { return octets == o.octets; }
};

class VideoColorSpace {
 public:
  enum RangeID : int32_t {
    kInvalid = 0,
    kLimited = 1,
    kFull = 2,
    kDerived = 3
  };
  enum ChromaSiting : int32_t {
    kSitingUnspecified = 0,
    kCollocated = 1,
    kHalf = 2
  };

  VideoColorSpace() = default;
  VideoColorSpace(uint8_t primaries,
                  uint8_t transfer,
                  uint8_t matrix,
                  int32_t range);
  VideoColorSpace(uint8_t primaries,
                  uint8_t transfer,
                  uint8_t matrix,
                  int32_t range,
                  int32_t chroma_siting_horizontal,
                  int32_t chroma_siting_vertical,
                  const HdrMetadata* hdr_metadata);
  VideoColorSpace(const VideoColorSpace&) = default;
  VideoColorSpace(VideoColorSpace&&) = default;
  VideoColorSpace& operator=(const VideoColorSpace&) = default;
  VideoColorSpace& operator=(VideoColorSpace&&) = default;

  // Each stores the value and returns true when it is an accepted code
  // point; otherwise the field is unchanged and the result false.
  bool set_primaries(uint8_t v);
  bool set_transfer(uint8_t v);
  bool set_matrix(uint8_t v);
  bool set_range(uint8_t v);
  bool set_chroma_siting_horizontal(uint8_t v);
  bool set_chroma_siting_vertical(uint8_t v);
  void set_hdr_metadata(const HdrMetadata* hdr_metadata);

  uint8_t primaries() const { return primaries_; }
  uint8_t transfer() const { return transfer_; }
  uint8_t matrix() const { return matrix_; }
  int32_t range() const { return range_; }
  int32_t chroma_siting_horizontal() const { return siting_h_; }
  int32_t chroma_siting_vertical() const { return siting_v_; }
  const HdrMetadata* hdr_metadata() const { return hdr_.get(); }

  // Shared presets, restored to their values on every call.
  static std::shared_ptr<VideoColorSpace> Bt601LimitedRange();
  static std::shared_ptr<VideoColorSpace> Bt709LimitedRange();

  int32_t ToPreset() const;
  // Sets primaries, transfer, matrix and range from a code; siting and HDR
  // are left alone.
  void FromPreset(int32_t code);

 private:
  uint8_t primaries_ = 2;
  uint8_t transfer_ = 2;
  uint8_t matrix_ = 2;
  int32_t range_ = kInvalid;
  int32_t siting_h_ = kSitingUnspecified;
  int32_t siting_v_ = kSitingUnspecified;
  std::shared_ptr<const HdrMetadata> hdr_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_VIDEO_COLOR_SPACE_H_
