/*
 * NBRPipelineManager builds the media pipelines of the engine's tracks, owns
 * the one network transport pipeline that all tracks share, runs the network
 * worker thread "NBRNetWorker" with the 20 ms decode tick, and is the message
 * manager of every pipeline it builds, so one dispatch reaches the subscribed
 * nodes of all of them. As a handler it forwards the engine-level messages it
 * subscribes to into the engine event hub.
 *
 * Threads: create_pipeline, update_rtp_transport and set_net_transport_state
 * run on the worker thread; the decode tick runs on the network worker.
 * Pipelines are owned by their holders; the release step of each (run where
 * the last reference goes) uses this manager, so every pipeline must be gone
 * before the manager is destroyed. The decode pipeline count is atomic.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_PIPELINE_MANAGER_H_
#define MEDIA_ENGINE_ENGINE_NBR_PIPELINE_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "base/media/nbr_task_queue.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace rtc {
class Thread;
}

namespace nbr {

class NBREngineEventHub;
class NBRGlobalContext;
class NBRNetTransportPipeline;
class NBRProbePipelineImpl;
struct NBRPipelineConfig;
struct NBRProbeConfig;

// The message types the manager forwards to the event hub, in subscription
// order.
extern const int32_t kNBRPipelineManagerForwardedTypes[27];

constexpr int32_t kNBRDecodeTickIntervalMs = 20;

class NBRPipelineManager : public NBRMessageManager, public NBRMessageHandler {
 public:
  NBRPipelineManager(NBRGlobalContext* context,
                     rtc::Thread* network_thread,
                     rtc::Thread* worker_thread);
  ~NBRPipelineManager() override;

  NBRPipelineManager(const NBRPipelineManager&) = delete;
  NBRPipelineManager& operator=(const NBRPipelineManager&) = delete;

  // The pipeline of the configuration's kind, built with all its nodes. An
  // empty pointer for a type outside 4..9, a configuration record that does
  // not match its type, or a pipeline one of whose nodes could not be built
  // (its factory not registered, or the factory made no node): that case is
  // logged once with the pipeline's name and the missing factory names.
  std::shared_ptr<NBRPipeline> create_pipeline(
      std::shared_ptr<NBRPipelineConfig> config);
  // The caller owns the probe pipeline.
  std::unique_ptr<NBRProbePipelineImpl> create_probe_pipeline(
      const NBRProbeConfig& config);
  void update_rtp_transport(uint32_t pipeline_id, void* rtp_transport);
  int32_t set_net_transport_state(int32_t state);

  void set_event_hub(NBREngineEventHub* hub);
  NBREngineEventHub* event_hub() const;
  NBRNodeFactoryRegistry* node_factory_registry() { return &registry_; }
  NBRGlobalContext* global_context() const { return context_; }
  const std::shared_ptr<NBRNetTransportPipeline>& net_transport_pipeline()
      const {
    return net_transport_pipeline_;
  }
  rtc::Thread* network_worker() const { return network_worker_.get(); }
  int32_t video_decode_pipeline_count() const {
    return video_decode_count_.load();
  }
  // Forwards the per-track state to the network transport pipeline.
  int32_t set_net_transport_track_state(uint32_t pipeline_id, int32_t state);
  void unsubscribe_own_handler() { unsubscribe_all(this); }

  // Handler of the subscribed types: a copy goes to the event hub.
  int32_t on_message(const NBRMessage& message) override;

  // One decode tick (network worker): dispatches type 1018 and re-posts
  // itself while a video decode pipeline exists.
  void decode_tick();

 private:
  void ReleasePipeline(NBRPipeline* pipeline);
  void PostDecodeTick();

  NBRNodeFactoryRegistry registry_;
  NBRGlobalContext* const context_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  mutable std::mutex hub_mutex_;
  NBREngineEventHub* event_hub_ = nullptr;
  std::unique_ptr<rtc::Thread> network_worker_;
  std::atomic<int32_t> video_decode_count_{0};
  std::unique_ptr<NBRTaskQueue> task_queue_;
  std::shared_ptr<NBRNetTransportPipeline> net_transport_pipeline_;
  std::unique_ptr<NBRMessageManager> probe_message_manager_;
  std::set<int32_t> forwarded_types_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_PIPELINE_MANAGER_H_
