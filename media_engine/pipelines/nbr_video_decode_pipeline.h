/*
 * NBRVideoDecodePipeline (type 8): one subscribed video stream from the
 * network transport pipeline through packet recovery "PkRc", the video
 * jitter buffer "NVJb" (every negotiated payload type registered with its
 * codec), the optional decryption "NEncD" and, by mode, the external tee
 * "VeST" and push sink "VeSPS", to the decoder "VDec" that feeds the video
 * output pipeline; mode 2 ends in the external sink "VeSSi" instead.
 * Construction, link, unlink and the surface setter run on the caller's
 * thread.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_VIDEO_DECODE_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_VIDEO_DECODE_PIPELINE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

// "H264" 3, "VexoVC1" and "H265" 4, anything else 0 (exact names).
int32_t NBRVideoCodecTypeForName(const std::string& name);

class NBRVideoDecodePipeline : public NBRPipeline,
                               public NBRReceivePipelineEndpoint {
 public:
  NBRVideoDecodePipeline(NBRNodeFactoryRegistry* registry,
                         NBRGlobalContext* context,
                         const std::string& name,
                         NBRMessageManager* message_manager,
                         std::shared_ptr<NBRVideoDecodePipelineConfig> config);
  ~NBRVideoDecodePipeline() override;

  void release_input_port_by_pipeline_id(uint32_t pipeline_id) override;
  // Accepts only a video output pipeline.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  // Forwards a render surface to the decoder node; nothing without one.
  void set_decoder_surface(void* surface);

  NBRInputPort* create_receive_input_port() override;
  const NBRPipelineConfig& receive_config() const override { return *config_; }

  NBRNode* packet_recovery() const { return packet_recovery_; }
  NBRNode* decoder() const { return decoder_; }
  int32_t mode() const { return mode_; }

 private:
  std::shared_ptr<NBRVideoDecodePipelineConfig> config_;
  int32_t mode_ = 1;
  NBRNode* packet_recovery_ = nullptr;
  NBRNode* decoder_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_VIDEO_DECODE_PIPELINE_H_
