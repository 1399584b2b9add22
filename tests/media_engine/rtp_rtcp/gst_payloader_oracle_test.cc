// H.264 and VexoVC1 (H.265 NAL syntax) against GStreamer's RTP payloaders
// and depayloaders. GStreamer's packets are written as an RFC 4571 stream
// (rtpstreampay) to a file of the test, and our packets are read back the
// same way (rtpstreamdepay), so no socket is involved. Our depacketized NAL
// units must equal the source's; the streams GStreamer rebuilds from our
// packets must hold the source's NAL units and decode to the same frames
// (ffmpeg framemd5).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/rtp_rtcp/rtp_format_vexovc1.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"

namespace nbr {
namespace gst_payloader_oracle_test {

using NalList = std::vector<std::vector<uint8_t>>;

enum class GstCodec { kH264, kH265 };

bool GstIsAud(GstCodec codec, const std::vector<uint8_t>& nal) {
  if (nal.empty())
    return true;
  return codec == GstCodec::kH264 ? (nal[0] & 0x1F) == 9
                                  : ((nal[0] >> 1) & 0x3F) == 35;
}

// Without access unit delimiters (the payloaders drop them, the parsers
// insert them) and without the zero octets a byte stream may trail a NAL
// unit with.
NalList GstComparable(GstCodec codec, NalList list) {
  NalList out;
  for (auto& nal : list) {
    if (GstIsAud(codec, nal))
      continue;
    while (nal.size() > 2 && nal.back() == 0)
      nal.pop_back();
    out.push_back(std::move(nal));
  }
  return out;
}

NalList GstNalUnits(const std::vector<uint8_t>& stream) {
  NalList out;
  auto memory = StreamMemory::FromAnnexB(stream.data(), stream.size());
  if (!memory)
    return out;
  for (const auto& f : memory->fragments())
    out.emplace_back(memory->data() + f.offset,
                     memory->data() + f.offset + f.length);
  return out;
}

// RFC 4571 framing: a 16-bit length before each packet.
std::vector<std::vector<uint8_t>> GstReadRtpStream(const std::string& path) {
  std::vector<uint8_t> octets = rtp_oracle::ReadFile(path);
  std::vector<std::vector<uint8_t>> packets;
  size_t pos = 0;
  while (pos + 2 <= octets.size()) {
    const size_t size = static_cast<size_t>(octets[pos] << 8 | octets[pos + 1]);
    pos += 2;
    if (pos + size > octets.size())
      break;
    packets.emplace_back(octets.begin() + pos, octets.begin() + pos + size);
    pos += size;
  }
  return packets;
}

// Frame hashes of a stream as ffmpeg decodes it.
std::vector<std::string> GstFrameHashes(const std::string& path) {
  std::string text;
  if (!rtp_oracle::RunCommand("ffmpeg -hide_banner -loglevel error -i '" +
                                  path + "' -f framemd5 - | grep -v '^#'",
                              &text))
    return {};
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.rfind(',');
    if (comma != std::string::npos)
      out.push_back(line.substr(comma + 1));
  }
  return out;
}

class GstPayloaderOracleTest : public ::testing::TestWithParam<GstCodec> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtp_oracle::HaveTool("gst-launch-1.0"))
        << "gst-launch-1.0 is missing: run scripts/install_deps.sh";
    ASSERT_TRUE(rtp_oracle::HaveTool("ffmpeg"))
        << "ffmpeg is missing: run scripts/install_deps.sh";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    codec_ = GetParam();
    source_ = dir_ + (h264() ? "/source.h264" : "/source.hevc");
    // Several slices per H.264 frame; BT.709 full-range VUI.
    const std::string encoder =
        h264() ? "-c:v libx264 -preset ultrafast -x264-params "
                 "slices=4:keyint=6 -colorspace bt709 -color_primaries bt709 "
                 "-color_trc bt709 -color_range pc -pix_fmt yuvj420p -f h264"
               : "-c:v libx265 -preset ultrafast -x265-params "
                 "log-level=error:keyint=4 -f hevc";
    std::string log;
    ASSERT_TRUE(rtp_oracle::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=640x360:rate=30 -frames:v 12 " +
            encoder + " '" + source_ + "'",
        &log))
        << log;
  }
  void TearDown() override { rtp_oracle::RemoveDir(dir_); }

  bool h264() const { return codec_ == GstCodec::kH264; }
  const char* name() const { return h264() ? "h264" : "h265"; }
  std::string EncodingName() const { return h264() ? "H264" : "H265"; }

  std::string dir_;
  std::string source_;
  GstCodec codec_ = GstCodec::kH264;
};

