#include "media_engine/video_frame/video_color_space.h"

#include <mutex>

namespace nbr {

namespace {

bool ValidPrimaries(uint8_t v) {
  return v == 1 || v == 2 || (v >= 4 && v <= 12) || v == 22;
}
bool ValidTransfer(uint8_t v) {
  return v == 1 || v == 2 || (v >= 4 && v <= 18);
}
bool ValidMatrix(uint8_t v) {
  return v == 0 || v == 1 || v == 2 || (v >= 4 && v <= 14);
}

std::shared_ptr<VideoColorSpace> Preset(std::shared_ptr<VideoColorSpace>* slot,
                                        uint8_t code_point) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (!*slot)
    *slot = std::make_shared<VideoColorSpace>();
  (*slot)->set_primaries(code_point);
  (*slot)->set_transfer(code_point);
  (*slot)->set_matrix(code_point);
  (*slot)->set_range(VideoColorSpace::kLimited);
  return *slot;
}

}  // namespace

VideoColorSpace::VideoColorSpace(uint8_t primaries,
                                 uint8_t transfer,
                                 uint8_t matrix,
                                 int32_t range)
    : primaries_(primaries),
      transfer_(transfer),
      matrix_(matrix),
      range_(range) {}

VideoColorSpace::VideoColorSpace(uint8_t primaries,
                                 uint8_t transfer,
                                 uint8_t matrix,
                                 int32_t range,
                                 int32_t siting_h,
                                 int32_t siting_v,
                                 const HdrMetadata* hdr_metadata)
    : primaries_(primaries),
      transfer_(transfer),
      matrix_(matrix),
      range_(range),
      siting_h_(siting_h),
      siting_v_(siting_v) {
  set_hdr_metadata(hdr_metadata);
}

bool VideoColorSpace::set_primaries(uint8_t v) {
  if (!ValidPrimaries(v))
    return false;
  primaries_ = v;
  return true;
}

bool VideoColorSpace::set_transfer(uint8_t v) {
  if (!ValidTransfer(v))
    return false;
  transfer_ = v;
  return true;
}

bool VideoColorSpace::set_matrix(uint8_t v) {
  if (!ValidMatrix(v))
    return false;
  matrix_ = v;
  return true;
}

bool VideoColorSpace::set_range(uint8_t v) {
  if (v > kDerived)
    return false;
  range_ = v;
  return true;
}

bool VideoColorSpace::set_chroma_siting_horizontal(uint8_t v) {
  if (v > kHalf)
    return false;
  siting_h_ = v;
  return true;
}

bool VideoColorSpace::set_chroma_siting_vertical(uint8_t v) {
  if (v > kHalf)
    return false;
  siting_v_ = v;
  return true;
}

void VideoColorSpace::set_hdr_metadata(const HdrMetadata* hdr_metadata) {
  hdr_ = hdr_metadata ? std::make_shared<const HdrMetadata>(*hdr_metadata)
                      : nullptr;
}

std::shared_ptr<VideoColorSpace> VideoColorSpace::Bt601LimitedRange() {
  static std::shared_ptr<VideoColorSpace> preset;
  return Preset(&preset, 6);
}

std::shared_ptr<VideoColorSpace> VideoColorSpace::Bt709LimitedRange() {
  static std::shared_ptr<VideoColorSpace> preset;
  return Preset(&preset, 1);
}

int32_t VideoColorSpace::ToPreset() const {
  if (primaries_ == 1 && transfer_ == 1 && matrix_ == 1) {
    if (range_ == kLimited)
      return 3;
    if (range_ == kFull)
      return 4;
    return 0;
  }
  if (primaries_ == 6 && transfer_ == 6 && matrix_ == 6) {
    if (range_ == kLimited)
      return 1;
    if (range_ == kFull)
      return 2;
    return 0;
  }
  return 0;
}

void VideoColorSpace::FromPreset(int32_t code) {
  uint8_t point = 2;
  int32_t range = kInvalid;
  switch (code) {
    case 1:
      point = 6;
      range = kLimited;
      break;
    case 2:
      point = 6;
      range = kFull;
      break;
    case 3:
      point = 1;
      range = kLimited;
      break;
    case 4:
      point = 1;
      range = kFull;
      break;
    default:
      break;
  }
  primaries_ = point;
  transfer_ = point;
  matrix_ = point;
  range_ = range;
}

}  // namespace nbr
