// RTP and RTCP speed against baselines on the same octets:
// - parse plus serialise of a 1200-octet RTP packet with three one-octet
//   extensions, next to GStreamer's gst_rtp_buffer_map with one extension
//   read;
// - packetizing one 1080p H.264 key frame (SPS, PPS and four 60 KB slices)
//   into 1200-octet packets, next to libavformat's RTP muxer writing the same
//   frame to memory: once with the frame copied into its stream memory (as
//   a frame arriving from elsewhere is) and once with the stream memory
//   reading the caller's frame in place, as libavformat reads its packet;
//   both count heap allocations (operator new) per packet; a third form
//   makes each packet as a copy of a header template, as the send node
//   does (no peer: its headers carry extensions);
// - building and parsing a typical RTCP compound (SR, SDES, REMB, NACK,
//   transport feedback);
// - the RTCP nodes: one received datagram (SR, RR, NACK) through the receive
//   node's dispatch over bound pipelines, and one periodic report of the
//   RTCP sender (RR, SDES, XR) built and handed over.
#include <string.h>

#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/common/ratio_report.h"
#include "benchmark/benchmark.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "media_engine/video/nbr_video_stream_memory.h"

extern "C" {
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

const nbr::RtpExtensionMap kBenchMap = {
    {nbr::kRtpExtensionAudioLevel, 1},
    {nbr::kRtpExtensionTransportSequenceNumber, 3},
    {nbr::kRtpExtensionAbsoluteSendTime, 5}};

std::vector<uint8_t> BenchRtpPacket() {
  nbr::NBRNetRtpPacket packet =
      nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kBenchMap);
  packet.SetPayloadType(96);
  packet.SetSequenceNumber(1234);
  packet.SetTimestamp(90000);
  packet.SetSsrc(0x12345678);
  packet.AllocateExtension(nbr::kRtpExtensionAudioLevel, 1).data[0] = 0x85;
  nbr::NBRRtpSpan seq =
      packet.AllocateExtension(nbr::kRtpExtensionTransportSequenceNumber, 2);
  seq.data[0] = 1;
  seq.data[1] = 2;
  memset(packet.AllocateExtension(nbr::kRtpExtensionAbsoluteSendTime, 3).data,
         7, 3);
  size_t payload = 1200 - packet.headers_size();
  memset(packet.AllocatePayload(payload), 0x5A, payload);
  return packet.Serialize();
}

