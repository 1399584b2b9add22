#include <gtest/gtest.h>

#include "base/rtc/logging.h"
#include "pc/sdp/content_lookup.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

constexpr char kSessionHead[] =
    "v=0\r\n"
    "o=- 1234 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n";

struct Parsed {
  bool ok = false;
  SdpParseError error;
  std::unique_ptr<JsepSessionDescription> jdesc;
  const SessionDescription* desc() const { return jdesc->description(); }
};

Parsed Parse(const std::string& text) {
  Parsed p;
  p.jdesc = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  p.ok = SdpDeserialize(text, p.jdesc.get(), &p.error);
  return p;
}

std::string WithSection(const std::string& section) {
  return std::string(kSessionHead) + section;
}

TEST(SdpReaderTest, SessionLevel) {
  Parsed p = Parse(kSessionHead);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.desc()->contents().empty());
  EXPECT_FALSE(p.desc()->msid_supported());
  EXPECT_EQ("1234", p.jdesc->session_id());
  EXPECT_EQ("2", p.jdesc->session_version());

  p = Parse(std::string(kSessionHead) + "a=msid-semantic: wms\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.desc()->msid_supported());
  p = Parse(std::string(kSessionHead) + "a=msid-semantic: W M S\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.desc()->msid_supported());
}

TEST(SdpReaderTest, SessionFailures) {
  struct Case {
    std::string text;
    std::string line;
    std::string description;
  } cases[] = {
      {"", "", "Expect line: v="},
      {"v=0\r\no=- 1 2 IN IP4\r\n", "o=- 1 2 IN IP4", "Expects 6 fields."},
      {"v=0\r\no=- 1 2 IN IP4 1.2.3.4 x\r\n", "o=- 1 2 IN IP4 1.2.3.4 x",
       "Expects 6 fields."},
      {"v=0\r\no=- 1 2 IN IP4 h\r\ns=-\r\nu=x\r\ni=y\r\nt=0 0\r\n", "i=y",
       "Expect line: t="},
      {std::string(kSessionHead) + "a=fingerprint:sha-1 00\r\n"
                                   "a=fingerprint:bogus\r\n",
       "a=fingerprint:bogus",
       "Can't have multiple fingerprint attributes at the same level."},
      {std::string(kSessionHead) + "x=unknown\r\n", "x=unknown",
       "Expects m line."},
      // An unknown media type fails the parse instead of dropping the rest.
      {WithSection("m=text 9 RTP/AVP 0\r\na=mid:t\r\n"
                   "m=audio 9 RTP/AVP 0\r\n"),
       "m=text 9 RTP/AVP 0", "Unsupported media type: m=text 9 RTP/AVP 0"},
      {WithSection("m=audio 9 RTP/AVP\r\n"), "m=audio 9 RTP/AVP",
       "Expects at least 4 fields."},
      {WithSection("m=audio 70000 RTP/AVP 0\r\n"), "m=audio 70000 RTP/AVP 0",
       "The port number is invalid"},
      {WithSection("m=audio -1 RTP/AVP 0\r\n"), "m=audio -1 RTP/AVP 0",
       "The port number is invalid"},
      {WithSection("m=audio 9 RTP/AVP 111  103\r\n"),
       "m=audio 9 RTP/AVP 111  103", "Invalid value: ."},
      // A payload type outside 0..127 comes back with a reason.
      {WithSection("m=video 9 RTP/AVP 200\r\n"), "m=video 9 RTP/AVP 200",
       "Invalid payload type: 200."},
      {std::string(kSessionHead) +
           "a=extmap:1 urn:ietf:params:rtp-hdrext:toffset\r\n"
           "m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n"
           "a=extmap:2 urn:3gpp:video-orientation\r\n",
       "", "The a=extmap MUST be either all session level or all media level."},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.text);
    EXPECT_FALSE(p.ok) << c.text;
    EXPECT_EQ(c.line, p.error.line) << c.text;
    EXPECT_EQ(c.description, p.error.description) << c.text;
  }
}

