// The H.264 packetizer's output, octet for octet, for a table of frames:
// every packet's serialised form, marker, sequence number, timestamp and
// payload size go into one digest per frame, recorded from the packetizer
// as it was before its packets and buffers came from a pool. A change in
// any packet (payload header, FU-A or STAP-A split, marker, header octets)
// changes the digest.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {
namespace h264_packet_output_test {

struct OutputNal {
  uint8_t header;
  size_t size;
};

// An Annex B frame: 4-octet start codes before the first and every third
// NAL unit, 3-octet ones elsewhere; bodies without 00 00 runs.
std::vector<uint8_t> OutputAnnexB(const std::vector<OutputNal>& nals) {
  std::vector<uint8_t> frame;
  for (size_t k = 0; k < nals.size(); ++k) {
    if (k % 3 == 0)
      frame.push_back(0);
    frame.insert(frame.end(), {0, 0, 1});
    frame.push_back(nals[k].header);
    for (size_t i = 1; i < nals[k].size; ++i)
      frame.push_back(static_cast<uint8_t>((i * 31 + k * 7) % 251 + 1));
  }
  return frame;
}

uint64_t OutputFnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t OutputFnvValue(uint64_t h, uint64_t v) {
  uint8_t octets[8];
  for (int i = 0; i < 8; ++i)
    octets[i] = static_cast<uint8_t>(v >> (8 * i));
  return OutputFnv(h, octets, 8);
}

const RtpExtensionMap kOutputMap = {{kRtpExtensionAudioLevel, 1},
                                    {kRtpExtensionTransportSequenceNumber, 3},
                                    {kRtpExtensionAbsoluteSendTime, 5}};

enum OutputPacketSource {
  kFreshPackets = 0,
  // Copies of a template with an extension, as the send node makes its
  // middle packets.
  kTemplateCopies = 1,
};

struct OutputResult {
  size_t packets = 0;
  uint64_t digest = 14695981039346656037ull;
};

// `in_place`: the stream memory reads `annexb` instead of copying it;
// `keep`: every packet lives to the end (no packet room is reused within
// the frame).
OutputResult OutputPacketize(const std::vector<uint8_t>& annexb,
                             const NBRPacketizerLimits& limits,
                             OutputPacketSource source,
                             bool in_place = false,
                             bool keep = false) {
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = 0;
  frame->append_memory(
      in_place ? StreamMemory::FromAnnexBReference(annexb.data(), annexb.size())
               : StreamMemory::FromAnnexB(annexb.data(), annexb.size()));
  std::vector<NBRNetRtpPacket> kept;
  auto packetizer = CreatePacketizer(*frame, limits);
  OutputResult result;
  NBRNetRtpPacket model = NBRNetRtpPacket::Create(kOutputMap, 1450);
  model.SetPayloadType(96);
  model.SetSsrc(0x11223344);
  model.SetTimestamp(90000);
  NBRRtpSpan level = model.AllocateExtension(kRtpExtensionAudioLevel, 1);
  if (!level.empty())
    level.data[0] = 0x33;
  const size_t count = packetizer->PacketCount();
  for (size_t i = 0; i < count; ++i) {
    NBRNetRtpPacket packet;
    if (source == kFreshPackets) {
      packet = NBRNetRtpPacket::CreateWithDefaultCapacity(kOutputMap);
      packet.SetPayloadType(96);
      packet.SetSsrc(0x55667788);
      packet.SetTimestamp(static_cast<uint32_t>(3000 + i));
    } else {
      packet = NBRNetRtpPacket::Create(kOutputMap, 1450);
      packet.CopyFrom(model);
    }
    packet.SetSequenceNumber(static_cast<uint16_t>(65530 + i));
    EXPECT_TRUE(packetizer->WriteNextPacket(packet)) << i;
    std::vector<uint8_t> wire = packet.Serialize();
    result.digest = OutputFnvValue(result.digest, wire.size());
    result.digest = OutputFnv(result.digest, wire.data(), wire.size());
    result.digest = OutputFnvValue(result.digest, packet.Marker());
    result.digest = OutputFnvValue(result.digest, packet.SequenceNumber());
    result.digest = OutputFnvValue(result.digest, packet.Timestamp());
    result.digest = OutputFnvValue(result.digest, packet.payload_size());
    ++result.packets;
    if (keep)
      kept.push_back(std::move(packet));
  }
  NBRNetRtpPacket extra = NBRNetRtpPacket::Create();
  EXPECT_FALSE(packetizer->WriteNextPacket(extra));
  return result;
}

NBRPacketizerLimits OutputLimits(int32_t max,
                                 int32_t first = 0,
                                 int32_t last = 0,
                                 int32_t single = 0,
                                 uint64_t target = 0,
                                 int32_t mode = NonInterleaved) {
  NBRPacketizerLimits limits;
  limits.max_payload_len = max;
  limits.first_packet_reduction = first;
  limits.last_packet_reduction = last;
  limits.single_packet_reduction = single;
  limits.split_target_octets = target;
  limits.packetization_mode = mode;
  return limits;
}

std::vector<OutputNal> OutputManyNals() {
  std::vector<OutputNal> nals = {{0x67, 24}, {0x68, 6}};
  for (size_t k = 0; k < 40; ++k)
    nals.push_back({0x41, 1 + (k * 977) % 3000});
  return nals;
}

std::vector<OutputNal> OutputKeyFrame() {
  std::vector<OutputNal> nals = {{0x67, 24}, {0x68, 6}};
  for (int k = 0; k < 4; ++k)
    nals.push_back({0x65, 60000});
  return nals;
}

struct OutputCase {
  const char* name;
  std::vector<OutputNal> nals;
  NBRPacketizerLimits limits;
  size_t packets;
  uint64_t fresh_digest;
  uint64_t template_digest;
};

std::vector<OutputCase> OutputCases() {
  return {
      {"small single NAL",
       {{0x41, 100}},
       OutputLimits(1200),
       1,
       0xf75f3a05235cb062ull,
       0x06b65f58ec7b887eull},
      {"STAP-A",
       {{0x67, 24}, {0x68, 6}, {0x65, 300}, {0x65, 200}},
       OutputLimits(1200),
       1,
       0x312e213b0adf7432ull,
       0xf7c54395bc9e2270ull},
      {"key frame 240 KB", OutputKeyFrame(), OutputLimits(1200), 205,
       0x51f9588f898549f2ull, 0xa8049c70c93bea9cull},
      {"key frame with reductions", OutputKeyFrame(),
       OutputLimits(1180, 20, 12, 30), 205, 0xc7117a7e8e5c5332ull,
       0x7e3d3acafe8961f4ull},
      {"many NAL units", OutputManyNals(), OutputLimits(1200, 8, 4, 10), 71,
       0x3a80d480ef9b9a2full, 0x3c2f46f00d2a98faull},
      {"even split", OutputManyNals(), OutputLimits(1200, 0, 0, 0, 700), 80,
       0xcd05bb83213daebeull, 0x97c04e3127798a3eull},
      {"exactly the payload",
       {{0x65, 1200}},
       OutputLimits(1200),
       2,
       0x9647ec437cfd1ef9ull,
       0x3ef8d0285804a0e9ull},
      {"one over the payload",
       {{0x65, 1201}},
       OutputLimits(1200),
       2,
       0xf79c34a8666699a2ull,
       0xba3779d757bfeb78ull},
      {"one under the payload",
       {{0x65, 1199}},
       OutputLimits(1200),
       1,
       0x7e673a317d7e99d0ull,
       0x5b2af1be9cbe3ba2ull},
      {"two FU-A pieces exactly",
       {{0x65, 2 * 1198 + 1}},
       OutputLimits(1200),
       2,
       0xf117fff79fd0d0b8ull,
       0xba36a51412d058beull},
      {"STAP-A exactly full",
       {{0x67, 600}, {0x68, 1200 - 600 - 1 - 2 - 2 - 2}},
       OutputLimits(1200),
       1,
       0x5acb7cebb2d51491ull,
       0xf2e261ae27b02121ull},
      {"single NAL unit mode",
       {{0x67, 24}, {0x68, 6}, {0x65, 1200}, {0x41, 17}},
       OutputLimits(1200, 0, 0, 0, 0, SingleNalUnit),
       4,
       0xe9c62d8f60ac1123ull,
       0x21600def25451f6full},
  };
}

TEST(H264PacketOutputTest, PacketsEqualRecordedOutput) {
  for (const OutputCase& c : OutputCases()) {
    std::vector<uint8_t> annexb = OutputAnnexB(c.nals);
    OutputResult fresh = OutputPacketize(annexb, c.limits, kFreshPackets);
    OutputResult copies = OutputPacketize(annexb, c.limits, kTemplateCopies);
    EXPECT_EQ(c.packets, fresh.packets) << c.name;
    EXPECT_EQ(c.packets, copies.packets) << c.name;
    EXPECT_EQ(c.fresh_digest, fresh.digest) << c.name;
    EXPECT_EQ(c.template_digest, copies.digest) << c.name;
    OutputResult in_place =
        OutputPacketize(annexb, c.limits, kFreshPackets, true, false);
    EXPECT_EQ(c.fresh_digest, in_place.digest) << c.name;
    OutputResult kept =
        OutputPacketize(annexb, c.limits, kTemplateCopies, true, true);
    EXPECT_EQ(c.template_digest, kept.digest) << c.name;
  }
}

}  // namespace h264_packet_output_test
}  // namespace nbr
