// Feeds one datagram to the RTCP receive node with four bound pipelines (a
// video send pipeline with three streams, video and audio receive pipelines,
// an audio send pipeline) and every consumer callback installed. The first
// input octet picks the datagram's pipeline ids and advances the node's
// clock; the rest is the datagram.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace {

constexpr uint32_t kFuzzPipelines[] = {31, 32, 33, 34};

class FuzzClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{1000} * 1000000000;
};

// Never runs anything: the fuzzer calls the node directly.
class FuzzQueue : public nbr::NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<nbr::NBRQueuedTask>) override { return true; }
  bool post_delayed_task(std::unique_ptr<nbr::NBRQueuedTask>,
                         uint32_t) override {
    return true;
  }
  bool set_priority(int) override { return true; }
  bool is_current() override { return true; }
};

struct FuzzSetup {
  FuzzSetup()
      : context(0),
        pipeline(&registry, &context, "net", &manager, &description) {
    registry.set("rtcp_recv",
                 std::make_unique<nbr::NBRNetRtcpRecvNodeFactory>());
    context.add_video_send_pipeline(31, 3, 1);
    context.add_video_recv_pipeline(32, true);
    context.add_audio_recv_pipeline(33);
    context.add_audio_send_pipeline(34);
    Bind(31, 2, true, {0xA1, 0xA2, 0xA3}, 0xA0);
    Bind(32, 2, false, {0xB1}, 0xB0);
    Bind(33, 1, false, {0xC1}, 0xC0);
    Bind(34, 1, true, {0xD1}, 0xD0);
    context.config().per_stream_key_frame = true;
    nbr::RtcpRecvNodeParams params;
    params.task_queue = std::make_shared<FuzzQueue>();
    params.clock = clock;
    node = static_cast<nbr::NBRNetRtcpRecvNode*>(
        pipeline.create_node("NRtR", "rtcp_recv", &params));
    for (uint32_t id : kFuzzPipelines)
      node->add_pipeline(id);
    node->set_nack_callback(nbr::NBRNetRtcpRecvNode::NackCallback(
        [](uint32_t, uint32_t, const std::vector<uint16_t>&) {}));
    node->set_receiver_report_callback(
        [](const std::vector<nbr::RtcpReportBlockInfo>&, int64_t, int64_t,
           uint32_t) {});
    node->set_net_feedback_callback(
        [](uint8_t, uint8_t, uint8_t, int64_t, uint32_t) {});
    // What the congestion controller does with the octets.
    node->set_transport_feedback_callback(
        [](const std::vector<uint8_t>& octets, int64_t) {
          nbr::TransportFeedback::ParseFromBuffer(octets.data(), octets.size());
        });
    node->set_rrtr_callback([](uint32_t, const nbr::RrtrInfo&) {});
    node->set_remb_callback([](uint32_t, uint32_t, int64_t) {});
    node->set_qos_feedback_callback(
        [](const nbr::QosFeedbackInfo&, int64_t) {});
  }
  void Bind(uint32_t id,
            int32_t kind,
            bool sender,
            std::vector<uint32_t> ssrcs,
            uint32_t ssrc) {
    nbr::NBRNetworkContext* network = context.find_network_context(id);
    network->media_kind = kind;
    network->is_sender = sender;
    network->ssrc_list = std::move(ssrcs);
    network->ssrc = ssrc;
  }

  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRMessageManager manager;
  nbr::NBRGlobalContext context;
  nbr::NBRPipelineDescription description{9, 10};
  nbr::NBRPipeline pipeline;
  std::shared_ptr<FuzzClock> clock = std::make_shared<FuzzClock>();
  nbr::NBRNetRtcpRecvNode* node = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup* setup = new FuzzSetup();
  if (size < 1)
    return 0;
  const uint8_t selector = data[0];
  setup->clock->now_ns += int64_t{selector} * 250000000;
  std::unique_ptr<nbr::NBRBuffer> buffer = nbr::NBRBuffer::Create(6);
  for (size_t i = 0; i < 4; ++i) {
    if (selector & (1u << i))
      buffer->network_info()->pipeline_ids.insert(kFuzzPipelines[i]);
  }
  if (selector & 0x10)
    buffer->network_info()->pipeline_ids.insert(99);  // not bound
  auto memory = std::make_unique<nbr::NBRCpuMemory>(size - 1);
  memory->append(data + 1, size - 1);
  buffer->append_memory(std::move(memory));
  setup->node->ProcessForTesting(*buffer);
  return 0;
}
