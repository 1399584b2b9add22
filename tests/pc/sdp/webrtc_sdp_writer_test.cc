#include <gtest/gtest.h>

#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

std::unique_ptr<JsepSessionDescription> MakeJsep(
    std::unique_ptr<SessionDescription> desc) {
  return std::make_unique<JsepSessionDescription>(SdpType::kOffer,
                                                  std::move(desc), "1234", "2");
}

std::unique_ptr<AudioMediaDescription> OpusSection() {
  auto audio = std::make_unique<AudioMediaDescription>();
  audio->protocol = "UDP/TLS/RTP/SAVPF";
  audio->rtcp_mux = true;
  AudioCodec opus(111, "opus", 48000, 0, 2);
  opus.SetParam("minptime", "10");
  opus.SetParam("useinbandfec", "1");
  opus.AddFeedbackParam(CodecFeedbackParam("transport-cc", ""));
  audio->codecs.push_back(opus);
  StreamParams stream;
  stream.id = "t0";
  stream.set_stream_ids({"s0"});
  stream.ssrcs = {1111};
  stream.cname = "c0";
  stream.content_type = 1;
  audio->streams.push_back(stream);
  return audio;
}

TEST(SdpWriterTest, WorkedExample) {
  auto desc = std::make_unique<SessionDescription>();
  desc->AddContent("0", CONTENT_PROTOCOL_RTP, OpusSection());
  ContentGroup bundle("BUNDLE");
  bundle.AddContentName("0");
  desc->AddGroup(bundle);
  auto jdesc = MakeJsep(std::move(desc));
  EXPECT_EQ(
      "v=0\r\n"
      "o=- 1234 2 IN IP4 127.0.0.1\r\n"
      "s=-\r\n"
      "t=0 0\r\n"
      "a=pli-relay\r\n"
      "a=nimbra-exts:rscp\r\n"
      "a=group:BUNDLE 0\r\n"
      "a=msid-semantic: WMS s0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "c=IN IP4 0.0.0.0\r\n"
      "a=rtcp:9 IN IP4 0.0.0.0\r\n"
      "a=mid:0\r\n"
      "a=sendrecv\r\n"
      "a=rtcp-mux\r\n"
      "a=rtpmap:111 opus/48000/2\r\n"
      "a=rtcp-fb:111 transport-cc\r\n"
      "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
      "a=ssrc:1111 cname:c0\r\n"
      "a=ssrc:1111 msid:s0 t0\r\n"
      "a=ssrc:1111 mslabel:s0\r\n"
      "a=ssrc:1111 label:t0\r\n"
      "a=content:main\r\n"
      "a=kvfec-type:rsfec\r\n"
      "a=rsfec-version:1\r\n",
      SdpSerialize(*jdesc));
}

TEST(SdpWriterTest, EmptyDescriptions) {
  JsepSessionDescription none(SdpType::kOffer);
  EXPECT_EQ("", SdpSerialize(none));
  JsepSessionDescription empty(SdpType::kAnswer,
                               std::make_unique<SessionDescription>(), "", "");
  EXPECT_EQ(
      "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=pli-relay\r\n"
      "a=nimbra-exts:rscp\r\na=msid-semantic: WMS\r\n",
      SdpSerialize(empty));
}

std::string WriteOne(std::unique_ptr<MediaDescription> media,
                     bool rejected = false,
                     bool bundle_only = false,
                     int msid_signaling = kMsidSignalingSsrcAttribute) {
  auto desc = std::make_unique<SessionDescription>();
  desc->set_msid_signaling(msid_signaling);
  desc->AddContent("m", CONTENT_PROTOCOL_RTP, rejected, bundle_only,
                   std::move(media));
  return SdpSerialize(*MakeJsep(std::move(desc)));
}

bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos;
}

TEST(SdpWriterTest, PortsAddressesAndBandwidth) {
  auto audio = OpusSection();
  audio->connection_address = rtc::SocketAddress("192.0.2.1", 5004);
  audio->bandwidth = 64999;
  std::string text = WriteOne(std::move(audio));
  EXPECT_TRUE(Has(text, "m=audio 5004 UDP/TLS/RTP/SAVPF 111"));
  EXPECT_TRUE(Has(text, "c=IN IP4 192.0.2.1"));
  EXPECT_TRUE(Has(text, "b=AS:64"));

  auto small = OpusSection();
  small->bandwidth = 999;
  EXPECT_EQ(std::string::npos, WriteOne(std::move(small)).find("b=AS"));

  auto rejected = OpusSection();
  text = WriteOne(std::move(rejected), true, false);
  EXPECT_TRUE(Has(text, "m=audio 0 UDP/TLS/RTP/SAVPF 111"));
  EXPECT_FALSE(Has(text, "a=bundle-only"));
  text = WriteOne(OpusSection(), false, true);
  EXPECT_TRUE(Has(text, "m=audio 0 UDP/TLS/RTP/SAVPF 111"));
  EXPECT_TRUE(Has(text, "a=bundle-only"));

  auto no_codecs = std::make_unique<AudioMediaDescription>();
  no_codecs->protocol = "RTP/AVP";
  EXPECT_TRUE(Has(WriteOne(std::move(no_codecs)), "m=audio 9 RTP/AVP 0"));
}

