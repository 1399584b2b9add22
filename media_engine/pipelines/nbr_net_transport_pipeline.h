/*
 * NBRNetTransportPipeline (type 10): the network end of all media pipelines
 * of one media engine. It holds the nodes every stream shares (send-side
 * congestion controller "SSCC", transport "NTra", RTCP send "NRtS" and
 * receive "NRtR", reliable message "NRM"), one remote congestion controller
 * "NRCC<id>" per receive stream whose output port is the stream's gate, and
 * the input ports of the send streams on "SSCC".
 *
 * Threads: construction, link, unlink, the stream operations and the gate
 * run on the caller's thread (the pipeline manager or a track) and take no
 * lock of their own; the controller map is used only there. The pipeline
 * owns the thread "NBRNetPostPacket" (task queues of the remote
 * controllers); "SSCC", "NRtS" and "NRtR" run task queues on the worker
 * thread. A missing node factory leaves that node out; every operation then
 * skips it.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_NET_TRANSPORT_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_NET_TRANSPORT_PIPELINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace rtc {
class Thread;
}

namespace nbr {

class NBRNetTransportNode;
class NBRNetReliableMessageNode;

struct NBRNetTransportStartSettings {
  bool enabled = false;
  bool present = false;
  int32_t start_value = 0;
  bool second_enabled = false;
  int32_t second_value = 0;
};

class NBRNetTransportPipeline : public NBRPipeline {
 public:
  NBRNetTransportPipeline(
      NBRNodeFactoryRegistry* registry,
      NBRGlobalContext* context,
      const std::string& name,
      NBRMessageManager* message_manager,
      rtc::Thread* network_thread,
      rtc::Thread* worker_thread,
      rtc::Thread* reliable_message_thread,
      std::unique_ptr<NBRNetTransportStartSettings> start_settings);
  ~NBRNetTransportPipeline() override;

  // Serves audio receive (5) and video decode (8) pipelines.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  NBRInputPort* add_send_stream(const NBRPipelineConfig& config);
  std::vector<NBRInputPort*> add_send_layers(
      const NBRVideoEncodePipelineConfig& config);
  void remove_send_stream(uint32_t pipeline_id);
  void remove_send_layers(uint32_t pipeline_id);
  // Null for a configuration of another type than 5 or 8.
  NBROutputPort* add_receive_stream(const NBRPipelineConfig& config);
  void remove_receive_stream(uint32_t pipeline_id);
  // `rtp_transport`: the stream's vexo::RtpTransport (null links nothing).
  void register_pipeline_id(
      void* rtp_transport,
      std::shared_ptr<NBRReliableMessageObserver> observer,
      uint32_t pipeline_id);
  // 0 when the id has a remote controller (its gate opens for kPlaying and
  // closes otherwise), else 1.
  virtual int32_t set_receive_active(uint32_t pipeline_id, int32_t state);
  // Applies a changed send-thread priority on "NBRNetPostPacket" (blocks).
  virtual void update_send_side_params();
  void update_rtp_transport(uint32_t pipeline_id, void* rtp_transport);

  NBRNode* send_side_controller() const { return sscc_; }
  NBRNode* transport_node() const { return ntra_; }
  NBRNode* rtcp_send_node() const { return nrts_; }
  NBRNode* rtcp_recv_node() const { return nrtr_; }
  NBRNode* reliable_message_node() const { return nrm_; }
  NBRNode* remote_controller(uint32_t pipeline_id) const;
  size_t remote_controller_count() const { return controllers_.size(); }
  rtc::Thread* post_packet_thread() const { return post_thread_.get(); }
  int32_t applied_priority() const { return last_priority_; }
  // Tasks the priority update ran (for the statistics and tests).
  int32_t priority_task_count() const { return priority_tasks_; }

 private:
  void InstallCallbacks();
  void UnregisterPipelineId(uint32_t pipeline_id);

  NBRNode* sscc_ = nullptr;
  NBRNode* ntra_ = nullptr;
  NBRNode* nrts_ = nullptr;
  NBRNode* nrtr_ = nullptr;
  NBRNode* nrm_ = nullptr;
  std::unordered_map<uint32_t, NBRNode*> controllers_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  rtc::Thread* const reliable_message_thread_;
  std::unique_ptr<rtc::Thread> post_thread_;
  int32_t last_priority_ = -100;
  int32_t priority_tasks_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_NET_TRANSPORT_PIPELINE_H_
