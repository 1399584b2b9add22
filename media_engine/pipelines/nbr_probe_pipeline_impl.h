/*
 * NBRProbePipelineImpl: measures the network before or outside a call. It
 * owns a private network transport pipeline ("probe_net_transport_pipeline"),
 * the transport object of at most one probe task (made by the caller's
 * factory on the network thread) and the task's result callback. A task
 * registers a fake audio send stream (43981) and/or receive stream (43982)
 * on the private pipeline and reports every network-quality update of the
 * send-side controller (message 1021) to the callback.
 *
 * Threads: construction, start_probe, stop_probe and destruction block the
 * caller while their steps run on the engine thread (task state, id list)
 * and the network thread (transport object); without a thread the step runs
 * inline. The callback runs on the thread that dispatches message 1021. A
 * probe pipeline serves one task: a start after a stop, or with a factory
 * that makes no transport, is refused with 2.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_PROBE_PIPELINE_IMPL_H_
#define MEDIA_ENGINE_PIPELINES_NBR_PROBE_PIPELINE_IMPL_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_pipeline.h"

namespace vexo {
class RtpTransport;
}

namespace rtc {
class Thread;
}

namespace nbr {

class NBRNetTransportPipeline;

// The transport a probe task sends and receives over.
class NBRProbeTransport {
 public:
  virtual ~NBRProbeTransport() = default;
  // The RTP transport the probe streams are linked to (null: none).
  virtual vexo::RtpTransport* rtp_transport() const { return nullptr; }
};

class NBRProbeTransportFactory {
 public:
  virtual ~NBRProbeTransportFactory() = default;
  virtual std::unique_ptr<NBRProbeTransport> create(void* parameter,
                                                    bool transport_flag) = 0;
};

struct NBRProbeConfig {
  bool transport_flag = false;
  bool uplink_probe = false;
  int32_t uplink_start_rate = 0;
  bool downlink_probe = false;
  int32_t downlink_value = 0;
  void* transport_parameter = nullptr;
  std::shared_ptr<NBRProbeTransportFactory> transport_factory;
};

// (0, network score, uplink RTT, uplink transport-wide loss rate, uplink
// jitter, estimated send bandwidth).
using NBRProbeResultCallback =
    std::function<void(int32_t, int32_t, int32_t, double, int32_t, int32_t)>;

constexpr int32_t kProbeRefused = 2;

class NBRProbePipelineImpl : public NBRPipeline {
 public:
  NBRProbePipelineImpl(NBRNodeFactoryRegistry* registry,
                       NBRGlobalContext* context,
                       const std::string& name,
                       NBRMessageManager* message_manager,
                       rtc::Thread* network_thread,
                       rtc::Thread* worker_thread,
                       rtc::Thread* engine_thread,
                       const NBRProbeConfig& config);
  ~NBRProbePipelineImpl() override;

  // 0 started; 2 refused (a task runs, the pipeline already served one, or
  // no transport could be made).
  int32_t start_probe(NBRProbeResultCallback callback);
  // 0 stopped; 2 refused because no task runs.
  int32_t stop_probe();

  int32_t on_message(const NBRMessage& message) override;
  bool message_handler(const NBRMessage& message);

  NBRNetTransportPipeline* transport_pipeline() const {
    return transport_pipeline_.get();
  }
  std::vector<uint32_t> registered_ids() const;

 private:
  template <typename Fn>
  void OnThread(rtc::Thread* thread, Fn fn);
  void StartTask();
  void StopTask();

  const NBRProbeConfig config_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  rtc::Thread* const engine_thread_;
  std::unique_ptr<NBRNetTransportPipeline> transport_pipeline_;
  std::unique_ptr<NBRProbeTransport> transport_;
  std::shared_ptr<NBRProbeTransportFactory> factory_;
  mutable std::mutex callback_mutex_;
  NBRProbeResultCallback callback_;
  std::vector<uint32_t> ids_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_PROBE_PIPELINE_IMPL_H_