TEST(SdpReaderTest, UnterminatedLines) {
  // An unterminated first m= line is not read.
  Parsed p = Parse(WithSection("m=audio 9 RTP/AVP 0"));
  EXPECT_FALSE(p.ok);
  EXPECT_EQ("Expects m line.", p.error.description);
  // An unterminated later m= line is dropped silently.
  p = Parse(
      WithSection("m=audio 9 RTP/AVP 0\r\na=mid:a\r\nm=video 9 RTP/AVP 96"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(1u, p.desc()->contents().size());
  // Inside a section, an unterminated last line fails the section.
  p = Parse(WithSection("m=audio 9 RTP/AVP 0\r\na=mid:a"));
  EXPECT_FALSE(p.ok);
  EXPECT_EQ("Invalid SDP line.", p.error.description);
  EXPECT_EQ("a=mid:a", p.error.line);
}

TEST(SdpReaderTest, RejectedAndBundleOnly) {
  Parsed p =
      Parse(WithSection("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 "
                        "VP8/90000\r\na=mid:v\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.desc()->contents()[0].rejected);
  p =
      Parse(WithSection("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 "
                        "VP8/90000\r\na=mid:v\r\na=bundle-only\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.desc()->contents()[0].rejected);
  EXPECT_TRUE(p.desc()->contents()[0].bundle_only);
  p =
      Parse(WithSection("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 "
                        "VP8/90000\r\na=mid:v\r\na=bundle-only\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.desc()->contents()[0].rejected);
  EXPECT_FALSE(p.desc()->contents()[0].bundle_only);
}

TEST(SdpReaderTest, CodecOrderFollowsMline) {
  Parsed p =
      Parse(WithSection("m=audio 9 UDP/TLS/RTP/SAVPF 103 111 0 \r\n"
                        "a=rtpmap:111 opus/48000/2\r\n"
                        "a=rtpmap:103 ISAC/16000\r\n"
                        "a=fmtp:111 minptime=10; useinbandfec=1\r\n"
                        "a=rtcp-fb:* nack\r\n"
                        "a=ptime:20\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const auto* audio = GetFirstAudioContentDescription(p.desc());
  ASSERT_EQ(3u, audio->codecs.size());
  EXPECT_EQ(103, audio->codecs[0].id);
  EXPECT_EQ(111, audio->codecs[1].id);
  EXPECT_EQ(0, audio->codecs[2].id);
  EXPECT_EQ("PCMU", audio->codecs[2].name);
  EXPECT_EQ(1u, audio->codecs[0].channels);
  EXPECT_EQ(2u, audio->codecs[1].channels);
  std::string v;
  EXPECT_TRUE(audio->codecs[1].GetParam("useinbandfec", &v));
  EXPECT_EQ("1", v);
  for (const auto& c : audio->codecs) {
    EXPECT_TRUE(CodecHasNack(c)) << c.ToString();
    EXPECT_TRUE(c.GetParam("ptime", &v));
    EXPECT_EQ("20", v);
  }
}

TEST(SdpReaderTest, KvfecMarkers) {
  const std::string sections =
      "m=audio 9 RTP/AVP 0\r\na=mid:a\r\n"
      "m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=mid:v\r\n";
  Parsed p = Parse(WithSection(sections + "a=kvfec-type:rsfec\r\n"
                                          "a=rsfec-version:12\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(1, p.desc()->contents()[0].description->kvfec_type);
  EXPECT_EQ(-1, p.desc()->contents()[0].description->rsfec_version);
  EXPECT_EQ(1, p.desc()->contents()[1].description->kvfec_type);
  EXPECT_EQ(1, p.desc()->contents()[1].description->rsfec_version);
  p = Parse(WithSection(sections + "a=kvfec-type:ulpfec\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(0, p.desc()->contents()[1].description->kvfec_type);
  p = Parse(WithSection(sections));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(-1, p.desc()->contents()[1].description->kvfec_type);
}

TEST(SdpReaderTest, MediaSectionFailures) {
  struct Case {
    std::string section;
    std::string line;
    std::string description;
  } cases[] = {
      {"m=audio 9 RTP/AVP 0\r\na=\r\n", "a=", "Invalid SDP line."},
      {"m=audio 9 RTP/AVP 0\r\nA=x\r\n", "A=x", "Invalid SDP line."},
      {"m=audio 9 RTP/AVP 0\r\nb=AS:-2\r\n", "b=AS:-2",
       "b=AS value can't be negative."},
      {"m=audio 9 RTP/AVP 0\r\nb=AS\r\n", "b=AS",
       "Failed to get the value of attribute: AS"},
      {"m=application 9 RTP/AVP 0\r\nb=AS:31\r\n", "b=AS:31",
       "RTP-based data channels may not send more than 30kbps."},
      {"m=audio 9 DTLS/SCTP 5000\r\na=sctp-port:5000\r\n", "a=sctp-port:5000",
       "sctp-port attribute found in non-data media description."},
      // A second SCTP port fails with a reason.
      {"m=application 9 DTLS/SCTP 5000\r\na=sctp-port:5001\r\n",
       "m=application 9 DTLS/SCTP 5000",
       "Can't have multiple sctp port attributes."},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc:1 cname\r\n", "a=ssrc:1 cname",
       "Failed to get the ssrc attribute value from cname. Expected format "
       "<attribute>:<value>."},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc:1 msid:a b c\r\n", "a=ssrc:1 msid:a b c",
       "Expected format \"msid:<identifier>[ <appdata>]\"."},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc:4294967296 cname:x\r\n",
       "a=ssrc:4294967296 cname:x", "Invalid value: 4294967296."},
      {"m=audio 9 RTP/AVP 0\r\na=msid:s1 t1\r\na=msid:s1 t2\r\n",
       "a=msid:s1 t2",
       "Two different track IDs in msid attribute in one m= section"},
      {"m=audio 9 RTP/AVP 0\r\na=msid:s1\r\n", "a=msid:s1",
       "Expects 2 fields."},
      {"m=audio 9 RTP/AVP 0\r\na=msid: t1\r\n", "a=msid: t1",
       "Missing stream ID in msid attribute."},
      {"m=audio 9 RTP/AVP 0\r\na=ssrc-group:FID 1 2 \r\n",
       "a=ssrc-group:FID 1 2 ", "Invalid value: ."},
      {"m=audio 9 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80\r\n",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80", "Expects at least 3 fields."},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=simulcast:\r\n",
       "a=simulcast:", "Simulcast attribute is empty."},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=simulcast:send "
       "1\r\na=simulcast:send 2\r\n",
       "a=simulcast:send 2", "Multiple Simulcast attributes specified."},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=simulcast:send "
       "1;;2\r\n",
       "a=simulcast:send 1;;2",
       "Malformed simulcast line: Simulcast alternative layer list is "
       "empty."},
      {"m=audio 9 RTP/AVP 111\r\na=rtpmap:111 opus\r\n", "a=rtpmap:111 opus",
       "Expected format \"<encoding name>/<clock "
       "rate>[/<encodingparameters>]\"."},
      {"m=audio 9 RTP/AVP 111\r\na=rtpmap:111 opus/48000/x\r\n",
       "a=rtpmap:111 opus/48000/x", "Invalid value: x."},
      {"m=audio 9 RTP/AVP 111\r\na=rtpmap:200 opus/48000\r\n",
       "a=rtpmap:200 opus/48000", "Invalid payload type: 200."},
      {"m=audio 9 RTP/AVP 111\r\na=fmtp:111\r\n", "a=fmtp:111",
       "Expects at least 2 fields."},
      {"m=audio 9 RTP/AVP 111\r\na=fmtp:128 a=b\r\n", "a=fmtp:128 a=b",
       "Invalid payload type: 128."},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=rtcp-fb:96\r\n",
       "a=rtcp-fb:96", "Failed to get the value of attribute: rtcp-fb"},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=rtcp-fb:-1 nack\r\n",
       "a=rtcp-fb:-1 nack", "Invalid payload type: -1."},
      {"m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 "
       "rtx/90000\r\na=fmtp:97 apt=96\r\n",
       "", "Failed to parse video codecs correctly."},
      {"m=audio 9 RTP/AVP 0\r\nc=IN IP6 10.0.0.1\r\n", "c=IN IP6 10.0.0.1",
       "Failed to parse the connection data. The address type is "
       "mismatching."},
      {"m=audio 9 RTP/AVP 0\r\nc=IN IP4 224.2.1.1/127\r\n",
       "c=IN IP4 224.2.1.1/127",
       "Failed to parse the connection data. Multicast is not currently "
       "supported."},
      {"m=audio 9 RTP/AVP 0\r\nc=ATM IP4 1.2.3.4\r\n", "c=ATM IP4 1.2.3.4",
       "Failed to parse the connection data. The network type is not "
       "currently supported."},
      {"m=audio 9 RTP/AVP 0\r\na=fingerprint:md5 00:11\r\n",
       "a=fingerprint:md5 00:11",
       "Failed to create fingerprint from the digest."},
      {"m=audio 9 RTP/AVP 0\r\na=setup:actpass:x\r\n", "a=setup:actpass:x",
       "Expects 2 fields."},
      {"m=audio 9 RTP/AVP 0\r\na=setup:both\r\n", "a=setup:both",
       "Invalid attribute value."},
      {"m=audio 9 RTP/AVP 0\r\na=extmap:1 "
       "urn:ietf:params:rtp-hdrext:encrypt "
       "urn:ietf:params:rtp-hdrext:encrypt\r\n",
       "a=extmap:1 urn:ietf:params:rtp-hdrext:encrypt "
       "urn:ietf:params:rtp-hdrext:encrypt",
       "Recursive encrypted header."},
      {"m=audio 9 RTP/AVP 0\r\na=ice-ufrag\r\n", "a=ice-ufrag",
       "Failed to get the value of attribute: ice-ufrag"},
      {"m=audio 9 RTP/AVP 0\r\na=candidate:1 1 tls 1 1.2.3.4 5 typ host\r\n",
       "candidate:1 1 tls 1 1.2.3.4 5 typ host", "Unsupported transport type."},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(WithSection(c.section));
    EXPECT_FALSE(p.ok) << c.section;
    EXPECT_EQ(c.line, p.error.line) << c.section;
    EXPECT_EQ(c.description, p.error.description) << c.section;
  }
}

TEST(SdpReaderTest, IgnoredAndAcceptedMediaLines) {
  Parsed p =
      Parse(WithSection("m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\n"
                        "c=IN IP4 host.example\r\n"
                        "b=TIAS:1000\r\n"
                        "b=AS:3000000\r\n"
                        "i=info\r\n"
                        "a=rtcp:9 IN IP4 0.0.0.0\r\n"
                        "a=rtcp-rsizex\r\n"
                        "a=rtcp-rsize\r\n"
                        "a=sendrecv\r\na=inactive\r\n"
                        "a=x-google-flag:conference\r\n"
                        "a=content:slides\r\n"
                        "a=content\r\n"
                        "a=rtpmap:96 VP8/8000\r\n"
                        "a=rtpmap:97 kvfec/90000\r\n"
                        "a=rtpmap:98 rtx/90000\r\n"
                        "a=rtcp-fb:96 nack\r\na=rtcp-fb:96 nack\r\n"
                        "a=rtcp-fb:96 x y z\r\n"
                        "a=extmap-allow-mixed\r\n"
                        "a=extmap:3/sendrecv urn:3gpp:video-orientation\r\n"
                        "a=extmap:4 urn:ietf:params:rtp-hdrext:encrypt "
                        "urn:ietf:params:rtp-hdrext:toffset\r\n"
                        "a=b-unknown:1\r\n"
                        "a=mid:v\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const auto* video = GetFirstVideoContentDescription(p.desc());
  EXPECT_EQ(2147483000, video->bandwidth);
  EXPECT_EQ(MD_INACTIVE, video->direction);
  EXPECT_TRUE(video->conference_mode);
  EXPECT_TRUE(video->rtcp_reduced_size);
  EXPECT_EQ(CONTENT_ROLE_SLIDES, video->content_role);
  EXPECT_EQ(EXTMAP_MIXED_MEDIA, video->extmap_mixed_mode);
  EXPECT_EQ("host.example", video->connection_address.hostname());
  EXPECT_EQ(9, video->connection_address.port());
  ASSERT_EQ(2u, video->codecs.size());
  EXPECT_EQ(90000, video->codecs[0].clockrate);
  EXPECT_EQ(2u, video->codecs[0].feedback_params.params().size());
  EXPECT_EQ("yz", video->codecs[0].feedback_params.params()[1].param());
  ASSERT_EQ(2u, video->rtp_header_extensions.size());
  EXPECT_EQ(RtpExtension("urn:ietf:params:rtp-hdrext:toffset", 4, true),
            video->rtp_header_extensions[1]);
  // The content line without a value was reported but did not fail.
  EXPECT_EQ("Failed to get the value of attribute: content",
            p.error.description);
}

TEST(SdpReaderTest, SctpSections) {
  Parsed p = Parse(WithSection(
      "m=application 9 DTLS/SCTP 5000\r\na=sctpmap:5000 webrtc-datachannel "
      "1024\r\na=rtcp-mux\r\na=mid:d\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const auto* data = GetFirstDataContentDescription(p.desc());
  EXPECT_TRUE(data->use_sctpmap);
  ASSERT_EQ(1u, data->codecs.size());
  int port = 0;
  EXPECT_TRUE(data->codecs[0].GetParam("x-google-port", &port));
  EXPECT_EQ(5000, port);
  EXPECT_FALSE(data->rtcp_mux);
  EXPECT_EQ(CONTENT_PROTOCOL_SCTP, p.desc()->contents()[0].protocol);

  p =
      Parse(WithSection("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                        "a=sctp-port:5000\r\na=mid:d\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  data = GetFirstDataContentDescription(p.desc());
  EXPECT_FALSE(data->use_sctpmap);
  ASSERT_EQ(1u, data->codecs.size());
}

TEST(SdpReaderTest, StreamsFromMsidAndSsrcLines) {
  Parsed p =
      Parse(WithSection("m=audio 9 RTP/AVP 0\r\na=mid:a\r\n"
                        "a=msid:s1 t1\r\na=msid:s2 t1\r\n"));
  ASSERT_TRUE(p.ok);
  const auto* audio = GetFirstAudioContentDescription(p.desc());
  ASSERT_EQ(1u, audio->streams.size());
  EXPECT_EQ("t1", audio->streams[0].id);
  EXPECT_EQ((std::vector<std::string>{"s1", "s2"}),
            audio->streams[0].stream_ids());
  EXPECT_TRUE(audio->streams[0].ssrcs.empty());
  EXPECT_EQ(kMsidSignalingMediaSection, p.desc()->msid_signaling());

  p = Parse(WithSection("m=audio 9 RTP/AVP 0\r\na=mid:a\r\na=msid:- t1\r\n"));
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(GetFirstAudioContentDescription(p.desc())->streams.empty());

  p = Parse(
      WithSection("m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\na=mid:v\r\n"
                  "a=ssrc-group:FID 1 2\r\na=ssrc-group:FID 3 4\r\n"
                  "a=ssrc:1 cname:c\r\na=ssrc:1 msid:s t\r\n"
                  "a=ssrc:2 cname:c\r\na=ssrc:2 msid:s t\r\n"
                  "a=ssrc:5 label:nolabel\r\n"
                  "a=ssrc:6 cname:c6\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const auto* video = GetFirstVideoContentDescription(p.desc());
  ASSERT_EQ(2u, video->streams.size());
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), video->streams[0].ssrcs);
  ASSERT_EQ(1u, video->streams[0].ssrc_groups.size());
  EXPECT_EQ(SsrcGroup("FID", {1, 2}), video->streams[0].ssrc_groups[0]);
  // SSRC 6 has ssrc msid signaling but no msid: an 8-character random id.
  EXPECT_EQ(8u, video->streams[1].id.size());
  EXPECT_EQ(kMsidSignalingSsrcAttribute, p.desc()->msid_signaling());

  p =
      Parse(WithSection("m=audio 9 RTP/AVP 0\r\na=mid:a\r\n"
                        "a=ssrc:7 cname:c\r\na=ssrc:7 mslabel:ms1\r\n"
                        "a=ssrc:7 label:t1\r\na=ssrc:8 cname:d\r\n"));
  ASSERT_TRUE(p.ok);
  audio = GetFirstAudioContentDescription(p.desc());
  ASSERT_EQ(2u, audio->streams.size());
  EXPECT_EQ("t1", audio->streams[0].id);
  EXPECT_EQ("ms1", audio->streams[0].first_stream_id());
  EXPECT_EQ("default", audio->streams[1].first_stream_id());
}

TEST(SdpReaderTest, RidsAndSimulcast) {
  const std::string head =
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=rtpmap:96 VP8/90000\r\n"
      "a=rtpmap:97 H264/90000\r\na=mid:v\r\na=msid:s t\r\n";
  Parsed p = Parse(WithSection(head + "a=rid:\r\n"
                                      "a=rid:1 recv\r\n"
                                      "a=rid:2 send pt=98\r\n"
                                      "a=rid:3 send pt=96,98\r\n"
                                      "a=rid:4 send\r\na=rid:4 send\r\n"
                                      "a=rid:5 sendx\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const auto* video = GetFirstVideoContentDescription(p.desc());
  ASSERT_EQ(1u, video->streams.size());
  const auto& rids = video->streams[0].rids;
  ASSERT_EQ(2u, rids.size());
  EXPECT_EQ("1", rids[0].rid);
  EXPECT_EQ("3", rids[1].rid);
  EXPECT_EQ((std::vector<int>{96}), rids[1].payload_types);
  EXPECT_FALSE(video->HasSimulcast());

  p = Parse(WithSection(head +
                        "a=rid:1 send\r\na=rid:2 send\r\na=rid:3 recv\r\n"
                        "a=rid:4 send\r\n"
                        "a=simulcast:send 1,2;4;9 recv 3;4\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  video = GetFirstVideoContentDescription(p.desc());
  // 9 has no description, 4 is in both directions: both dropped.
  EXPECT_EQ("send 1,2 recv 3", SerializeSimulcastSpec(video->simulcast));
  ASSERT_EQ(2u, video->streams[0].rids.size());
  ASSERT_TRUE(video->receive_rid_stream.has_value());
  EXPECT_EQ("3", video->receive_rid_stream->rids[0].rid);
}

TEST(SdpReaderTest, CandidatesTakeSectionCredentials) {
  Parsed p = Parse(WithSection(
      "m=audio 9 RTP/AVP 0\r\na=mid:a\r\na=ice-ufrag:sess\r\n"
      "a=ice-pwd:secret\r\n"
      "a=candidate:1 1 udp 2122260223 192.168.1.5 50000 typ host "
      "generation 0 ufrag other pwd other\r\n"
      "a=candidate:2 1 udp 1686052607 203.0.113.9 50001 typ srflx raddr "
      "192.168.1.5 rport 50000 generation 0\r\n"));
  ASSERT_TRUE(p.ok) << p.error.description;
  const JsepCandidateCollection* coll = p.jdesc->candidates(0);
  ASSERT_EQ(2u, coll->count());
  EXPECT_EQ("sess", coll->at(0)->candidate().username());
  EXPECT_EQ("secret", coll->at(0)->candidate().password());
  EXPECT_EQ("a", coll->at(0)->sdp_mid());
  // The srflx candidate is preferred as the section's address.
  EXPECT_EQ("203.0.113.9", p.desc()
                               ->contents()[0]
                               .description->connection_address.ipaddr()
                               .ToString());
}

TEST(SdpReaderTest, FailedLinesNeverCarrySecrets) {
  struct Case {
    std::string section;
    std::string secret;
  } cases[] = {
      {"m=audio 9 RTP/AVP 0\r\na=ice-pwd:hunter2 x\r\nb=AS:-5\r\n", ""},
      {"m=audio 9 RTP/AVP 0\r\na=crypto:x AES_CM_128_HMAC_SHA1_80 "
       "inline:S3cr3tKeyMaterial|2^20|1:32\r\n",
       "S3cr3tKeyMaterial"},
      {"m=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 1 1.2.3.4 70000 typ host "
       "pwd T0pSecret\r\n",
       "T0pSecret"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(WithSection(c.section));
    ASSERT_FALSE(p.ok);
    if (!c.secret.empty()) {
      EXPECT_EQ(std::string::npos, p.error.line.find(c.secret)) << p.error.line;
      EXPECT_NE(std::string::npos, p.error.line.find("***"));
    }
  }
  std::string line = "a=ice-pwd:hunter2";
  SdpParseError error;
  JsepSessionDescription j(SdpType::kOffer);
  ASSERT_FALSE(SdpDeserialize(WithSection("m=audio 9 RTP/AVP 0\r\n" + line +
                                          "\r\na=ssrc:x cname:y\r\n"),
                              &j, &error));
  EXPECT_EQ(std::string::npos, error.line.find("hunter2"));
}

TEST(SdpReaderTest, MalformedTextsNeverCrash) {
  const std::string base = WithSection(
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n"
      "a=mid:0\r\na=ssrc:1 cname:c\r\n");
  std::vector<std::string> texts = {
      base.substr(0, base.size() / 2),
      base.substr(0, base.size() - 1),
      std::string("v=0\ro=- 1 2 IN IP4 h\rs=-\rt=0 0\r"),
      std::string(kSessionHead) + std::string("a=\0x\r\n", 6),
      std::string(kSessionHead) + "a=\xff\xfe\r\n",
      WithSection("m=audio 99999999999999999999 RTP/AVP 0\r\n"),
      WithSection("m=audio 9 RTP/AVP 99999999999\r\n"),
      WithSection("m=audio 9 RTP/AVP 0\r\na=extmap:99999999999 x\r\n"),
      WithSection("m=audio 9 RTP/AVP 0\r\nb=AS:99999999999\r\n"),
      WithSection("m=audio 9 RTP/AVP 0\r\na=mid:\r\na=ssrc:\r\n"),
      WithSection("m=audio 9 RTP/AVP 0\r\na=fingerprint:sha-1\r\n"),
      WithSection("m=audio 9 RTP/AVP 0\r\na=group:\r\n"),
      std::string(kSessionHead) + "a=group\r\n",
      WithSection("m=\r\n"),
      std::string(1000, '\n'),
  };
  for (const std::string& text : texts) {
    Parsed p = Parse(text);
    if (!p.ok) {
      EXPECT_FALSE(p.error.description.empty());
    }
  }
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// RFC 4568 section 4 example attribute, read and written back.
TEST(SdpReaderTest, SdesCryptoLines) {
  const std::string crypto =
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:32";
  const std::string text =
      std::string(
          "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 "
          "0\r\nm=audio 9 RTP/SAVP 0\r\na=mid:a\r\n") +
      crypto +
      "\r\na=crypto:2 F8_128_HMAC_SHA1_80 "
      "inline:MTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5QUJjZGVm|2^20|1:4;"
      "inline:QUJjZGVmMTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5|2^20|2:4 "
      "FEC_ORDER=FEC_SRTP\r\n";
  auto jdesc = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(text, jdesc.get(), &error)) << error.description;
  const auto& cryptos =
      jdesc->description()->contents()[0].description->cryptos;
  ASSERT_EQ(2u, cryptos.size());
  EXPECT_EQ(1, cryptos[0].tag);
  EXPECT_EQ("AES_CM_128_HMAC_SHA1_80", cryptos[0].crypto_suite);
  EXPECT_EQ("", cryptos[0].session_params);
  EXPECT_EQ("FEC_ORDER=FEC_SRTP", cryptos[1].session_params);
  const std::string written = SdpSerialize(*jdesc);
  EXPECT_NE(std::string::npos, written.find(crypto + "\r\n"));
  EXPECT_NE(std::string::npos, written.find(" FEC_ORDER=FEC_SRTP\r\n"));
  EXPECT_EQ(crypto, jdesc->GetCryptoLines()[0]);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// Many SSRCs, stream ids and candidates in one section: everything is
// read (the reader keeps indexes, so this stays linear in the text).
TEST(SdpReaderTest, LargeSection) {
  std::string text =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\na=mid:v\r\n"
      "a=ice-ufrag:u\r\na=ice-pwd:p\r\n";
  for (int i = 0; i < 2000; ++i)
    text += "a=msid:s" + std::to_string(i) + " t\r\n";
  for (int i = 0; i < 20000; ++i)
    text += "a=ssrc:" + std::to_string(i + 1) + " cname:c\r\n";
  for (int i = 0; i < 5000; ++i) {
    text += "a=candidate:" + std::to_string(i) + " 1 udp 1 10.0." +
            std::to_string(i / 250) + "." + std::to_string(i % 250) +
            " 9 typ host\r\n";
  }
  auto jdesc = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(text, jdesc.get(), &error)) << error.description;
  const auto& streams =
      jdesc->description()->contents()[0].description->streams;
  ASSERT_EQ(1u, streams.size());
  EXPECT_EQ(20000u, streams[0].ssrcs.size());
  EXPECT_EQ(2000u, streams[0].stream_ids().size());
  EXPECT_EQ(5000u, jdesc->candidates(0)->count());
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

class CollectingSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override { lines += text; }
  std::string lines;
};

// Neither the "Failed to parse" line nor the ignored-line log carries an
// ICE password or an SDES key.
TEST(SdpReaderTest, LogsMaskSecrets) {
  CollectingSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_DEBUG);
  const std::string text =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=application 9 DTLS/SCTP 5000\r\na=mid:d\r\n"
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KeyKeyKeyKey|2^20\r\n"
      "m=audio 9 RTP/AVP 0\r\na=ice-pwd:Pa55word\r\nb=AS:-3\r\n";
  JsepSessionDescription j(SdpType::kOffer);
  SdpParseError error;
  EXPECT_FALSE(SdpDeserialize(text, &j, &error));
  SdpParseError pwd_error;
  JsepSessionDescription j2(SdpType::kOffer);
  EXPECT_FALSE(SdpDeserialize(
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=audio 9 RTP/AVP 0\r\na=candidate:1 1 udp 1 1.2.3.4 5 typ host "
      "pwd Pa55word network-id x\r\n",
      &j2, &pwd_error));
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_NE(std::string::npos, sink.lines.find("Failed to parse: "));
  EXPECT_NE(std::string::npos, sink.lines.find("Ignored line: "));
  EXPECT_EQ(std::string::npos, sink.lines.find("KeyKeyKeyKey"));
  EXPECT_EQ(std::string::npos, sink.lines.find("Pa55word"));
  EXPECT_EQ(std::string::npos, pwd_error.line.find("Pa55word"));
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// Session-level extmaps are copied into each section; many of them against
// many sections are refused rather than multiplied, while the same extmaps
// over a few sections read as usual.
TEST(SdpReaderTest, SessionCopiesStayLinearInTheText) {
  std::string extmaps;
  for (int id = 1; id <= 200; ++id) {
    extmaps += "a=extmap:" + std::to_string(id) +
               " urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n";
  }
  const std::string section = "m=audio 9 RTP/AVP 0\r\n";
  std::string few = std::string(kSessionHead) + extmaps;
  for (int i = 0; i < 3; ++i)
    few += section;
  Parsed ok = Parse(few);
  ASSERT_TRUE(ok.ok) << ok.error.description;
  EXPECT_EQ(200u, ok.desc()
                      ->contents()[2]
                      .media_description()
                      ->rtp_header_extensions.size());

  std::string many = std::string(kSessionHead) + extmaps;
  for (int i = 0; i < 3000; ++i)
    many += section;
  Parsed refused = Parse(many);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(std::string::npos,
            refused.error.description.find("Too many session-level"));
}

}  // namespace
}  // namespace vexo
