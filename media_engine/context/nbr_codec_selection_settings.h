/*
 * The engine configuration values that the codec analysis and its candidate
 * lists read: which encoders may be offered (per codec, implementation,
 * content kind and engine), the slowest preset each software engine may run,
 * the temporal layer counts, the recommendations and the codec priority
 * list of "video_send_dynamic_codec_params"; and the gear analysis' own
 * values. Optional switches keep "absent" so that each reader applies the
 * default its list gives.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_CODEC_SELECTION_SETTINGS_H_
#define MEDIA_ENGINE_CONTEXT_NBR_CODEC_SELECTION_SETTINGS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace nbr {

// One row of "codec_priority_list": the codec configuration name, the
// preset name and the pixel range (inclusive) the row applies to.
struct NBRCodecPriorityRow {
  std::string codec;
  std::string codec_preset;
  uint32_t min_pixels = 0;
  uint32_t max_pixels = 0;
};

struct NBRCodecSelectionSettings {
  // The codec analysis re-selects per frame (when a trigger fired) and
  // drops encoders that reported an unrecoverable error.
  bool dynamic_codec_selection = true;
  bool encoder_failure_tracking = true;
  // ROI encoding wanted; hardware encoders count as ROI capable.
  bool roi = false;
  bool hw_for_roi = false;

  // Candidate switches; absent means the list's own default.
  std::optional<bool> hw_encoding;
  std::optional<bool> screen_cast_hw;
  std::optional<bool> h264_sw_hp;
  std::optional<bool> h264_hw;
  std::optional<bool> ffmpeg_nvenc;  // no key: its default always applies
  std::optional<bool> h264_qsv;
  std::optional<bool> vexovc1_qsv;
  std::optional<bool> engines_8_9 = false;  // always present and off
  std::optional<bool> h264_hw_hp;
  std::optional<bool> vexovc0;
  std::optional<bool> x264;
  std::optional<bool> vexovc1_sw;
  std::optional<bool> vexovc1_hw;
  std::optional<bool> screen_vexovc1scc;
  std::optional<bool> screen_vexovc1_sw;
  std::optional<bool> screen_vexovc1_hw;
  std::optional<bool> screen_h264_hw;
  std::optional<bool> screen_video_vexovc1scc;
  std::optional<bool> screen_video_vexovc1_sw;
  std::optional<bool> screen_video_vexovc1_hw;
  std::optional<bool> screen_video_h264_hw;

  // Slowest preset each software engine may run (EncoderPreset values).
  std::optional<int32_t> openh264_slowest_preset;
  std::optional<int32_t> x264_slowest_preset;
  std::optional<int32_t> vexovc0_slowest_preset;
  std::optional<int32_t> vexovc1_slowest_preset;

  // Temporal layer counts of "svc" and of "vexovc1scc".
  std::optional<uint8_t> temporal_layer_num;
  std::optional<uint8_t> temporal_layer_num_scc;
  std::optional<uint8_t> temporal_layer_num_screen_video;
  std::optional<uint8_t> temporal_layer_num_p2p;
  std::optional<int32_t> vexovc1scc_temporal_layer_num;

  // From "recommended_impl": implementation and engine, set together.
  std::optional<uint8_t> default_impl_recommendation;
  std::optional<uint8_t> default_engine_recommendation;

  // Encoder tuning values copied into every layer state.
  uint8_t tuning_flag = 0;
  int32_t tuning_window_ms = 2000;
  float tuning_value = 0.3f;
  int32_t tuning_threshold = 37;

  // The first layer runs the encoder's auxiliary mode.
  std::optional<bool> first_layer_aux_mode;

  // "video_send_dynamic_codec_params": "enable" and "codec_priority_list".
  bool dynamic_codec_params = false;
  std::vector<NBRCodecPriorityRow> codec_priority_list;

  // Gear analysis: the bitrate trend looks for a rise held this many
  // seconds; a perf downgrade asks for a new capture size only while the
  // input frame rate is at most this.
  int32_t gear_rise_seconds = 2;
  int32_t gear_down_fps_limit = 30;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_CODEC_SELECTION_SETTINGS_H_