void BM_RtpParseAndCopyTo(benchmark::State& state) {
  std::vector<uint8_t> wire = BenchRtpPacket();
  std::vector<uint8_t> out(wire.size());
  for (auto _ : state) {
    nbr::NBRNetRtpPacket packet =
        nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kBenchMap);
    packet.Parse(wire.data(), wire.size());
    nbr::NBRRtpSpan seq =
        packet.GetExtension(nbr::kRtpExtensionTransportSequenceNumber);
    benchmark::DoNotOptimize(seq.data);
    packet.CopyTo(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtpParseAndCopyTo);

void BM_GstRtpBufferMap(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  std::vector<uint8_t> wire = BenchRtpPacket();
  std::vector<uint8_t> out(wire.size());
  for (auto _ : state) {
    // Same work as ours: take the datagram into a buffer, map it, read one
    // extension, copy it out.
    GstBuffer* buffer = gst_buffer_new_memdup(wire.data(), wire.size());
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
      gpointer data = nullptr;
      guint size = 0;
      gst_rtp_buffer_get_extension_onebyte_header(&rtp, 3, 0, &data, &size);
      benchmark::DoNotOptimize(data);
      gst_rtp_buffer_unmap(&rtp);
    }
    gst_buffer_extract(buffer, 0, out.data(), out.size());
    gst_buffer_unref(buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GstRtpBufferMap);

std::vector<uint8_t> BenchKeyFrameAnnexB() {
  std::vector<uint8_t> frame;
  auto add = [&frame](uint8_t header, size_t size) {
    const uint8_t start[] = {0, 0, 0, 1};
    frame.insert(frame.end(), start, start + 4);
    frame.push_back(header);
    for (size_t i = 1; i < size; ++i)
      frame.push_back(static_cast<uint8_t>(i * 13 % 251 + 1));  // no 00 00
  };
  add(0x67, 24);
  add(0x68, 6);
  for (int slice = 0; slice < 4; ++slice)
    add(0x65, 60000);
  return frame;
}

// `reference`: the stream memory reads the frame in place; `from_template`:
// each packet is made as the send node makes its middle packets, a copy of
// a template whose header carries three extensions, written afterwards.
void BenchH264KeyFramePacketize(benchmark::State& state,
                                bool reference,
                                bool from_template = false) {
  std::vector<uint8_t> annexb = BenchKeyFrameAnnexB();
  nbr::NBRPacketizerLimits limits;
  limits.max_payload_len = 1200;
  size_t packets = 0;
  size_t total_packets = 0;
  nbr::NBRNetRtpPacket model =
      nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kBenchMap);
  model.SetPayloadType(96);
  model.SetSsrc(0x12345678);
  model.AllocateExtension(nbr::kRtpExtensionAudioLevel, 1).data[0] = 1;
  model.AllocateExtension(nbr::kRtpExtensionTransportSequenceNumber, 2);
  model.AllocateExtension(nbr::kRtpExtensionAbsoluteSendTime, 3);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    auto frame = nbr::NBRBuffer::Create(nbr::kEncodedVideo);
    frame->encoded_video_info()->codec_type = 0;
    frame->append_memory(reference ? nbr::StreamMemory::FromAnnexBReference(
                                         annexb.data(), annexb.size())
                                   : nbr::StreamMemory::FromAnnexB(
                                         annexb.data(), annexb.size()));
    auto packetizer = nbr::CreatePacketizer(*frame, limits);
    packets = packetizer->PacketCount();
    for (size_t i = 0; i < packets; ++i) {
      nbr::NBRNetRtpPacket packet =
          nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kBenchMap);
      if (from_template)
        packet.CopyFrom(model);
      packet.SetSequenceNumber(static_cast<uint16_t>(i));
      packetizer->WriteNextPacket(packet);
      benchmark::DoNotOptimize(packet.payload());
    }
    total_packets += packets;
  }
  const uint64_t allocations =
      vexo_bench::HeapAllocations() - allocations_before;
  state.counters["packets"] = static_cast<double>(packets);
  state.counters["allocs_per_packet"] =
      total_packets ? static_cast<double>(allocations) /
                          static_cast<double>(total_packets)
                    : 0.0;
  state.SetItemsProcessed(state.iterations());
}

void BM_H264KeyFramePacketize(benchmark::State& state) {
  BenchH264KeyFramePacketize(state, false);
}
BENCHMARK(BM_H264KeyFramePacketize)->Unit(benchmark::kMicrosecond);

void BM_H264KeyFramePacketizeInPlace(benchmark::State& state) {
  BenchH264KeyFramePacketize(state, true);
}
BENCHMARK(BM_H264KeyFramePacketizeInPlace)->Unit(benchmark::kMicrosecond);

void BM_H264KeyFramePacketizeFromTemplate(benchmark::State& state) {
  BenchH264KeyFramePacketize(state, false, true);
}
BENCHMARK(BM_H264KeyFramePacketizeFromTemplate)->Unit(benchmark::kMicrosecond);

struct BenchSink {
  size_t packets = 0;
};

int BenchWritePacket(void* opaque, uint8_t* /*buf*/, int /*size*/) {
  static_cast<BenchSink*>(opaque)->packets++;
  return 0;
}

