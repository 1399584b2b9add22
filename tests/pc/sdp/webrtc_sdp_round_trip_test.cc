// A description read and written again keeps what peers put in it: each
// case reads one section, writes the description and looks for the lines
// that must come back (and for those the reader drops on purpose).
#include <gtest/gtest.h>

#include "pc/sdp/content_lookup.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace webrtc_sdp_round_trip_test {

constexpr char kSessionHead[] =
    "v=0\r\n"
    "o=- 1234 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n";

constexpr char kTransport[] =
    "a=ice-ufrag:ufrag\r\n"
    "a=ice-pwd:passwordpasswordpassword\r\n"
    "a=fingerprint:sha-256 "
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
    "AB:CD:EF:01:23:45:67:89\r\n"
    "a=setup:actpass\r\n";

std::string Section(const std::string& mline, const std::string& lines) {
  return std::string(kSessionHead) + mline + "\r\nc=IN IP4 0.0.0.0\r\n" +
         kTransport + lines;
}

bool ParseText(const std::string& text,
               JsepSessionDescription* jdesc,
               SdpParseError* error) {
  return SdpDeserialize(text, jdesc, error);
}

TEST(SdpRoundTripTest, KeptAttributes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> kept;     // lines written back
    std::vector<std::string> dropped;  // lines the reader drops on purpose
  } cases[] = {
      {"max-message-size of the sctp-port form",
       Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
               "a=mid:d\r\na=sctp-port:5000\r\na=max-message-size:262144\r\n"),
       {"a=sctp-port:5000", "a=max-message-size:262144"},
       {}},
      {"max-message-size 0 (any size)",
       Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
               "a=mid:d\r\na=sctp-port:5000\r\na=max-message-size:0\r\n"),
       {"a=max-message-size:0"},
       {}},
      {"sctpmap stream count",
       Section("m=application 9 DTLS/SCTP 5000",
               "a=mid:d\r\na=sctpmap:5000 webrtc-datachannel 256\r\n"),
       {"m=application 9 DTLS/SCTP 5000",
        "a=sctpmap:5000 webrtc-datachannel 256"},
       {}},
      {"sctpmap without a stream count",
       Section("m=application 9 DTLS/SCTP 5000",
               "a=mid:d\r\na=sctpmap:5000 webrtc-datachannel\r\n"),
       {"a=sctpmap:5000 webrtc-datachannel 1024"},
       {}},
      {"rtcp-xr report blocks",
       Section("m=video 9 UDP/TLS/RTP/SAVPF 96",
               "a=mid:v\r\na=rtcp-mux\r\na=rtpmap:96 VP8/90000\r\n"
               "a=rtcp-xr:rcvr-rtt=all:10000 stat-summary=loss,dup,jitt\r\n"
               "a=rtcp-xr:voip-metrics\r\n"),
       {"a=rtcp-xr:rcvr-rtt=all:10000 stat-summary=loss,dup,jitt",
        "a=rtcp-xr:voip-metrics"},
       {}},
      {"red and telephone-event fmtp without names",
       Section("m=audio 9 UDP/TLS/RTP/SAVPF 111 63 126",
               "a=mid:a\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
               "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
               "a=rtpmap:63 red/48000/2\r\na=fmtp:63 111/111\r\n"
               "a=rtpmap:126 telephone-event/8000\r\na=fmtp:126 0-15\r\n"),
       {"a=fmtp:111 minptime=10;useinbandfec=1", "a=fmtp:63 111/111",
        "a=fmtp:126 0-15"},
       {}},
      {"end-of-candidates in a media and a data section",
       Section("m=audio 9 UDP/TLS/RTP/SAVPF 111",
               "a=mid:a\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
               "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\r\n"
               "a=end-of-candidates\r\n"
               "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
               "c=IN IP4 0.0.0.0\r\n" +
                   std::string(kTransport) +
                   "a=mid:d\r\na=sctp-port:5000\r\na=end-of-candidates\r\n"),
       {"a=end-of-candidates\r\na=ice-ufrag:ufrag"},
       {}},
      // A simulcast offer's rids belong to the track of its msid line; with
      // no msid there is no track and the rids are not written back.
      {"rids without msid are dropped",
       Section("m=video 9 UDP/TLS/RTP/SAVPF 96",
               "a=mid:v\r\na=sendonly\r\na=rtcp-mux\r\n"
               "a=rtpmap:96 VP8/90000\r\na=rid:h send\r\na=rid:l send\r\n"
               "a=simulcast:send h;l\r\n"),
       {"a=simulcast:send h;l"},
       {"a=rid:h send", "a=rid:l send"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JsepSessionDescription jdesc(SdpType::kOffer);
    SdpParseError error;
    ASSERT_TRUE(ParseText(c.text, &jdesc, &error))
        << error.line << ": " << error.description;
    const std::string written = SdpSerialize(jdesc);
    for (const std::string& line : c.kept)
      EXPECT_NE(std::string::npos, written.find(line + "\r\n"))
          << line << " missing from\n"
          << written;
    for (const std::string& line : c.dropped)
      EXPECT_EQ(std::string::npos, written.find(line + "\r\n"))
          << line << " kept in\n"
          << written;
    // What was written reads back to the same text (a case that drops lines
    // loses what hung on them too).
    if (!c.dropped.empty())
      continue;
    JsepSessionDescription again(SdpType::kOffer);
    ASSERT_TRUE(ParseText(written, &again, &error)) << error.description;
    EXPECT_EQ(written, SdpSerialize(again));
  }
}

