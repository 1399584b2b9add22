/*
 * NBRNetFecGeneratorNode ("net_fec_generator", named "NFG..." in the send
 * pipelines): protects one outgoing stream with Reed-Solomon FEC. Each batch
 * of RTP packets (one frame) is RED-wrapped and grouped by the FEC
 * generator; the media batch goes on first, then the FEC packets made for
 * it. The protection strength is read per batch from the stream's send
 * context (audio set, or video key-frame and delta-frame sets), raised to the
 * configured minimum FEC counts; the fixed settings (payload types, group
 * size, maximum FEC multiple) are read on entering kPlaying and on a
 * configuration message (4000, field 4002 naming the node).
 *
 * Packets are never dropped here: without a generator, or when the
 * generator refuses a packet, media pass unchanged. All work runs under the
 * node mutex; the protection sets are copied under their owners' mutexes.
 * InstallFecNodeFactories installs this node's factory and the packet
 * recovery node's into the media engine's factory table by name.
 */
#ifndef MEDIA_ENGINE_NET_FEC_NBR_NET_FEC_GENERATOR_NODE_H_
#define MEDIA_ENGINE_NET_FEC_NBR_NET_FEC_GENERATOR_NODE_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/framework/nbr_node.h"
#include "media_engine/net/fec/nbr_net_rs_fec_generator.h"
#include "media_engine/net/fec_protection_params.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRAudioSendSubpipelineContext;
class NBRVideoSendSubpipelineContext;

// The configuration message type and results of the FEC nodes.
constexpr int32_t kFecConfigurationMessage = 4000;
constexpr int32_t kFecNoOutputPort = 1002;

class NBRNetFecGeneratorNode : public NBRNode {
 public:
  NBRNetFecGeneratorNode(NBRNodeFactory* factory,
                         const NBRNetFecGeneratorSettings& settings);
  ~NBRNetFecGeneratorNode() override;

  int32_t on_message(const NBRMessage& message) override;
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;

  // The protection of the next batch: the stream's set raised to the
  // configured minimum FEC counts (key frames: the key-frame minimum, and
  // at least 25 per minimum packet of rate).
  FecProtectionParams CurrentProtectionParams(bool key_frame);

  // Read access for tests.
  bool has_generator() const;
  size_t group_size() const;
  uint32_t ssrc() const { return ssrc_; }

 private:
  void ConfigureLocked();
  void ReadLimitsLocked();
  NBROutputPort* OutputPort();

  mutable std::recursive_mutex mutex_;
  const int32_t stream_index_;
  uint32_t ssrc_ = 0;
  int32_t media_kind_ = 0;
  int32_t minimum_floor_ = 0;
  int32_t key_frame_minimum_ = 0;
  size_t group_size_ = 8;
  bool dtx_flush_ = false;
  bool stronger_protection_ = false;
  NBRGlobalContext* global_context_ = nullptr;
  NBRNetworkContext* network_context_ = nullptr;
  NBRAudioSendSubpipelineContext* audio_send_ = nullptr;
  NBRVideoSendSubpipelineContext* video_send_ = nullptr;
  std::unique_ptr<NBRNetRsFecGenerator> generator_;
};

using NBRNetFecGeneratorNodeFactory =
    NBRSettingsNodeFactory<NBRNetFecGeneratorNode, NBRNetFecGeneratorSettings>;

// Hands a batch to the next node buffer by buffer (the list push of the
// node framework): 0, or the first error.
int32_t NBRFecPushList(NBROutputPort* output, NBRBufferBatch& batch);

// Installs the factories of "net_fec_generator" and "packet_recovery" into
// the media engine's table. Call before the first media engine is made.
void InstallFecNodeFactories();

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_NBR_NET_FEC_GENERATOR_NODE_H_
