// Stands between the transport node and one RTP transport of the
// peer-connection layer: turns the transport's signals (RTCP received, packet
// sent, SRTP unprotect-failure counts) into callbacks of the node, forwards
// the node's sends, keeps the ids of the pipelines that use the transport and
// owns the demuxer sinks the node registers, one per pipeline id. All
// pipelines on one transport share one adapter.
//
// Lives on the transport's real-time thread: construction and destruction
// hop onto it by a synchronous invoke, so the adapter may be made and dropped
// from another thread; every other call is made on that thread. The
// transport is not owned and must outlive the adapter.
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_RTP_TRANSPORT_ADAPTER_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_RTP_TRANSPORT_ADAPTER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/sigslot.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"

namespace rtc {
class Thread;
}

namespace vexo {
class RtpTransport;
}

namespace nbr {

class NBRNetRtpTransportAdapter : public rtc::SignalReceiver {
 public:
  using PipelineIdSet = std::unordered_set<uint32_t>;
  using RtcpReceivedCallback = std::function<
      void(rtc::CopyOnWriteBuffer*, int64_t, std::shared_ptr<PipelineIdSet>)>;
  using PacketSentCallback = std::function<void(const rtc::SentPacket&)>;
  using FailureCountCallback = std::function<void(int)>;

  // `thread` null: the calls run inline on the caller's thread.
  NBRNetRtpTransportAdapter(vexo::RtpTransport* rtp_transport,
                            rtc::Thread* thread);
  ~NBRNetRtpTransportAdapter() override;

  NBRNetRtpTransportAdapter(const NBRNetRtpTransportAdapter&) = delete;
  NBRNetRtpTransportAdapter& operator=(const NBRNetRtpTransportAdapter&) =
      delete;

  vexo::RtpTransport* rtp_transport() const { return rtp_transport_; }

  // An empty callback swallows its notification.
  void set_rtcp_received_callback(RtcpReceivedCallback callback);
  void set_packet_sent_callback(PacketSentCallback callback);
  void set_rtcp_unprotect_failures_callback(FailureCountCallback callback);
  void set_rtp_unprotect_failures_callback(FailureCountCallback callback);

  // Forward to the transport; the result is not used.
  void SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                     const rtc::PacketOptions& options,
                     int flags);
  void SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                      const rtc::PacketOptions& options,
                      int flags);

  // Takes the sink (a sink stored for the id before is deleted) and registers
  // it with the transport's demuxer; returns the transport's answer.
  bool RegisterSink(const RtpDemuxerCriteria& criteria,
                    std::unique_ptr<RtpPacketSink> sink,
                    uint32_t pipeline_id);
  // Unregisters and deletes the id's sink (the transport is asked even when
  // there is none); returns the transport's answer.
  bool UnregisterSink(uint32_t pipeline_id);

  void AddPipeline(uint32_t pipeline_id);
  void RemovePipeline(uint32_t pipeline_id);
  const PipelineIdSet& pipeline_ids() const { return *pipeline_ids_; }
  size_t sink_count() const { return sinks_.size(); }

 private:
  void OnRtcpPacketReceived(rtc::CopyOnWriteBuffer* packet,
                            int64_t packet_time_us);
  void OnPacketSent(const rtc::SentPacket& sent_packet);
  void OnRtcpUnprotectFailures(int32_t count);
  void OnRtpUnprotectFailures(int32_t count);
  // The transport is going: nothing may reach it any more, and its demuxer
  // takes the registered sinks with it.
  void OnTransportDestroyed(vexo::RtpTransport* rtp_transport);
  template <typename Fn>
  void OnThread(const char* location, Fn fn);

  std::map<uint32_t, std::unique_ptr<RtpPacketSink>> sinks_;
  std::shared_ptr<PipelineIdSet> pipeline_ids_;
  RtcpReceivedCallback rtcp_received_;
  vexo::RtpTransport* rtp_transport_;
  rtc::Thread* const thread_;
  PacketSentCallback packet_sent_;
  FailureCountCallback rtcp_unprotect_failures_;
  FailureCountCallback rtp_unprotect_failures_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_RTP_TRANSPORT_ADAPTER_H_
