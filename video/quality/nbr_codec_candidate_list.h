/*
 * The candidate lists of the codec analysis: for one layer, the encoder
 * choices it may pick, best first. Four builders serve screen-cast
 * pipelines, screen sharing of screen content, screen sharing of video
 * content and camera streams. They follow the engine configuration's
 * switches, the minimum size for hardware encoding, the layer's codec and
 * implementation preferences, the codec priority list of
 * "video_send_dynamic_codec_params", each software engine's slowest preset
 * and what the encoder factory supports.
 */
#ifndef VIDEO_QUALITY_NBR_CODEC_CANDIDATE_LIST_H_
#define VIDEO_QUALITY_NBR_CODEC_CANDIDATE_LIST_H_

#include <stdint.h>

#include <optional>
#include <vector>

#include "media_engine/context/nbr_video_codec_config.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

struct NBRVideoSettings;

// What the builders read of one layer.
struct CodecCandidateLayer {
  // The layer state's current size.
  uint32_t state_width = 0;
  uint32_t state_height = 0;
  // The layer configuration's size and preferences.
  uint32_t config_width = 0;
  uint32_t config_height = 0;
  std::optional<uint8_t> codec_preference;
  std::optional<uint8_t> implementation_preference;
  // The codec analysis' implementation recommendation for the layer.
  std::optional<uint8_t> implementation_recommendation;
};

// What the builders read of the stream.
struct CodecCandidateInputs {
  const NBRVideoSettings* settings = nullptr;
  const std::vector<VideoCodecConfig>* supported = nullptr;
  bool screen_content = false;
  int32_t source_type = 0;
};

// Each appends to `out` (expected empty).
void BuildScreenCastCandidates(const CodecCandidateInputs& inputs,
                               const CodecCandidateLayer& layer,
                               std::vector<EncoderChoice>* out);
void BuildScreenContentCandidates(const CodecCandidateInputs& inputs,
                                  const CodecCandidateLayer& layer,
                                  std::vector<EncoderChoice>* out);
void BuildScreenVideoCandidates(const CodecCandidateInputs& inputs,
                                const CodecCandidateLayer& layer,
                                std::vector<EncoderChoice>* out);
void BuildFullCameraCandidates(const CodecCandidateInputs& inputs,
                               const CodecCandidateLayer& layer,
                               std::vector<EncoderChoice>* out);

// Keeps, in order, the choices some supported configuration serves.
void SupportedFilter(std::vector<EncoderChoice>* list,
                     const std::vector<VideoCodecConfig>& supported);
// Drops software choices slower than their engine's slowest allowed preset
// or, for Vexovc1Enc, above the preset's pixel cap for the layer's size.
void PresetFilter(const CodecCandidateInputs& inputs,
                  std::vector<EncoderChoice>* list,
                  const CodecCandidateLayer& layer);

// The fixed tables of the camera list.
const std::vector<VideoCodecConfig>& FullCameraBaseSet();
const std::vector<EncoderChoice>& FullCameraMasterTable();

// A configured preset name: "fast", "medium", "slow" or an enumerator name
// ("kEncoderPresetSlow"); other texts give fast.
int32_t CodecPresetFromConfigName(const std::string& name);

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_CODEC_CANDIDATE_LIST_H_
