/*
 * NBRVideoPerfController: the video side of the media engine's CPU overuse
 * control. It is the handler of the video units (kind 1) of the engine's
 * perf controller, answers the layer a new subscription may start with,
 * keeps the subscribe parameters of the receive pipelines, and holds the
 * decoder-load thresholds of the configuration's SubDynamicPerf part.
 *
 * Units 4 (subscribed camera streams) and 5, 6 (subscribed screen streams)
 * go to the camera and screen receive-side controllers; their local state
 * comes from the decode-load pass over every received video pipeline. The
 * receive-side controllers report each adjustment to this controller while
 * they hold their own mutex: the adjustments are kept and sent as messages
 * 3202 through the pipeline manager only after the controller's call into
 * them has returned, so a receiver of the message may call back into them.
 *
 * Threads: the media engine calls it on its worker thread, one call at a
 * time; the kept adjustments have their own mutex.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_CONTROLLER_H_
#define MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_CONTROLLER_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/perf/nbr_perf_controller.h"
#include "media_engine/perf/nbr_video_perf_send_side_controller.h"
#include "media_engine/perf/nbr_video_sub_stream_perf_ctrl_internal.h"

namespace nbr {

class NBRGlobalContext;
class NBRPipelineManager;
struct MaxSubscribeLayer;

class NBRMessageManager;

// What the decode-load pass reads of one software-decoded pipeline (ms per
// frame, frames per second, frames held by the decoder) and of one
// hardware-decoded pipeline (frames per second).
struct DecodeLoadReadings {
  double decode_elapse_ms = 0;
  double post_decode_elapse_ms = 0;
  double decoded_rate = 0;
  double receive_rate = 0;
  uint32_t cached_frames = 0;
  double input_rate = 0;
  double error_rate = 0;
};

class NBRVideoPerfController : public PerfUnitHandler,
                               public SubStreamAdjustObserver {
 public:
  // The kind under which the perf controller files this handler.
  static constexpr int32_t kUnitGroup = 1;
  static constexpr int32_t kMessagePerfAdjust = 3202;
  // No decode-load pass runs during this time after construction.
  static constexpr int64_t kWarmUpMs = 5000;

  // Local perf states.
  enum : int32_t {
    kPerfLocalNormal = 0,
    kPerfLocalOveruse = 1,
    kPerfLocalUnderuse = 2,
  };

  // `now_ms` replaces the steady clock (tests).
  NBRVideoPerfController(NBRGlobalContext* context,
                         NBRPipelineManager* pipeline_manager,
                         std::function<int64_t()> now_ms = nullptr);
  ~NBRVideoPerfController() override;

  NBRVideoPerfController(const NBRVideoPerfController&) = delete;
  NBRVideoPerfController& operator=(const NBRVideoPerfController&) = delete;

  int32_t kind() const override { return kUnitGroup; }
  int32_t unit_group() const { return kUnitGroup; }

  // Units 4 to 6; other units do nothing, answer 0 or false.
  void degrade_unit_global(uint32_t unit) override;
  void upgrade_unit_global(uint32_t unit) override;
  void degrade_unit_local(uint32_t unit) override;
  void upgrade_unit_local(uint32_t unit) override;
  int32_t local_state(uint32_t unit) override;
  bool can_degrade(uint32_t unit) override;
  bool can_upgrade(uint32_t unit) override;

  // SubStreamAdjustObserver: keeps the adjustment; it is sent when the
  // current call into the receive-side controllers has returned.
  void OnSubStreamAdjust(const SubStreamAdjustment& adjustment) override;

  // Where the adjustment messages go (the pipeline manager by default).
  void set_message_manager(NBRMessageManager* manager) {
    message_manager_ = manager;
  }
  // The decode-load pass: the state of every received video pipeline.
  void RunDecodeLoadPass();
  const std::unordered_map<int32_t, int32_t>& pipeline_perf_states() const {
    return pipeline_perf_states_;
  }
  // The usage (percent) of a software decoder and the lost share (percent)
  // of a hardware decoder, truncated after the arithmetic.
  static int32_t SoftwareDecodeUsage(const DecodeLoadReadings& r);
  static int32_t HardwareFrameDiff(const DecodeLoadReadings& r);
  // 1 at or above `high`, 2 at or below `low`, else 0.
  static int32_t StateFor(int32_t value, int32_t high, int32_t low);
  // The message of one adjustment.
  static NBRMessage MakePerfAdjustMessage(const SubStreamAdjustment& a);

  // The layer a new subscription of a screen (`screen`) or camera stream
  // may start with. Without a decision of the receive-side controllers
  // this is the default answer (no decision).
  MaxSubscribeLayer get_max_subscribe_layer(bool screen);
  // Keeps the subscribe parameters of `pipeline_id`; empty parameters are
  // refused (false).
  bool update_subscribe(uint32_t pipeline_id, const std::string& params);
  // Forgets what it kept for the track.
  void on_track_removed(uint32_t id, int32_t kind);

  // Copies the decoder-performance values that are present; the absent
  // ones keep their value. The part is kept for the decoder side and handed
  // to the camera and the screen receive-side controllers.
  void update_configure(const SubDynamicPerfConfig& config);

  // The receive-side degradation controllers of camera and screen streams.
  // They have no owner yet: their decisions move their state but are not
  // sent anywhere.
  NBRVideoSubStreamPerfCtrlInternal* camera_sub_stream_perf() const {
    return camera_sub_stream_perf_.get();
  }
  NBRVideoSubStreamPerfCtrlInternal* screen_sub_stream_perf() const {
    return screen_sub_stream_perf_.get();
  }

  int32_t window_ms() const { return window_ms_; }
  int32_t decode_usage_high() const { return decode_usage_high_; }
  int32_t decode_usage_low() const { return decode_usage_low_; }
  int32_t frame_diff_high() const { return frame_diff_high_; }
  int32_t frame_diff_low() const { return frame_diff_low_; }
  bool local_perf_adjust() const { return local_perf_adjust_; }
  const SubDynamicPerfConfig& decoder_side_config() const {
    return decoder_side_config_;
  }
  const std::string* subscribe_params(uint32_t pipeline_id) const;
  NBRGlobalContext* global_context() const { return context_; }
  NBRPipelineManager* pipeline_manager() const { return pipeline_manager_; }

  SendSideController* send_side_controller() const { return send_side_.get(); }

 private:
  NBRVideoSubStreamPerfCtrlInternal* InstanceFor(uint32_t unit) const;
  // Sends the kept adjustments, in order.
  void FlushAdjustments();

  NBRGlobalContext* const context_;
  NBRPipelineManager* const pipeline_manager_;
  NBRMessageManager* message_manager_;
  std::function<int64_t()> now_ms_;
  const int64_t created_ms_;
  int64_t last_log_ms_;
  std::unordered_map<int32_t, int32_t> pipeline_perf_states_;
  std::mutex adjustments_mutex_;
  std::vector<SubStreamAdjustment> adjustments_;
  int32_t window_ms_ = 1500;
  int32_t decode_usage_high_ = 100;
  int32_t decode_usage_low_ = 50;
  int32_t frame_diff_high_ = 100;
  int32_t frame_diff_low_ = 50;
  bool local_perf_adjust_ = false;
  SubDynamicPerfConfig decoder_side_config_;
  std::map<uint32_t, std::string> subscribe_params_;
  // Declared camera first: the screen instance is destroyed first.
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> camera_sub_stream_perf_;
  std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> screen_sub_stream_perf_;
  // The send units (1 camera, 2 screen, 3 screen with screen-cast P2P).
  std::unique_ptr<SendSideController> send_side_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_CONTROLLER_H_
