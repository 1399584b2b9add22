/*
 * Operations the pipeline kinds call on nodes whose classes live in other
 * parts of the engine (the RTCP nodes, the video decode node, the video
 * encode node factory). Those classes implement the interface here, so that
 * a pipeline reaches them through the node it created by factory name
 * without depending on their libraries. A node that does not implement the
 * interface is simply not asked.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_NODE_INTERFACES_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_NODE_INTERFACES_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

// RTCP receive callbacks, installed in this order by the network transport
// pipeline.
using NBRSenderQosCallback =
    std::function<void(const uint8_t* record, size_t size)>;
using NBRNackRequestCallback =
    std::function<void(int32_t, int32_t, const std::vector<uint16_t>&)>;
using NBRRembCallback = std::function<void(uint32_t, uint64_t)>;
using NBRPacketLossCallback =
    std::function<void(uint8_t, uint8_t, uint8_t, const void*, uint32_t)>;
using NBRReportBlocksCallback =
    std::function<void(const void* blocks, int64_t, int64_t, int64_t)>;
using NBRTransportFeedbackCallback = std::function<void(const void* feedback)>;
using NBRExtendedReportCallback =
    std::function<void(int32_t, const void* record)>;

class NBRRtcpSendNodeOps {
 public:
  virtual ~NBRRtcpSendNodeOps() = default;
  virtual void register_pipeline_id(uint32_t pipeline_id) = 0;
  // `stop_senders` first stops the RTCP senders of the id.
  virtual void remove_pipeline_id(uint32_t pipeline_id, bool stop_senders) = 0;
  virtual void on_extended_report(int32_t value, const void* record) = 0;
};

class NBRRtcpReceiveNodeOps {
 public:
  virtual ~NBRRtcpReceiveNodeOps() = default;
  virtual void register_pipeline_id(uint32_t pipeline_id) = 0;
  virtual void remove_pipeline_id(uint32_t pipeline_id) = 0;
  virtual void set_sender_qos_callback(NBRSenderQosCallback cb) = 0;
  // Keeps a callback set earlier.
  virtual void set_nack_callback(NBRNackRequestCallback cb) = 0;
  virtual void set_remb_callback(NBRRembCallback cb) = 0;
  virtual void set_packet_loss_callback(NBRPacketLossCallback cb) = 0;
  virtual void set_report_blocks_callback(NBRReportBlocksCallback cb) = 0;
  virtual void set_transport_feedback_callback(
      NBRTransportFeedbackCallback cb) = 0;
  virtual void set_extended_report_callback(NBRExtendedReportCallback cb) = 0;
};

// The video decode node's render surface setter.
class NBRDecoderSurfaceOps {
 public:
  virtual ~NBRDecoderSurfaceOps() = default;
  virtual void set_surface(void* surface) = 0;
};

// A node factory that announces the codecs its nodes support
// (VideoCodecConfig words).
class NBRCodecListNodeFactory : public NBRNodeFactory {
 public:
  virtual std::vector<uint32_t> supported_codecs() const = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_NODE_INTERFACES_H_
