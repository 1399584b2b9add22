// Packets built by python3-aiortc's RTP and RTCP classes are read by our
// parsers, and aiortc reads what ours build.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"

namespace nbr {
namespace aiortc_peer_test {

// Runs a python3 program and returns its standard output.
std::string AiortcRun(const std::string& dir, const std::string& program) {
  std::string path = dir + "/peer.py";
  FILE* f = fopen(path.c_str(), "w");
  EXPECT_NE(nullptr, f);
  if (!f)
    return "";
  fputs(program.c_str(), f);
  fclose(f);
  std::string out;
  EXPECT_TRUE(rtp_oracle::RunCommand("/usr/bin/python3 '" + path + "'", &out))
      << out;
  return out;
}

std::vector<uint8_t> AiortcHex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (!isxdigit(text[i]))
      break;
    out.push_back(
        static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

class AiortcPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_TRUE(
        rtp_oracle::RunCommand("/usr/bin/python3 -c 'import aiortc'", &out))
        << "python3-aiortc is missing: run scripts/install_deps.sh";
    dir_ = rtp_oracle::MakeTempDir();
  }
  void TearDown() override { rtp_oracle::RemoveDir(dir_); }
  std::string dir_;
};

TEST_F(AiortcPeerTest, OurParsersReadAiortcRtcp) {
  std::string out = AiortcRun(dir_, R"(
from aiortc.rtp import *
sr = RtcpSrPacket(ssrc=0x11111111,
    sender_info=RtcpSenderInfo(ntp_timestamp=0xE123456789ABCDEF,
        rtp_timestamp=90000, packet_count=10, octet_count=12000),
    reports=[RtcpReceiverInfo(ssrc=0x22222222, fraction_lost=25,
        packets_lost=-2, highest_sequence=70000, jitter=33, lsr=0x45670000,
        dlsr=0x10000)])
sdes = RtcpSdesPacket(chunks=[RtcpSourceInfo(ssrc=0x11111111,
    items=[(1, b'aiortc-cname'), (2, b'name')])])
nack = RtcpRtpfbPacket(fmt=1, ssrc=0x11111111, media_ssrc=0x22222222,
    lost=[100, 101, 116, 117])
pli = RtcpPsfbPacket(fmt=1, ssrc=0x11111111, media_ssrc=0x22222222)
remb = RtcpPsfbPacket(fmt=15, ssrc=0x11111111, media_ssrc=0,
    fci=pack_remb_fci(1000000, [0x22222222]))
bye = RtcpByePacket(sources=[0x11111111, 0x33333333])
print((bytes(sr) + bytes(sdes) + bytes(nack) + bytes(pli) + bytes(remb) +
       bytes(bye)).hex())
)");
  std::vector<uint8_t> data = AiortcHex(out);
  ASSERT_FALSE(data.empty()) << out;
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  std::vector<uint8_t> types;
  while (p < end) {
    CommonHeader header;
    ASSERT_TRUE(header.Parse(p, static_cast<size_t>(end - p)));
    types.push_back(header.type());
    switch (header.type()) {
      case SenderReport::kPacketType: {
        SenderReport sr;
        ASSERT_TRUE(sr.Parse(header));
        EXPECT_EQ(0xE123456789ABCDEFull, sr.ntp());
        EXPECT_EQ(12000u, sr.sender_octet_count());
        ASSERT_EQ(1u, sr.report_blocks().size());
        EXPECT_EQ(-2, sr.report_blocks()[0].cumulative_lost_signed());
        EXPECT_EQ(70000u, sr.report_blocks()[0].extended_high_seq_num());
        EXPECT_EQ(0x10000u, sr.report_blocks()[0].delay_since_last_sr());
        break;
      }
      case Sdes::kPacketType: {
        Sdes sdes;
        ASSERT_TRUE(sdes.Parse(header));
        ASSERT_EQ(1u, sdes.chunks().size());
        EXPECT_EQ("aiortc-cname", sdes.chunks()[0].cname);
        break;
      }
      case Rtpfb::kPacketType: {
        Nack nack;
        ASSERT_TRUE(nack.Parse(header));
        EXPECT_EQ((std::vector<uint16_t>{100, 101, 116, 117}),
                  nack.packet_ids());
        break;
      }
      case Psfb::kPacketType:
        if (header.fmt() == Pli::kFeedbackMessageType) {
          Pli pli;
          ASSERT_TRUE(pli.Parse(header));
          EXPECT_EQ(0x22222222u, pli.media_ssrc());
        } else {
          Remb remb;
          ASSERT_TRUE(remb.Parse(header));
          EXPECT_EQ(1000000u, remb.bitrate_bps());
          EXPECT_EQ(std::vector<uint32_t>{0x22222222}, remb.ssrcs());
        }
        break;
      case Bye::kPacketType: {
        Bye bye;
        ASSERT_TRUE(bye.Parse(header));
        EXPECT_EQ(0x11111111u, bye.sender_ssrc());
        EXPECT_EQ(std::vector<uint32_t>{0x33333333}, bye.csrcs());
        break;
      }
    }
    p = header.NextPacket();
  }
  EXPECT_EQ((std::vector<uint8_t>{200, 202, 205, 206, 206, 203}), types);
}

TEST_F(AiortcPeerTest, AiortcReadsOurRtcpAndRtp) {
  SenderReport sr;
  sr.SetSenderSsrc(0x11111111);
  sr.SetNtp(0xE123456789ABCDEFull);
  sr.SetRtpTimestamp(90000);
  ReportBlock block;
  block.SetMediaSsrc(0x22222222);
  block.SetCumulativeLost(-2);
  block.SetExtHighestSeqNum(70000);
  sr.AddReportBlock(block);
  Nack nack;
  nack.SetSenderSsrc(0x11111111);
  nack.SetMediaSsrc(0x22222222);
  nack.SetPacketIds({100, 101, 116, 117});
  Remb remb;
  remb.SetSenderSsrc(0x11111111);
  remb.SetBitrateBps(1000000);
  remb.SetSsrcs({0x22222222});
  Bye bye;
  bye.SetSenderSsrc(0x11111111);
  CompoundPacket compound;
  compound.Append(&sr);
  compound.Append(&nack);
  compound.Append(&remb);
  compound.Append(&bye);
  std::vector<uint8_t> rtcp = rtcp_test::BuildOctets(compound);

  const RtpExtensionMap map = {{kRtpExtensionAudioLevel, 1},
                               {kRtpExtensionMid, 4}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::CreateWithDefaultCapacity(map);
  packet.SetPayloadType(111);
  packet.SetSequenceNumber(4242);
  packet.SetTimestamp(48000);
  packet.SetSsrc(0x55555555);
  AudioLevelExtension::Write(
      packet.AllocateExtension(kRtpExtensionAudioLevel, 1).data, 1, true, 30);
  packet.AllocateExtension(kRtpExtensionMid, 1).data[0] = '0';
  memcpy(packet.AllocatePayload(4), "\x01\x02\x03\x04", 4);
  std::vector<uint8_t> rtp = packet.Serialize();

  auto hex = [](const std::vector<uint8_t>& v) {
    std::string s;
    char b[3];
    for (uint8_t o : v) {
      snprintf(b, sizeof(b), "%02x", o);
      s += b;
    }
    return s;
  };
  std::string out = AiortcRun(dir_, R"(
from aiortc.rtp import *
from aiortc.rtcrtpparameters import RTCRtpHeaderExtensionParameters, RTCRtpParameters
packets = RtcpPacket.parse(bytes.fromhex(')" +
                                        hex(rtcp) + R"('))
sr, nack, remb, bye = packets
print(type(sr).__name__, hex(sr.sender_info.ntp_timestamp), sr.reports[0].packets_lost,
      sr.reports[0].highest_sequence)
print(type(nack).__name__, nack.lost)
print(type(remb).__name__, unpack_remb_fci(remb.fci))
print(type(bye).__name__, bye.sources)
ext = HeaderExtensionsMap()
ext.configure(RTCRtpParameters(headerExtensions=[
    RTCRtpHeaderExtensionParameters(id=1, uri='urn:ietf:params:rtp-hdrext:ssrc-audio-level'),
    RTCRtpHeaderExtensionParameters(id=4, uri='urn:ietf:params:rtp-hdrext:sdes:mid')]))
rtp = RtpPacket.parse(bytes.fromhex(')" +
                                        hex(rtp) + R"('), ext)
print('rtp', rtp.payload_type, rtp.sequence_number, hex(rtp.ssrc), rtp.extensions.audio_level, rtp.extensions.mid, rtp.payload.hex())
)");
  EXPECT_NE(std::string::npos,
            out.find("RtcpSrPacket 0xe123456789abcdef -2 70000"))
      << out;
  EXPECT_NE(std::string::npos, out.find("RtcpRtpfbPacket [100, 101, 116, 117]"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find("RtcpPsfbPacket (1000000, [572662306])"))
      << out;
  EXPECT_NE(std::string::npos, out.find("RtcpByePacket [286331153]")) << out;
  EXPECT_NE(std::string::npos,
            out.find("rtp 111 4242 0x55555555 (True, 30) 0 01020304"))
      << out;
}

}  // namespace aiortc_peer_test
}  // namespace nbr
