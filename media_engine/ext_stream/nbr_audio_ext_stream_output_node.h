/*
 * NBRAudioExtStreamOutputNode ("AudioExtStreamOutput"): the last node of an
 * audio receive pipeline on the external encoded-audio path. Its thread
 * "nbr_audio_out_poller" pulls one encoded audio unit every 10 ms from the
 * node upstream and hands it, stamped with a playback time, to the media
 * transport internal proxy's receiver.
 *
 * The thread lives from kNull->kReady to the next ->kNull; state changes
 * come from the pipeline's thread and stop it by clearing the running flag
 * and joining. The 10 ms schedule is absolute (start + n x 10 ms) and runs
 * on the node's clock, which tests may replace; so does the sleep.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_OUTPUT_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_OUTPUT_NODE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>

#include "base/media/nbr_clock.h"
#include "base/rtc/platform_thread.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRAudioExtStreamOutputNode : public NBRNode {
 public:
  using SleepFunction = std::function<void(int64_t micros)>;

  NBRAudioExtStreamOutputNode(NBRNodeFactory* factory,
                              const NBRAudioExtStreamNodeConfig& config);
  // Both null: the steady clock and a real sleep.
  NBRAudioExtStreamOutputNode(NBRNodeFactory* factory,
                              const NBRAudioExtStreamNodeConfig& config,
                              NbrClock* clock,
                              SleepFunction sleep);
  ~NBRAudioExtStreamOutputNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;

  // One tick of the poller; returns the running flag.
  bool poll_once();
  bool poller_running() const { return thread_ != nullptr; }

 private:
  static bool PollerLoop(void* node);
  int64_t now_us() const;
  void reset_time_line();

  NBRMediaTransportInternalProxy* const proxy_;
  NbrClock* clock_;
  NbrSteadyClock steady_clock_;
  SleepFunction sleep_;
  std::unique_ptr<rtc::PlatformThread> thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> playing_{false};
  int64_t start_time_us_ = 0;
  int64_t ticks_ = 0;
  bool has_time_line_ = false;
  uint32_t previous_rtp_timestamp_ = 0;
  int64_t playback_time_us_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_AUDIO_EXT_STREAM_OUTPUT_NODE_H_
