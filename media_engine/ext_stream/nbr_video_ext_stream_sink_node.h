/*
 * NBRVideoExtStreamSinkNode: stands in for the decoder of a video receive
 * pipeline whose remote encoded frames go to the application. Its own
 * thread "fake_video_decode_thread" pulls assembled frames from the jitter
 * buffer, counts them as decoded by "direct_fake_decoder", and hands private
 * copies to the application's receiver in the encoded sink adaptor. The
 * application asks for key frames through the adaptor; at most one request
 * per 200 ms goes upstream.
 *
 * The thread lives from kNull->kReady to the next ->kNull; the destructor
 * takes the node to kNull first. Key-frame requests come from the API side
 * under the adaptor holder's mutex and read only atomics.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SINK_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SINK_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/media/nbr_clock.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRVideoReceiveTrackStatisticsGroup;

class NBRVideoExtStreamSinkNode : public NBRNode,
                                  public NBRKeyFrameRequestInterface {
 public:
  // `global_context` (the records' owner) may be null: the composite
  // parent's context. `clock` may be null (steady clock); not owned.
  NBRVideoExtStreamSinkNode(NBRNodeFactory* factory,
                            const NBRVideoExtStreamSinkNodeConfig& config,
                            NBRGlobalContext* global_context = nullptr,
                            NbrClock* clock = nullptr);
  ~NBRVideoExtStreamSinkNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;

  // NBRKeyFrameRequestInterface.
  void request_key_frame() override;

  bool key_frame_requested() const { return key_frame_requested_.load(); }

 private:
  void run();
  void stop_thread();

  NbrSteadyClock steady_clock_;
  NbrClock* const clock_;
  std::atomic<bool> stop_{true};
  std::thread thread_;
  std::atomic<int64_t> last_request_ms_{0};
  std::atomic<bool> has_requested_{false};
  std::atomic<bool> key_frame_requested_{false};
  EncodedSinkAdaptor* const adaptor_;
  const uint32_t pipeline_id_;
  NBRGlobalContext* global_context_;
  NBRVideoReceiveTrackStatisticsGroup* statistics_ = nullptr;
  // Looked up at kNull->kReady: the end-to-end delay of each frame goes to
  // the statistics, from the capture time the context's remote clock
  // estimator gives.
  NBRNetworkContext* network_context_ = nullptr;
  NBRNetworkStatistics* network_statistics_ = nullptr;
  std::atomic<int32_t> node_state_{kNull};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SINK_NODE_H_
