#include "video/decoder/nbr_video_decoder_factory.h"

#include <utility>

#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"
#include "video/decoder/nbr_video_vtb_decoder.h"

namespace nbr {

namespace {
using RouteWord = NBRDecoderConfigWord;
}  // namespace

NBRVideoDecoderFactory::NBRVideoDecoderFactory()
    : NBRVideoDecoderFactory(std::make_unique<NBRSwH264DecoderFactory>(),
                             std::make_unique<NBRSwVexoVC1DecoderFactory>(),
                             std::make_unique<NBRVtbDecoderFactory>()) {}

NBRVideoDecoderFactory::NBRVideoDecoderFactory(
    std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_h264,
    std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_vexovc1,
    std::unique_ptr<NBRVideoDecoderFactoryInterface> hardware)
    : sw_h264_(std::move(sw_h264)),
      hardware_(std::move(hardware)),
      sw_vexovc1_(std::move(sw_vexovc1)) {
  BuildList();
}

NBRVideoDecoderFactory::~NBRVideoDecoderFactory() = default;

std::shared_ptr<NBRVideoDecoderFactory>
NBRVideoDecoderFactory::CreateWithHardwareFactory(
    std::unique_ptr<NBRVideoDecoderFactoryInterface> hardware) {
  NBRVideoDecoderFactory defaults;
  return std::make_shared<NBRVideoDecoderFactory>(
      std::move(defaults.sw_h264_), std::move(defaults.sw_vexovc1_),
      std::move(hardware));
}

void NBRVideoDecoderFactory::BuildList() {
  configs_.clear();
  for (NBRVideoDecoderFactoryInterface* sub :
       {sw_h264_.get(), sw_vexovc1_.get(), hardware_.get(), vp8_.get()}) {
    if (sub == nullptr)
      continue;
    for (uint32_t word : sub->supported_configs())
      configs_.push_back(word);
  }
}

std::vector<uint32_t> NBRVideoDecoderFactory::supported_configs() {
  return configs_;
}

bool NBRVideoDecoderFactory::match(uint32_t config) {
  if (configs_.empty() || RouteWord::Implementation(config) == 0 ||
      RouteWord::Engine(config) == 0) {
    return false;
  }
  for (uint32_t word : configs_) {
    if (RouteWord::Codec(word) != RouteWord::Codec(config) ||
        RouteWord::Implementation(word) != RouteWord::Implementation(config) ||
        RouteWord::Implementation(word) == 0 || RouteWord::Engine(word) == 0) {
      continue;
    }
    if (RouteWord::Engine(config) == RouteWord::kEngineAny ||
        RouteWord::Engine(word) == RouteWord::kEngineAny ||
        RouteWord::Engine(word) == RouteWord::Engine(config)) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<NBRVideoDecoder> NBRVideoDecoderFactory::create(
    uint32_t config) {
  const uint8_t codec = RouteWord::Codec(config);
  const uint8_t implementation = RouteWord::Implementation(config);
  const bool software = implementation == RouteWord::kSoftware;
  // The routing rules in order; a rule whose sub-factory is missing gives
  // way to the later ones.
  const struct {
    bool applies;
    NBRVideoDecoderFactoryInterface* factory;
  } rules[] = {
      {codec == RouteWord::kCodecVp8 && software, vp8_.get()},
      {codec == RouteWord::kCodecVexoVC1 && software, sw_vexovc1_.get()},
      {codec == RouteWord::kCodecH264 && software, sw_h264_.get()},
      {RouteWord::Engine(config) == 12 ||
           (codec == RouteWord::kCodecVexoVC1Scc && software),
       sw_vexovc1_.get()},
      {(codec == RouteWord::kCodecH264 || codec == RouteWord::kCodecVexoVC1) &&
           implementation == RouteWord::kHardware,
       hardware_.get()},
  };
  for (const auto& rule : rules) {
    if (rule.applies && rule.factory != nullptr)
      return rule.factory->create(config);
  }
  return nullptr;
}

void NBRVideoDecoderFactory::set_hardware_context(
    std::shared_ptr<NBRHardwareDeviceContext> context) {
  if (hardware_)
    hardware_->set_hardware_context(std::move(context));
}

void NBRVideoDecoderFactory::set_hardware_option(bool value) {
  if (hardware_)
    hardware_->set_hardware_option(value);
}

}  // namespace nbr