// GStreamer's payloader into our depacketizer.
TEST_P(GstPayloaderOracleTest, DepacketizesGstreamerPackets) {
  const std::string rtp_path = dir_ + "/gst.rtpstream";
  std::string log;
  ASSERT_TRUE(rtp_oracle::RunCommand(
      std::string("gst-launch-1.0 -q filesrc location='") + source_ + "' ! " +
          name() + "parse ! rtp" + name() +
          "pay mtu=1200 pt=96 ! rtpstreampay ! filesink location='" + rtp_path +
          "'",
      &log))
      << log;
  std::vector<std::vector<uint8_t>> datagrams = GstReadRtpStream(rtp_path);
  ASSERT_FALSE(datagrams.empty()) << "GStreamer wrote nothing: " << log;

  std::unique_ptr<NBRRtpDepacketizer> depacketizer;
  if (h264())
    depacketizer = std::make_unique<NBRH264Depacketizer>();
  else
    depacketizer = std::make_unique<NBRVexoVC1Depacketizer>();
  NalList received;
  bool saw_size = false;
  uint16_t last_sequence = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    ASSERT_TRUE(packet.Parse(datagrams[i].data(), datagrams[i].size()));
    EXPECT_LE(datagrams[i].size(), 1200u);
    if (i > 0) {
      EXPECT_EQ(static_cast<uint16_t>(last_sequence + 1),
                packet.SequenceNumber());
    }
    last_sequence = packet.SequenceNumber();
    NBRDepacketizedPayload out;
    ASSERT_TRUE(depacketizer->ParsePayload(out, packet.payload(),
                                           packet.payload_size()))
        << "packet " << i;
    if (out.width != 0) {
      EXPECT_EQ(640, out.width);
      EXPECT_EQ(360, out.height);
      saw_size = true;
    }
    const NBRNalCodecHeader& header =
        h264() ? *out.h264_header : *out.vexovc1_header;
    const size_t ap_start = h264() ? 1 : 2;
    if (header.packetization_type == 1) {
      size_t pos = ap_start;
      while (pos + 2 <= out.payload_length) {
        const size_t size = out.payload[pos] << 8 | out.payload[pos + 1];
        received.emplace_back(out.payload + pos + 2,
                              out.payload + pos + 2 + size);
        pos += 2 + size;
      }
    } else if (header.packetization_type == 2 &&
               !out.is_first_packet_in_frame) {
      ASSERT_FALSE(received.empty());
      received.back().insert(received.back().end(), out.payload,
                             out.payload + out.payload_length);
    } else {
      received.emplace_back(out.payload, out.payload + out.payload_length);
    }
  }
  EXPECT_TRUE(saw_size);
  const NalList expected =
      GstComparable(codec_, GstNalUnits(rtp_oracle::ReadFile(source_)));
  received = GstComparable(codec_, std::move(received));
  EXPECT_EQ(expected.size(), received.size());
  EXPECT_TRUE(expected == received);
}

