/*
 * NBRAudioEncoderNode: the node of type "audio_encode" in every audio send
 * pipeline. Raw audio buffers pushed into its one input port are queued
 * (at most 50, the oldest dropped) and encoded on the node's own thread
 * "VaeEncodeThread" through an NBRAudioEncoderController; encoded-audio
 * buffers leave through its one output port. The node reads its settings
 * from the pipeline's InputStreamEncodeConfig entry on every pass, copies the
 * encoder's statistics into the InputStreamEncodeStats entry, keeps the
 * thread's priority at the configured one and tells the engine about the
 * first recorded frame (2003), the first encoded frame (2000) and encode
 * failures (2001).
 *
 * Threads: on_push runs on the upstream node's thread, the encode loop on
 * "VaeEncodeThread", state changes on the pipeline's control thread. The
 * node mutex guards start, stop and the queue pointer; the encode loop never
 * takes it, so stop can join the thread while holding it. Flags that the
 * engine's thread writes (reset_first_frame_events) are atomics.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_ENCODER_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_ENCODER_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_encoder_controller.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/media/nbr_thread.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRAudioEncoderNode : public NBRNode {
 public:
  enum : int32_t {
    kMsgFirstFrameEncoded = 2000,
    kMsgEncodeFailed = 2001,
    kMsgFirstFrameRecorded = 2003,
    kFieldRouteTag = 10,
    kFieldReportFlag = 10000,
    kThreadNotStarted = 10002,
  };
  static constexpr uint32_t kCaptureTimeKey = 1631797584;
  static constexpr uint32_t kEncodeStartKey = 1634037347;
  static constexpr int32_t kQueueCapacity = 50;

  explicit NBRAudioEncoderNode(NBRNodeFactory* factory = nullptr);
  ~NBRAudioEncoderNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // Called by the engine's reset_first_event for this pipeline: both
  // first-frame messages are sent again (the encoded one after the next
  // recorded frame) and carry the report flag from now on.
  void reset_first_frame_events();

  bool running() const { return running_.load(); }
  int32_t thread_priority() const { return thread_priority_.load(); }
  bool priority_updates_enabled() const {
    return priority_updates_enabled_.load();
  }
  int32_t failure_count() const { return failure_count_.load(); }
  size_t queued_buffers();

 private:
  int32_t StartEncodeThread();
  void StopEncodeThread();
  void EncodeLoop();
  void RefreshEncoder();
  void KeepPriority();
  void CopyStatistics();
  void SendFirstFrameMessage(int32_t type, uint16_t route_tag);
  uint32_t pipeline_id() const;

  std::unique_ptr<NbrThread> thread_;
  // The thread object as the encode loop sees it (set once created).
  std::atomic<NbrThread*> thread_handle_{nullptr};
  std::unique_ptr<NBRBufferQueue> queue_;
  std::atomic<bool> running_{false};
  int32_t queue_capacity_ = kQueueCapacity;
  std::mutex mutex_;
  AudioPipelineContext* context_ = nullptr;
  vexo::InputStreamEncodeConfig* encode_config_ = nullptr;
  vexo::InputStreamEncodeStats* encode_stats_ = nullptr;
  NBRInputPort* input_port_ = nullptr;
  std::atomic<NBROutputPort*> output_port_{nullptr};
  std::unique_ptr<NBRAudioEncoderController> encoder_;
  // The node's state as the pushing and encoding threads see it.
  std::atomic<int32_t> node_state_{kNull};
  std::atomic<bool> recorded_reported_{false};
  std::atomic<bool> encoded_reported_{false};
  bool low_complexity_wanted_ = false;
  std::atomic<int32_t> failure_count_{0};
  std::atomic<int32_t> thread_priority_{-100};
  std::atomic<bool> priority_updates_enabled_{true};
  int32_t level_ = 0;
  int32_t previous_level_ = 0;
  int32_t delay_log_count_ = 0;
  std::atomic<bool> rearm_pending_{false};
  std::atomic<bool> report_flag_{false};
  std::atomic<uint16_t> encoded_route_tag_{0};
  std::atomic<uint16_t> recorded_route_tag_{0};
};

// The factory registered under "audio_encode"; create ignores its argument.
class NBRAudioEncoderNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_encode";

  std::unique_ptr<NBRNode> create(void* argument) override;

  static std::vector<AudioEncoderFormat> SupportedEncoderFormats();
  static std::vector<AudioEncoderFormat> SupportedEncoderFormatsShort();
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_ENCODER_NODE_H_
