// Walks one datagram as a compound RTCP packet and parses every packet with
// the class its type selects, as the receive node does. Every packet that
// parses is rebuilt; the rebuilt octets must parse again and rebuild to the
// same octets.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/feedback_stream_change.h"
#include "media_engine/rtp_rtcp/feedback_stream_count.h"
#include "media_engine/rtp_rtcp/fir.h"
#include "media_engine/rtp_rtcp/first_rtp_fb.h"
#include "media_engine/rtp_rtcp/frame_ack.h"
#include "media_engine/rtp_rtcp/mlos.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/net_quality_reports.h"
#include "media_engine/rtp_rtcp/packet_loss.h"
#include "media_engine/rtp_rtcp/performance_notify.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/system_info_feedback.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace {

std::vector<uint8_t> Octets(const nbr::RtcpPacket& packet) {
  rtc::CopyOnWriteBuffer buffer = packet.BuildBuffer();
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Parses, rebuilds, parses the rebuilt octets and checks they rebuild the
// same. Packets that the system never builds skip the rebuild.
template <typename T>
void Check(const nbr::CommonHeader& header, bool rebuild = true) {
  T packet;
  if (!packet.Parse(header) || !rebuild)
    return;
  std::vector<uint8_t> built = Octets(packet);
  if (built.empty())
    return;
  nbr::CommonHeader again_header;
  if (!again_header.Parse(built.data(), built.size()))
    abort();
  T again;
  if (!again.Parse(again_header))
    abort();
  if (Octets(again) != built)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  while (p < end) {
    nbr::CommonHeader header;
    if (!header.Parse(p, static_cast<size_t>(end - p)))
      break;
    switch (header.type()) {
      case nbr::SenderReport::kPacketType:
        Check<nbr::SenderReport>(header);
        break;
      case nbr::ReceiverReport::kPacketType:
        Check<nbr::ReceiverReport>(header);
        break;
      case nbr::Sdes::kPacketType:
        Check<nbr::Sdes>(header);
        break;
      case nbr::Bye::kPacketType:
        Check<nbr::Bye>(header);
        break;
      case nbr::App::kPacketType:
        Check<nbr::App>(header);
        Check<nbr::FeedbackStreamChange>(header, false);
        Check<nbr::FeedbackStreamCount>(header, false);
        Check<nbr::PerformanceNotify>(header);
        Check<nbr::NetFeedback>(header);
        Check<nbr::SystemInfoFeedback>(header);
        break;
      case nbr::Rtpfb::kPacketType:
        if (header.fmt() == nbr::Nack::kFeedbackMessageType)
          Check<nbr::Nack>(header);
        else if (header.fmt() == nbr::TransportFeedback::kFeedbackMessageType)
          Check<nbr::TransportFeedback>(header);
        else if (header.fmt() == nbr::FirstRtpFb::kFeedbackMessageType)
          Check<nbr::FirstRtpFb>(header);
        else
          Check<nbr::QosFeedback>(header, false);
        break;
      case nbr::Psfb::kPacketType:
        switch (header.fmt()) {
          case nbr::Pli::kFeedbackMessageType:
            Check<nbr::Pli>(header);
            break;
          case nbr::Fir::kFeedbackMessageType:
            Check<nbr::Fir>(header);
            break;
          case nbr::Mlos::kFeedbackMessageType:
            Check<nbr::Mlos>(header);
            break;
          case nbr::PacketLoss::kFeedbackMessageType:
            Check<nbr::PacketLoss>(header);
            break;
          case nbr::FrameAck::kFeedbackMessageType:
            Check<nbr::FrameAck>(header, false);
            break;
          case nbr::Remb::kFeedbackMessageType:
            Check<nbr::Remb>(header);
            break;
        }
        break;
      case nbr::ExtendedReports::kPacketType:
        Check<nbr::ExtendedReports>(header);
        break;
      case nbr::NetQualityReports::kPacketType:
        Check<nbr::NetQualityReports>(header);
        break;
    }
    p = header.NextPacket();
  }
  return 0;
}