TEST(SdpRoundTripTest, ValuesOfTheKeptAttributes) {
  JsepSessionDescription jdesc(SdpType::kOffer);
  SdpParseError error;
  ASSERT_TRUE(ParseText(
      Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
              "a=mid:d\r\na=sctp-port:5000\r\na=max-message-size:1073741824\r\n"
              "a=end-of-candidates\r\n"),
      &jdesc, &error))
      << error.description;
  const DataMediaDescription* data =
      GetFirstDataContentDescription(jdesc.description());
  ASSERT_TRUE(data);
  EXPECT_EQ(1073741824, data->max_message_size);
  EXPECT_TRUE(data->end_of_candidates);

  // Without the attribute the value says "not given" (65536 for the peer).
  JsepSessionDescription none(SdpType::kOffer);
  ASSERT_TRUE(
      ParseText(Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
                        "a=mid:d\r\na=sctp-port:5000\r\n"),
                &none, &error));
  EXPECT_EQ(
      -1, GetFirstDataContentDescription(none.description())->max_message_size);
  EXPECT_EQ(std::string::npos, SdpSerialize(none).find("a=max-message-size"));
}

TEST(SdpRoundTripTest, BadValuesAreRefused) {
  std::string many_xr;
  for (int i = 0; i < 17; ++i)
    many_xr += "a=rtcp-xr:voip-metrics\r\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
               "a=mid:d\r\na=sctp-port:5000\r\na=max-message-size:big\r\n"),
       "Invalid max-message-size value."},
      {Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
               "a=mid:d\r\na=sctp-port:5000\r\na=max-message-size:-1\r\n"),
       "Invalid max-message-size value."},
      {Section("m=application 9 UDP/DTLS/SCTP webrtc-datachannel",
               "a=mid:d\r\na=sctp-port:5000\r\n"
               "a=max-message-size:99999999999999999999\r\n"),
       "Invalid max-message-size value."},
      {Section("m=video 9 UDP/TLS/RTP/SAVPF 96",
               "a=mid:v\r\na=rtpmap:96 VP8/90000\r\n" + many_xr),
       "Too many rtcp-xr lines."},
  };
  for (const Case& c : cases) {
    JsepSessionDescription jdesc(SdpType::kOffer);
    SdpParseError error;
    EXPECT_FALSE(ParseText(c.text, &jdesc, &error)) << c.error;
    EXPECT_EQ(c.error, error.description);
  }
  // Sixteen rtcp-xr lines are still taken.
  many_xr.clear();
  for (int i = 0; i < 16; ++i)
    many_xr += "a=rtcp-xr:voip-metrics\r\n";
  JsepSessionDescription sixteen(SdpType::kOffer);
  SdpParseError error;
  EXPECT_TRUE(
      ParseText(Section("m=video 9 UDP/TLS/RTP/SAVPF 96",
                        "a=mid:v\r\na=rtpmap:96 VP8/90000\r\n" + many_xr),
                &sixteen, &error))
      << error.description;
}

}  // namespace webrtc_sdp_round_trip_test
}  // namespace vexo
