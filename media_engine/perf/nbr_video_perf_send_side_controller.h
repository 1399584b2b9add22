/*
 * SendSideController: the send side of the video CPU performance control.
 * For the three send units of the video performance controller (1 camera,
 * 2 screen while screen-cast P2P is off, 3 screen while it is on) it tells
 * whether the stream's encoder overloads the CPU, whether the stream can
 * still give up quality and whether it may take quality back. A decision
 * changes no encoder: it writes the stream's performance request (1 degrade,
 * 2 upgrade) into the send context, which the video quality analyses take
 * and carry out.
 *
 * Its own state is a per-stream-type ceiling (width, height, frame rate per
 * encoder configuration), the pending global action of each stream type and
 * the grade table selected for screen streams.
 *
 * Threads: the video performance controller calls it from one thread; no
 * lock. The performance request it writes is atomic in the send context and
 * taken by the encode side.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_SEND_SIDE_CONTROLLER_H_
#define MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_SEND_SIDE_CONTROLLER_H_

#include <stdint.h>

#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "media_engine/config/nbr_video_send_tables.h"
#include "media_engine/context/nbr_encoder_config.h"

namespace nbr {

class NBRGlobalContext;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

// A send grade table ("pixel_adaption_rate", "fps_adaption_rate" and rows of
// pixels, upper and lower frame rate) and one of its rows.
using SendGradeTable = GradeConfig;
using SendGradeEntry = GradeRow;

enum SendStreamType : int32_t {
  kSendStreamCamera = 0,
  kSendStreamScreenShare = 1,
  kSendStreamScreenCast = 2,
  kSendStreamScreenCastP2p = 3,
  kSendStreamInvalid = 4,
};

struct SendLocalPerfCeiling {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  // Formed in 32 bits, wrapping.
  int32_t pixels() const {
    return static_cast<int32_t>(static_cast<uint32_t>(width) *
                                static_cast<uint32_t>(height));
  }
};

struct LayerSelection {
  int32_t max_pixels = -1;
  // Highest active encoder configuration and the layer state it runs in.
  int32_t highest = -1;
  int32_t highest_layer = -1;
  int32_t min_pixels = std::numeric_limits<int32_t>::max();
  int32_t lowest = -1;
};

class SendSideController {
 public:
  // Answers of local_perf_state.
  enum : int32_t { kLocalNormal = 0, kLocalOveruse = 1, kLocalUnderuse = 2 };

  explicit SendSideController(NBRGlobalContext* context);
  virtual ~SendSideController();

  SendSideController(const SendSideController&) = delete;
  SendSideController& operator=(const SendSideController&) = delete;

  int32_t local_perf_state(int32_t unit, int64_t now_ms);
  bool can_degrade(int32_t unit);
  bool can_upgrade(int32_t unit);
  void degrade(int32_t unit, bool is_global);
  void upgrade(int32_t unit, bool is_global);

  // Internal steps, public for tests.
  NBRVideoSendSubpipelineContext* find_send_context(int32_t unit) const;
  int32_t stream_type(const NBRVideoSendSubpipelineContext& context) const;
  bool select_layers(const NBRVideoSendSubpipelineContext& context,
                     LayerSelection* selection) const;
  std::vector<SendLocalPerfCeiling> get_local_perf_ceilings(
      const NBRVideoSendSubpipelineContext& context);
  void update_local_perf_ceilings(const NBRVideoSendSubpipelineContext& context,
                                  int32_t action);
  bool can_camera_degrade();
  // The context's overuse frame detector is asked for the encode usage.
  bool can_camera_upgrade(NBRVideoSendSubpipelineContext& context,
                          bool is_global);
  bool can_screen_degrade(const NBRVideoSendSubpipelineContext& context);
  bool can_screen_upgrade(NBRVideoSendSubpipelineContext& context,
                          bool is_global);
  int32_t allowed_highest_layer_id(
      const NBRVideoSendSubpipelineContext& context) const;

  const SendGradeTable* selected_grade_table() const { return grade_table_; }
  int32_t grade_mode() const { return grade_mode_; }
  int32_t balance_stream_type() const { return balance_stream_type_; }
  int32_t pending_global_action(int32_t type) const;
  int32_t allowed_highest_layer() const { return allowed_highest_layer_; }

 protected:
  // The verdict and the encode usage of a layer's overuse frame detector;
  // tests replace them.
  virtual int DetectorCheck(NBRVideoSendSubpipelineContext& context,
                            int32_t layer,
                            int64_t now_ms);
  virtual int32_t DetectorEncodeUsage(NBRVideoSendSubpipelineContext& context,
                                      int32_t layer);

 private:
  void sync_local_perf_ceilings(const NBRVideoSendSubpipelineContext& context);
  void apply_pending_global_action(
      const NBRVideoSendSubpipelineContext& context);
  void balance_adapter(NBRVideoSettings& settings);
  bool load_grade_table(std::optional<GradeMap>& map);
  bool upgrade_blocked_by_usage(NBRVideoSendSubpipelineContext& context,
                                int32_t layer);

  NBRGlobalContext* const context_;
  const SendGradeTable* grade_table_ = nullptr;
  int32_t balance_stream_type_ = kSendStreamInvalid;
  int32_t grade_mode_ = 0;
  std::unordered_map<int32_t, std::vector<SendLocalPerfCeiling>> ceilings_;
  std::unordered_map<int32_t, std::vector<EncoderConfig>> last_cfg_enc_params_;
  std::unordered_map<int32_t, int32_t> pending_global_actions_;
  int32_t allowed_highest_layer_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_VIDEO_PERF_SEND_SIDE_CONTROLLER_H_