void BM_LibavformatRtpKeyFrame(benchmark::State& state) {
  std::vector<uint8_t> annexb = BenchKeyFrameAnnexB();
  size_t packets = 0;
  for (auto _ : state) {
    BenchSink sink;
    AVFormatContext* ctx = nullptr;
    avformat_alloc_output_context2(&ctx, nullptr, "rtp", nullptr);
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_H264;
    stream->codecpar->width = 1920;
    stream->codecpar->height = 1080;
    stream->time_base = AVRational{1, 90000};
    const int kIoSize = 1200;
    uint8_t* io_buffer = static_cast<uint8_t*>(av_malloc(kIoSize));
    ctx->pb = avio_alloc_context(io_buffer, kIoSize, 1, &sink, nullptr,
                                 BenchWritePacket, nullptr);
    ctx->pb->max_packet_size = kIoSize;
    ctx->packet_size = kIoSize;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "payload_type", "96", 0);
    if (avformat_write_header(ctx, &options) >= 0) {
      AVPacket* pkt = av_packet_alloc();
      pkt->data = annexb.data();
      pkt->size = static_cast<int>(annexb.size());
      pkt->pts = 0;
      pkt->dts = 0;
      pkt->flags = AV_PKT_FLAG_KEY;
      av_write_frame(ctx, pkt);
      pkt->data = nullptr;
      pkt->size = 0;
      av_packet_free(&pkt);
      av_write_trailer(ctx);
    }
    av_dict_free(&options);
    packets = sink.packets;
    av_freep(&ctx->pb->buffer);
    avio_context_free(&ctx->pb);
    avformat_free_context(ctx);
  }
  state.counters["packets"] = static_cast<double>(packets);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibavformatRtpKeyFrame)->Unit(benchmark::kMicrosecond);

void BenchCollect(void* context, const uint8_t* data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->assign(data, data + length);
}

