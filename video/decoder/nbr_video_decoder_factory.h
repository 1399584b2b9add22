// The composite video decoder factory: routes every request to one of its
// sub-factories (software H.264, software VexoVC1, hardware; a fourth slot
// for vp8 stays empty) and answers which configurations fit.
#ifndef VIDEO_DECODER_NBR_VIDEO_DECODER_FACTORY_H_
#define VIDEO_DECODER_NBR_VIDEO_DECODER_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "video/decoder/nbr_video_decoder.h"

namespace nbr {

class NBRVideoDecoderFactory : public NBRVideoDecoderFactoryInterface {
 public:
  // The software H.264 and VexoVC1 sub-factories and the hardware one.
  NBRVideoDecoderFactory();
  // Given sub-factories (any may be null); the list is built from them in
  // the order software H.264, software VexoVC1, hardware.
  NBRVideoDecoderFactory(
      std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_h264,
      std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_vexovc1,
      std::unique_ptr<NBRVideoDecoderFactoryInterface> hardware);
  ~NBRVideoDecoderFactory() override;

  // Test seam: the default software sub-factories with `hardware` in the
  // hardware slot (a fake hardware decoder factory).
  static std::shared_ptr<NBRVideoDecoderFactory> CreateWithHardwareFactory(
      std::unique_ptr<NBRVideoDecoderFactoryInterface> hardware);

  std::vector<uint32_t> supported_configs() override;
  bool match(uint32_t config) override;
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override;
  void set_hardware_context(
      std::shared_ptr<NBRHardwareDeviceContext> context) override;
  void set_hardware_option(bool value) override;

 private:
  void BuildList();

  std::vector<uint32_t> configs_;
  std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_h264_;
  std::unique_ptr<NBRVideoDecoderFactoryInterface> hardware_;
  std::unique_ptr<NBRVideoDecoderFactoryInterface> sw_vexovc1_;
  // Codec type 8; never filled.
  std::unique_ptr<NBRVideoDecoderFactoryInterface> vp8_;
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_DECODER_FACTORY_H_