TEST(SdpWriterTest, RtcpDestinationFromCandidates) {
  auto desc = std::make_unique<SessionDescription>();
  desc->AddContent("0", CONTENT_PROTOCOL_RTP, OpusSection());
  desc->AddTransport(ContentTransport("0", TransportDescription("u", "p")));
  auto jdesc = MakeJsep(std::move(desc));
  auto add = [&](int component, const char* proto, const char* ip,
                 const char* type) {
    Candidate c(component, proto, rtc::SocketAddress(ip, 1000 + component), 1,
                "", "", type, 0, "f");
    JsepIceCandidate jc("0", 0, c);
    EXPECT_TRUE(jdesc->AddCandidate(&jc));
  };
  add(2, "udp", "10.0.0.1", "relay");
  add(2, "udp", "2001:db8::1", "local");
  add(2, "tcp", "10.0.0.9", "relay");
  add(1, "udp", "10.0.0.7", "relay");
  std::string text = SdpSerialize(*jdesc);
  EXPECT_TRUE(Has(text, "a=rtcp:1002 IN IP4 10.0.0.1")) << text;
  // Candidate lines carry no ufrag and never the password.
  EXPECT_TRUE(
      Has(text, "a=candidate:f 2 udp 1 10.0.0.1 1002 typ relay generation 0"));
  EXPECT_EQ(std::string::npos, text.find(" ufrag "));
}

TEST(SdpWriterTest, TransportLines) {
  auto desc = std::make_unique<SessionDescription>();
  desc->AddContent("0", CONTENT_PROTOCOL_RTP, OpusSection());
  const uint8_t digest[] = {0x0A, 0x1B};
  rtc::SSLFingerprint fp("sha-256", digest, 2);
  TransportDescription td({"trickle", "renomination"}, "ufrag", "pwd",
                          ICEMODE_LITE, CONNECTIONROLE_NONE, &fp);
  desc->AddTransport(ContentTransport("0", td));
  std::string text = SdpSerialize(*MakeJsep(std::move(desc)));
  EXPECT_TRUE(Has(text, "a=ice-lite"));
  EXPECT_TRUE(Has(text, "a=ice-ufrag:ufrag"));
  EXPECT_TRUE(Has(text, "a=ice-pwd:pwd"));
  EXPECT_TRUE(Has(text, "a=ice-options:trickle renomination"));
  EXPECT_TRUE(Has(text, "a=fingerprint:sha-256 0A:1B"));
  EXPECT_EQ(std::string::npos, text.find("a=setup"));
}

TEST(SdpWriterTest, SctpSections) {
  auto data = std::make_unique<DataMediaDescription>();
  data->protocol = "DTLS/SCTP";
  data->use_sctpmap = true;
  DataCodec sctp(108, "GOOGLE-SCTP-DATA");
  sctp.SetParam("x-google-port", 5001);
  data->codecs.push_back(sctp);
  auto desc = std::make_unique<SessionDescription>();
  desc->AddContent("d", CONTENT_PROTOCOL_SCTP, std::move(data));
  std::string text = SdpSerialize(*MakeJsep(std::move(desc)));
  EXPECT_TRUE(Has(text, "m=application 9 DTLS/SCTP 5001"));
  EXPECT_TRUE(Has(text, "a=sctpmap:5001 webrtc-datachannel 1024"));
  EXPECT_EQ(std::string::npos, text.find("a=rtcp:"));

  auto data2 = std::make_unique<DataMediaDescription>();
  data2->protocol = "UDP/DTLS/SCTP";
  data2->codecs.push_back(sctp);
  desc = std::make_unique<SessionDescription>();
  desc->AddContent("d", CONTENT_PROTOCOL_SCTP, std::move(data2));
  text = SdpSerialize(*MakeJsep(std::move(desc)));
  EXPECT_TRUE(Has(text, "m=application 9 UDP/DTLS/SCTP webrtc-datachannel"));
  EXPECT_TRUE(Has(text, "a=sctp-port:5000"));
}