void BM_RtcpCompoundBuildAndParse(benchmark::State& state) {
  for (auto _ : state) {
    nbr::SenderReport sr;
    sr.SetSenderSsrc(1);
    sr.SetNtp(0x1234567890ull);
    nbr::ReportBlock block;
    block.SetMediaSsrc(2);
    sr.AddReportBlock(block);
    nbr::Sdes sdes;
    sdes.AddCName(1, "bench-cname");
    nbr::Remb remb;
    remb.SetBitrateBps(2500000);
    remb.SetSsrcs({2});
    nbr::Nack nack;
    nack.SetMediaSsrc(2);
    nack.SetPacketIds({100, 101, 105, 130, 131});
    nbr::TransportFeedback tf;
    tf.SetBase(1000, 5000000);
    for (int i = 0; i < 50; ++i)
      tf.AddReceivedPacket(static_cast<uint16_t>(1000 + i), 5000000 + i * 2000);
    nbr::CompoundPacket compound;
    compound.Append(&sr);
    compound.Append(&sdes);
    compound.Append(&remb);
    compound.Append(&nack);
    compound.Append(&tf);
    std::vector<uint8_t> datagram;
    compound.Build(nbr::kRtcpMaxDatagramSize, &datagram, BenchCollect);

    const uint8_t* p = datagram.data();
    const uint8_t* end = p + datagram.size();
    size_t parsed = 0;
    while (p < end) {
      nbr::CommonHeader header;
      if (!header.Parse(p, static_cast<size_t>(end - p)))
        break;
      switch (header.type()) {
        case nbr::SenderReport::kPacketType: {
          nbr::SenderReport r;
          parsed += r.Parse(header);
          break;
        }
        case nbr::Sdes::kPacketType: {
          nbr::Sdes r;
          parsed += r.Parse(header);
          break;
        }
        case nbr::Psfb::kPacketType: {
          nbr::Remb r;
          parsed += r.Parse(header);
          break;
        }
        case nbr::Rtpfb::kPacketType:
          if (header.fmt() == nbr::Nack::kFeedbackMessageType) {
            nbr::Nack r;
            parsed += r.Parse(header);
          } else {
            nbr::TransportFeedback r;
            parsed += r.Parse(header);
          }
          break;
      }
      p = header.NextPacket();
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtcpCompoundBuildAndParse);

class BenchClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{1000} * 1000000000;
};

class BenchQueue : public nbr::NBRTaskQueue {
 public:
  bool post_task(std::unique_ptr<nbr::NBRQueuedTask>) override { return true; }
  bool post_delayed_task(std::unique_ptr<nbr::NBRQueuedTask>,
                         uint32_t) override {
    return true;
  }
  bool set_priority(int) override { return true; }
  bool is_current() override { return true; }
};

void BM_RtcpReceiveNodeDatagram(benchmark::State& state) {
  nbr::NBRNodeFactoryRegistry registry;
  registry.set("rtcp_recv", std::make_unique<nbr::NBRNetRtcpRecvNodeFactory>());
  nbr::NBRMessageManager manager;
  nbr::NBRGlobalContext context(0);
  nbr::NBRPipelineDescription description{9, 10};
  nbr::NBRPipeline pipeline(&registry, &context, "net", &manager, &description);
  context.add_video_send_pipeline(31, 3, 1);
  context.add_video_recv_pipeline(32, true);
  nbr::NBRNetworkContext* send = context.find_network_context(31);
  send->is_sender = true;
  send->media_kind = 2;
  send->ssrc_list = {0xA1, 0xA2, 0xA3};
  nbr::NBRNetworkContext* receive = context.find_network_context(32);
  receive->media_kind = 2;
  receive->ssrc_list = {0xB1};
  nbr::RtcpRecvNodeParams params;
  params.task_queue = std::make_shared<BenchQueue>();
  auto clock = std::make_shared<BenchClock>();
  params.clock = clock;
  auto* node = static_cast<nbr::NBRNetRtcpRecvNode*>(
      pipeline.create_node("NRtR", "rtcp_recv", &params));
  node->add_pipeline(31);
  node->add_pipeline(32);
  size_t blocks = 0;
  node->set_receiver_report_callback(
      [&blocks](const std::vector<nbr::RtcpReportBlockInfo>& list, int64_t,
                int64_t, uint32_t) { blocks += list.size(); });
  node->set_nack_callback(nbr::NBRNetRtcpRecvNode::NackCallback(
      [](uint32_t, uint32_t, const std::vector<uint16_t>&) {}));

  nbr::SenderReport sr;
  sr.SetSenderSsrc(0xB1);
  sr.SetPacketCount(100);
  sr.SetOctetCount(100000);
  nbr::ReceiverReport rr;
  rr.SetSenderSsrc(0x77);
  nbr::ReportBlock block;
  block.SetMediaSsrc(0xA1);
  block.SetLastSr(0x12345678);
  rr.AddReportBlock(block);
  nbr::Nack nack;
  nack.SetSenderSsrc(0x77);
  nack.SetMediaSsrc(0xA1);
  nack.SetPacketIds({100, 101, 105, 130, 131});
  nbr::CompoundPacket compound;
  compound.Append(&sr);
  compound.Append(&rr);
  compound.Append(&nack);
  std::vector<uint8_t> datagram;
  compound.Build(nbr::kRtcpMaxDatagramSize, &datagram, BenchCollect);
  std::unique_ptr<nbr::NBRBuffer> buffer = nbr::NBRBuffer::Create(6);
  buffer->network_info()->pipeline_ids = {31, 32};
  auto memory = std::make_unique<nbr::NBRCpuMemory>(datagram.size());
  memory->append(datagram.data(), datagram.size());
  buffer->append_memory(std::move(memory));
  for (auto _ : state) {
    clock->now_ns += 1000000;
    benchmark::DoNotOptimize(node->ProcessForTesting(*buffer));
  }
  state.SetItemsProcessed(state.iterations());
  if (blocks != static_cast<size_t>(state.iterations()))
    state.SkipWithError("report blocks were not handed over");
}
BENCHMARK(BM_RtcpReceiveNodeDatagram);

void BM_RtcpSenderPeriodicReport(benchmark::State& state) {
  nbr::NBRGlobalContext context(0);
  context.add_video_recv_pipeline(32, true);
  nbr::NBRNetworkContext* network = context.find_network_context(32);
  network->media_kind = 2;
  network->rtcp_ssrcs = {0xC1};
  network->ssrc = 0xB1;
  network->rrtr_enabled = true;
  network->cname = "bench-cname";
  auto clock = std::make_shared<BenchClock>();
  nbr::NBRNetRtcpSender sender(
      32, clock, &context, [](std::function<void()>, int64_t) {}, 0);
  size_t octets = 0;
  sender.SetSendCallback([&octets](const std::vector<uint8_t>& datagram) {
    octets += datagram.size();
  });
  for (auto _ : state) {
    clock->now_ns += int64_t{2000} * 1000000;
    sender.Process();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["octets_per_report"] =
      static_cast<double>(octets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RtcpSenderPeriodicReport);

}  // namespace

VEXO_BENCH_RATIO_MAIN({
    {"BM_RtpParseAndCopyTo", "BM_GstRtpBufferMap"},
    {"BM_H264KeyFramePacketize", "BM_LibavformatRtpKeyFrame"},
    {"BM_H264KeyFramePacketizeInPlace", "BM_LibavformatRtpKeyFrame"},
})
