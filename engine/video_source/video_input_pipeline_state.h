// The shared record of one local stream's capture chain: every node of the
// video input pipeline holds it through a shared pointer. Configuration of
// all nodes runs under its recursive mutex; the frame path only tries it.
// The capture statistics are counters that any stage adds to atomically.
#ifndef ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATE_H_
#define ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATE_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vexo {

// Source kinds of the video source node.
enum VideoSourceKind : int32_t {
  kVideoSourceCamera = 0,
  kVideoSourceScreen = 1,
  kVideoSourceDeviceA = 2,
  kVideoSourceExternal = 3,
  kVideoSourceDeviceB = 4,
  kVideoSourceNone = 5,
};

struct CaptureStatistics {
  std::atomic<int64_t> window_start_ms{0};
  std::atomic<int32_t> captured_width{0};
  std::atomic<int32_t> captured_height{0};
  std::atomic<int32_t> captured_pixel_format{0};
  std::atomic<int32_t> captured_memory_type{0};
  std::atomic<int32_t> mirror_type{0};
  std::atomic<int32_t> processed_width{0};
  std::atomic<int32_t> processed_height{0};
  std::atomic<int32_t> processed_rotation{0};
  std::atomic<int32_t> chain_latency_sum_ms{0};
  std::atomic<int32_t> analysis_frames{0};
  std::atomic<int32_t> sei_attachments{0};
  std::atomic<int32_t> captured_total{0};
  std::atomic<int32_t> captured_in_window{0};
  std::atomic<int32_t> rendered_in_window{0};
  std::atomic<int32_t> sink_observer_frames{0};
  std::atomic<int32_t> observer_frames{0};
  std::atomic<int32_t> delivered_total{0};
  std::atomic<int32_t> delivered_in_window{0};
  std::atomic<int32_t> external_latency_samples{0};
  std::atomic<int32_t> custom_frames{0};
  std::atomic<int32_t> dropped_in_window{0};
  std::atomic<int32_t> dropped_total{0};
  std::atomic<int64_t> crop_time_sum_ms{0};
  std::atomic<int32_t> crop_mode{0};
  std::atomic<int64_t> effect_time_sum_ms{0};
  std::atomic<int64_t> watermark_time_sum_ms{0};
  std::atomic<int64_t> observer_time_sum_ms{0};
  std::atomic<int64_t> render_time_sum_ms{0};
  std::atomic<int64_t> sink_observer_time_sum_ms{0};
  std::atomic<int64_t> external_latency_sum_ms{0};
  std::atomic<int32_t> custom_time_sum_ms{0};
  // Written by the watermark stage under the state mutex.
  std::vector<int32_t> watermark_rect;
};

struct VideoInputPipelineState {
  VideoInputPipelineState(int32_t index, bool screen)
      : stream_index(index), is_screen(screen) {}

  std::atomic<int32_t> capture_source_kind{kVideoSourceNone};
  std::atomic<int32_t> camera_facing{3};
  std::atomic<int32_t> rotation_override{-1};
  std::atomic<int32_t> source_orientation_a{0};
  std::atomic<int32_t> source_orientation_b{0};
  std::atomic<int32_t> follow_gravity{0};
  std::atomic<int32_t> target_width{640};
  std::atomic<int32_t> target_height{360};
  std::atomic<int32_t> target_fps{15};
  std::atomic<int64_t> capture_start_time_ms{0};
  std::atomic<bool> first_frame_reported{false};
  std::atomic<int32_t> last_output_width{0};
  std::atomic<int32_t> last_output_height{0};
  std::atomic<int32_t> last_output_rotation{0};
  std::atomic<int32_t> rotation_to_apply{-1};
  std::atomic<int32_t> frame_arrival_time_ms{-1};
  std::atomic<int32_t> render_mode_in_use{1};
  std::atomic<bool> preview_mirrored{false};
  std::atomic<int32_t> rendered_width{1};
  std::atomic<int32_t> rendered_height{1};
  std::atomic<int32_t> rendered_rotation{0};
  std::recursive_mutex mutex;
  const int32_t stream_index;
  const bool is_screen;
  CaptureStatistics statistics;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATE_H_