// Our packetizer into GStreamer's depayloader.
TEST_P(GstPayloaderOracleTest, GstreamerReadsOurPackets) {
  std::vector<uint8_t> stream = rtp_oracle::ReadFile(source_);
  auto source = StreamMemory::FromAnnexB(stream.data(), stream.size());
  ASSERT_TRUE(source);
  // Access units: a new one starts at a non-slice NAL unit after a slice, or
  // at a slice that begins a picture (first_mb_in_slice 0 /
  // first_slice_segment_in_pic_flag) after a slice.
  std::vector<std::vector<std::pair<size_t, size_t>>> frames;
  bool last_was_slice = false;
  for (const auto& f : source->fragments()) {
    const uint8_t* nal = source->data() + f.offset;
    bool slice = false;
    bool first_slice = false;
    if (h264()) {
      const uint8_t type = nal[0] & 0x1F;
      slice = type == 1 || type == 5;
      first_slice = slice && f.length > 1 && (nal[1] & 0x80);
    } else {
      const uint8_t type = (nal[0] >> 1) & 0x3F;
      slice = type < 32;
      first_slice = slice && f.length > 2 && (nal[2] & 0x80);
    }
    if (frames.empty() || (last_was_slice && (!slice || first_slice)))
      frames.emplace_back();
    frames.back().emplace_back(f.offset, f.length);
    last_was_slice = slice;
  }
  ASSERT_EQ(12u, frames.size());

  // Our packets as an RFC 4571 stream.
  const std::string rtp_path = dir_ + "/ours.rtpstream";
  {
    std::ofstream out(rtp_path, std::ios::binary);
    NBRPacketizerLimits limits;
    limits.max_payload_len = 1100;
    uint16_t sequence = 2000;
    for (size_t i = 0; i < frames.size(); ++i) {
      std::unique_ptr<NBRRtpPacketizer> packetizer;
      if (h264()) {
        packetizer = std::make_unique<NBRH264Packetizer>(
            source->data(), source->size(), frames[i], limits);
      } else {
        packetizer = std::make_unique<NBRVexoVC1Packetizer>(
            source->data(), source->size(), frames[i], limits);
      }
      ASSERT_GT(packetizer->PacketCount(), 0u);
      while (packetizer->PacketCount() > 0) {
        NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
        packet.SetPayloadType(96);
        packet.SetSsrc(0x4321);
        packet.SetTimestamp(static_cast<uint32_t>(i * 3000));
        packet.SetSequenceNumber(sequence++);
        ASSERT_TRUE(packetizer->WriteNextPacket(packet));
        const std::vector<uint8_t> wire = packet.Serialize();
        const char length[2] = {static_cast<char>(wire.size() >> 8),
                                static_cast<char>(wire.size() & 0xFF)};
        out.write(length, 2);
        out.write(reinterpret_cast<const char*>(wire.data()),
                  static_cast<std::streamsize>(wire.size()));
      }
    }
  }
  const std::string out_path = dir_ + (h264() ? "/out.h264" : "/out.hevc");
  std::string log;
  ASSERT_TRUE(rtp_oracle::RunCommand(
      "gst-launch-1.0 -q filesrc location='" + rtp_path +
          "' ! 'application/x-rtp-stream,media=video,clock-rate=90000,"
          "encoding-name=" +
          EncodingName() + ",payload=96' ! rtpstreamdepay ! rtp" + name() +
          "depay ! " + name() + "parse ! 'video/x-" + name() +
          ",stream-format=byte-stream,alignment=au' ! filesink location='" +
          out_path + "'",
      &log))
      << log;
  const NalList expected = GstComparable(codec_, GstNalUnits(stream));
  const NalList got =
      GstComparable(codec_, GstNalUnits(rtp_oracle::ReadFile(out_path)));
  EXPECT_EQ(expected.size(), got.size()) << log;
  EXPECT_TRUE(expected == got);
  const std::vector<std::string> source_hashes = GstFrameHashes(source_);
  EXPECT_EQ(source_hashes.size(), 12u);
  EXPECT_EQ(source_hashes, GstFrameHashes(out_path));
}

INSTANTIATE_TEST_SUITE_P(Codecs,
                         GstPayloaderOracleTest,
                         ::testing::Values(GstCodec::kH264, GstCodec::kH265),
                         [](const ::testing::TestParamInfo<GstCodec>& info) {
                           return info.param == GstCodec::kH264
                                      ? std::string("H264")
                                      : std::string("VexoVC1");
                         });

}  // namespace gst_payloader_oracle_test
}  // namespace nbr