TEST(SdpWriterTest, MsidLines) {
  auto audio = OpusSection();
  audio->streams[0].set_stream_ids({});
  audio->streams[0].id = "t1";
  std::string text =
      WriteOne(std::move(audio), false, false, kMsidSignalingMediaSection);
  EXPECT_TRUE(Has(text, "a=msid:- t1"));
  EXPECT_EQ(std::string::npos, text.find("a=ssrc:1111 msid"));

  auto two = OpusSection();
  two->streams.push_back(two->streams[0]);
  text = WriteOne(std::move(two), false, false, kMsidSignalingMediaSection);
  EXPECT_EQ(std::string::npos, text.find("a=msid:"));

  auto big = OpusSection();
  big->streams[0].ssrcs = {4294967295u};
  text = WriteOne(std::move(big));
  EXPECT_NE(std::string::npos, text.find("a=ssrc:4294967295 cname:c0\r\n"
                                         "a=ssrc:4294967295 msid:s0 t0\r\n"
                                         "a=ssrc:4294967295 mslabel:s0\r\n"
                                         "a=ssrc:4294967295 label:t0\r\n"));
}

TEST(SdpWriterTest, PtimeLines) {
  auto audio = std::make_unique<AudioMediaDescription>();
  audio->protocol = "RTP/AVP";
  AudioCodec a(0, "PCMU", 8000, 0, 1);
  a.SetParam("ptime", "40");
  a.SetParam("maxptime", "60");
  a.SetParam("minptime", "10");
  AudioCodec b(8, "PCMA", 8000, 0, 1);
  b.SetParam("ptime", "20");
  b.SetParam("maxptime", "30");
  AudioCodec c(9, "G722", 8000, 0, 1);
  c.SetParam("ptime", "10ms");
  audio->codecs = {a, b, c};
  auto copy = std::make_unique<AudioMediaDescription>(*audio);
  std::string text = WriteOne(std::move(audio));
  EXPECT_NE(std::string::npos, text.find("a=maxptime:30\r\na=ptime:20\r\n"));
  EXPECT_TRUE(Has(text, "a=rtpmap:0 PCMU/8000"));
  // ptime and maxptime never go into fmtp; minptime does.
  EXPECT_TRUE(Has(text, "a=fmtp:0 minptime=10"));
  EXPECT_EQ(std::string::npos, text.find("a=fmtp:8"));
  copy->codecs[0].SetParam("minptime", "25");
  EXPECT_TRUE(Has(WriteOne(std::move(copy)), "a=ptime:25"));
}

TEST(SdpWriterTest, VideoWildcardFeedbackAndContentRoles) {
  auto video = std::make_unique<VideoMediaDescription>();
  video->protocol = "UDP/TLS/RTP/SAVPF";
  VideoCodec wildcard;
  wildcard.id = -1;
  wildcard.AddFeedbackParam(CodecFeedbackParam("nack", "pli"));
  video->codecs.push_back(wildcard);
  StreamParams speaker;
  speaker.id = "t";
  speaker.cname = "c";
  speaker.ssrcs = {1};
  speaker.content_type = 3;
  video->streams.push_back(speaker);
  video->kvfec_type = kKvfecTypeNone;
  std::string text = WriteOne(std::move(video));
  EXPECT_EQ(std::string::npos, text.find("a=rtpmap"));
  EXPECT_TRUE(Has(text, "a=rtcp-fb:* nack pli"));
  EXPECT_EQ(std::string::npos, text.find("a=content"));
  EXPECT_EQ(std::string::npos, text.find("kvfec"));
}

TEST(SdpWriterTest, FecLinesOnceAfterLastSection) {
  auto desc = std::make_unique<SessionDescription>();
  desc->AddContent("a", CONTENT_PROTOCOL_RTP, OpusSection());
  desc->AddContent("b", CONTENT_PROTOCOL_RTP, OpusSection());
  std::string text = SdpSerialize(*MakeJsep(std::move(desc)));
  const std::string tail = "a=kvfec-type:rsfec\r\na=rsfec-version:1\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
  EXPECT_EQ(text.find("kvfec-type"), text.rfind("kvfec-type"));
}

TEST(SdpWriterTest, MsidSemanticListsFirstAudioAndVideoOnly) {
  auto desc = std::make_unique<SessionDescription>();
  auto v1 = std::make_unique<VideoMediaDescription>();
  v1->protocol = "RTP/AVP";
  StreamParams s;
  s.id = "t";
  s.set_stream_ids({"zeta", "alpha"});
  v1->streams.push_back(s);
  auto v2 = std::make_unique<VideoMediaDescription>(*v1);
  v2->streams[0].set_stream_ids({"other"});
  desc->AddContent("v1", CONTENT_PROTOCOL_RTP, std::move(v1));
  desc->AddContent("v2", CONTENT_PROTOCOL_RTP, std::move(v2));
  EXPECT_TRUE(Has(SdpSerialize(*MakeJsep(std::move(desc))),
                  "a=msid-semantic: WMS alpha zeta"));
}

}  // namespace
}  // namespace vexo
