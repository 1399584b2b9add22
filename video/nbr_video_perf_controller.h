/*
 * NBRVideoPerfController: the video side of the media engine's CPU overuse
 * control. It is the handler of the video units (kind 1) of the engine's
 * perf controller, answers the layer a new subscription may start with,
 * keeps the subscribe parameters of the receive pipelines, and holds the
 * decoder-load thresholds of the configuration's SubDynamicPerf part.
 *
 * Threads: the media engine calls it on its worker thread; no lock.
 */
#ifndef VIDEO_NBR_VIDEO_PERF_CONTROLLER_H_
#define VIDEO_NBR_VIDEO_PERF_CONTROLLER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "engine/vexortc_engine_configure.h"
#include "stats/nbr_perf_controller.h"
#include "video/perf/nbr_video_perf_send_side_controller.h"
#include "video/perf/nbr_video_sub_stream_perf_ctrl_internal.h"

namespace nbr {

class NBRGlobalContext;
class NBRPipelineManager;
struct MaxSubscribeLayer;

class NBRVideoPerfController : public PerfUnitHandler {
 public:
  // The kind under which the perf controller files this handler.
  static constexpr int32_t kUnitGroup = 1;

  NBRVideoPerfController(NBRGlobalContext* context,
                         NBRPipelineManager* pipeline_manager);
  ~NBRVideoPerfController() override;

  NBRVideoPerfController(const NBRVideoPerfController&) = delete;
  NBRVideoPerfController& operator=(const NBRVideoPerfController&) = delete;

  int32_t kind() const override { return kUnitGroup; }

  // The send units (1 camera, 2 screen, 3 screen with screen-cast P2P) go
  // to the send-side controller; other units are not handled here.
  int32_t local_state(uint32_t unit) override;
  bool can_degrade(uint32_t unit) override;
  bool can_upgrade(uint32_t unit) override;
  void degrade_unit_global(uint32_t unit) override;
  void upgrade_unit_global(uint32_t unit) override;
  void degrade_unit_local(uint32_t unit) override;
  void upgrade_unit_local(uint32_t unit) override;
  SendSideController* send_side_controller() const { return send_side_.get(); }
  int32_t unit_group() const { return kUnitGroup; }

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

 private:
  NBRGlobalContext* const context_;
  NBRPipelineManager* const pipeline_manager_;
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
  std::unique_ptr<SendSideController> send_side_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_PERF_CONTROLLER_H_
