#include "video/encoder/nbr_video_encoder_factory.h"

#include <mutex>
#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "video/encoder/nbr_video_openh264_encoder.h"
#include "video/encoder/nbr_video_vtb_encoder.h"
#include "video/encoder/nbr_video_x264_encoder.h"

namespace nbr {

namespace encoder_factory_internal {

constexpr uint8_t kCodecH264 = 0;
constexpr uint8_t kCodecVexoVC1 = 1;
constexpr uint8_t kCodecVexoVC1Scc = 5;
constexpr uint8_t kCodecVp8 = 8;
constexpr uint8_t kSoftware = 1;
constexpr uint8_t kHardware = 2;
constexpr uint8_t kEngineOpenH264 = 2;
constexpr uint8_t kEngineX264 = 3;
constexpr uint8_t kEngineAny = 14;

}  // namespace encoder_factory_internal

std::vector<uint32_t> NBRSwH264EncoderFactory::supported_formats() {
  std::vector<uint32_t> formats = {kEncoderH264SwBaselineOpenH264,
                                   kEncoderH264SwHighOpenH264};
  if (NBRVideoX264Encoder::Probe())
    formats.push_back(kEncoderH264SwBaselineX264);
  return formats;
}

std::unique_ptr<NBRVideoEncoder> NBRSwH264EncoderFactory::create_encoder(
    uint32_t config) {
  using namespace encoder_factory_internal;  // NOLINT
  if (encoder_config_word::Codec(config) != kCodecH264 ||
      encoder_config_word::Implementation(config) != kSoftware) {
    return nullptr;
  }
  switch (encoder_config_word::Engine(config)) {
    case kEngineOpenH264:
      return std::make_unique<NBRVideoOpenH264Encoder>(config);
    case kEngineX264:
      return std::make_unique<NBRVideoX264Encoder>(config);
    default:
      return nullptr;
  }
}

std::vector<uint32_t> NBRVtbEncoderFactory::supported_formats() {
  // No hardware encoder on this platform: no configuration, not even the
  // H.264 ones a platform encoder always offers. The VexoVC1 probe still
  // runs and says so.
  VtbSupportsVexoVC1Encode();
  return {};
}

std::unique_ptr<NBRVideoEncoder> NBRVtbEncoderFactory::create_encoder(
    uint32_t config) {
  using namespace encoder_factory_internal;  // NOLINT
  if (encoder_config_word::Codec(config) >= 2 ||
      encoder_config_word::Implementation(config) != kHardware) {
    return nullptr;
  }
  return std::unique_ptr<NBRVideoEncoder>(vexo::NotAvailable<NBRVideoEncoder*>(
      "VideoToolbox encoder", "create_encoder"));
}

NBRVideoEncoderFactory::NBRVideoEncoderFactory()
    : sw_h264_(std::make_unique<NBRSwH264EncoderFactory>()),
      hardware_(std::make_unique<NBRVtbEncoderFactory>()) {}

NBRVideoEncoderFactory::~NBRVideoEncoderFactory() {
  sw_vp8_.reset();
  sw_vexovc1_.reset();
  hardware_.reset();
  sw_h264_.reset();
}

std::vector<uint32_t> NBRVideoEncoderFactory::supported_formats() {
  static std::once_flag once;
  static std::vector<uint32_t>* list = nullptr;
  std::call_once(once, [this] {
    list = new std::vector<uint32_t>();
    for (NBRVideoEncoderFactoryBase* sub :
         {sw_h264_.get(), sw_vexovc1_.get(), sw_vp8_.get(), hardware_.get()}) {
      if (sub == nullptr)
        continue;
      const std::vector<uint32_t> formats = sub->supported_formats();
      list->insert(list->end(), formats.begin(), formats.end());
    }
  });
  return *list;
}

std::unique_ptr<NBRVideoEncoder> NBRVideoEncoderFactory::create_encoder(
    uint32_t config) {
  using namespace encoder_factory_internal;  // NOLINT
  const uint8_t codec = encoder_config_word::Codec(config);
  const uint8_t implementation = encoder_config_word::Implementation(config);
  NBRVideoEncoderFactoryBase* target = nullptr;
  if (implementation == kHardware) {
    target = hardware_.get();
  } else if (implementation == kSoftware) {
    if (codec == kCodecH264)
      target = sw_h264_.get();
    else if (codec == kCodecVexoVC1 || codec == kCodecVexoVC1Scc)
      target = sw_vexovc1_.get();
    else if (codec == kCodecVp8)
      target = sw_vp8_.get();
  }
  if (target == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "trying to created unsupported encoder, returning null";
    return nullptr;
  }
  return target->create_encoder(config);
}

void NBRVideoEncoderFactory::set_hardware_context(
    std::shared_ptr<void> context) {
  if (hardware_)
    hardware_->set_hardware_context(std::move(context));
}

void NBRVideoEncoderFactory::set_flag(uint8_t flag) {
  if (hardware_)
    hardware_->set_flag(flag);
}

void NBRVideoEncoderFactory::set_value(int64_t value) {
  if (hardware_)
    hardware_->set_value(value);
}

bool EncoderConfigMatches(uint32_t existing, uint32_t config) {
  using namespace encoder_config_word;  // NOLINT
  using encoder_factory_internal::kEngineAny;
  if (Implementation(config) == 0 || Engine(config) == 0)
    return false;
  if (Codec(existing) != Codec(config))
    return false;
  if (Implementation(existing) == 0 ||
      Implementation(existing) != Implementation(config)) {
    return false;
  }
  if (Profile(existing) != Profile(config))
    return false;
  if (Engine(existing) == 0)
    return false;
  if (Engine(config) == kEngineAny)
    return true;
  return Engine(existing) == Engine(config) || Engine(existing) == kEngineAny;
}

const EncoderCapabilityTable& get_video_encoder_capabilities(
    NBRVideoEncoderFactoryBase* factory) {
  static std::once_flag once;
  static EncoderCapabilityTable* table = nullptr;
  std::call_once(once, [factory] {
    table = new EncoderCapabilityTable();
    if (factory == nullptr)
      return;
    for (uint32_t config : factory->supported_formats()) {
      std::unique_ptr<NBRVideoEncoder> encoder =
          factory->create_encoder(config);
      if (!encoder)
        continue;
      VideoEncoderInfo info;
      encoder->GetEncoderInfo(&info);
      bool matched = false;
      for (const auto& entry : *table) {
        if (EncoderConfigMatches(entry.first, config)) {
          matched = true;
          break;
        }
      }
      if (!matched)
        table->emplace(config, info);
    }
  });
  return *table;
}

}  // namespace nbr
