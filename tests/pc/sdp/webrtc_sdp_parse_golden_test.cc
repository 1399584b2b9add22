// The whole reading of a set of offers and answers, kept in files: the text
// the writer gives back and a listing of the typed model (every codec with
// its parameters and feedback in order, the streams, extensions, transports
// and candidates). A change to the reader that alters any field of the model
// or a byte of the written text fails here, with the offending section.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/rtc/logging.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

const std::string kDataDir = std::string(VEXO_TEST_DATA_DIR) + "/pc";

std::string ReadDataFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void DescribeCodec(const Codec& c, std::ostringstream* out) {
  *out << "  codec " << c.id << " '" << c.name << "' " << c.clockrate;
  for (const auto& p : c.params)
    *out << " [" << p.first << "=" << p.second << "]";
  for (const CodecFeedbackParam& f : c.feedback_params.params())
    *out << " {" << f.id() << "|" << f.param() << "}";
  *out << "\n";
}

void DescribeStream(const StreamParams& s, std::ostringstream* out) {
  *out << "  stream id='" << s.id << "' cname='" << s.cname << "' groupid='"
       << s.groupid << "' streams=";
  for (const std::string& id : s.stream_ids())
    *out << id << ",";
  *out << " ssrcs=";
  for (uint32_t ssrc : s.ssrcs)
    *out << ssrc << ",";
  for (const SsrcGroup& g : s.ssrc_groups) {
    *out << " group " << g.semantics << ":";
    for (uint32_t ssrc : g.ssrcs)
      *out << ssrc << ",";
  }
  for (const RidDescription& r : s.rids) {
    *out << " rid " << r.rid << "/" << static_cast<int>(r.direction) << ":";
    for (int pt : r.payload_types)
      *out << pt << ",";
  }
  *out << "\n";
}

// Every field the reader fills, one line per record.
std::string DescribeModel(const JsepSessionDescription& jdesc) {
  std::ostringstream out;
  const SessionDescription* d = jdesc.description();
  out << "session " << jdesc.session_id() << " " << jdesc.session_version()
      << " msid_supported=" << d->msid_supported()
      << " msid_signaling=" << d->msid_signaling()
      << " extmap_allow_mixed=" << d->extmap_allow_mixed() << "\n";
  for (const ContentGroup& g : d->groups()) {
    out << "group " << g.semantics() << ":";
    for (const std::string& name : g.content_names())
      out << " " << name;
    out << "\n";
  }
  const auto& contents = d->contents();
  for (size_t i = 0; i < contents.size(); ++i) {
    const SessionContent& c = contents[i];
    const MediaDescription& m = *c.description;
    out << "content '" << c.name << "' protocol=" << c.protocol
        << " rejected=" << c.rejected << " bundle_only=" << c.bundle_only
        << " type=" << m.Type() << " '" << m.protocol << "' dir=" << m.direction
        << " mux=" << m.rtcp_mux << " rsize=" << m.rtcp_reduced_size
        << " bw=" << m.bandwidth << " conf=" << m.conference_mode
        << " kvfec=" << m.kvfec_type << " rsfec=" << m.rsfec_version
        << " mixed=" << m.extmap_mixed_mode << " role=" << m.content_role
        << " addr=" << m.connection_address
        << " ext_set=" << m.rtp_header_extensions_set << "\n";
    for (const RtpExtension& e : m.rtp_header_extensions)
      out << "  ext " << e.ToString() << "\n";
    for (const std::string& xr : m.rtcp_xr)
      out << "  rtcp-xr '" << xr << "'\n";
    if (m.end_of_candidates)
      out << "  end-of-candidates\n";
    for (const CryptoAttribute& k : m.cryptos) {
      out << "  crypto " << k.tag << " " << k.crypto_suite << " "
          << k.key_params << " '" << k.session_params << "'\n";
    }
    if (const AudioMediaDescription* a = m.ToAudio()) {
      for (const AudioCodec& codec : a->codecs) {
        DescribeCodec(codec, &out);
        out << "   bitrate=" << codec.bitrate << " channels=" << codec.channels
            << "\n";
      }
    } else if (const VideoMediaDescription* v = m.ToVideo()) {
      for (const VideoCodec& codec : v->codecs)
        DescribeCodec(codec, &out);
    } else if (const DataMediaDescription* data = m.ToData()) {
      out << "  sctpmap=" << data->use_sctpmap
          << " streams=" << data->sctpmap_streams
          << " max-message-size=" << data->max_message_size << "\n";
      for (const DataCodec& codec : data->codecs)
        DescribeCodec(codec, &out);
    }
    for (const StreamParams& s : m.streams)
      DescribeStream(s, &out);
    if (m.receive_rid_stream) {
      out << "  receive";
      DescribeStream(*m.receive_rid_stream, &out);
    }
    out << "  simulcast send=" << m.simulcast.send.size()
        << " receive=" << m.simulcast.receive.size() << "\n";
    if (const ContentTransport* t = d->GetTransportByName(c.name)) {
      const TransportDescription& td = t->description;
      out << "  transport ufrag='" << td.ice_ufrag << "' pwd='" << td.ice_pwd
          << "' mode=" << td.ice_mode << " role=" << td.connection_role
          << " options=";
      for (const std::string& o : td.transport_options)
        out << o << ",";
      if (td.identity_fingerprint)
        out << " fp=" << td.identity_fingerprint->GetRfc4572Fingerprint();
      out << "\n";
    }
    const JsepCandidateCollection* candidates = jdesc.candidates(i);
    for (size_t k = 0; candidates && k < candidates->count(); ++k) {
      const JsepIceCandidate* ice = candidates->at(k);
      out << "  candidate " << ice->sdp_mid() << "/" << ice->sdp_mline_index()
          << " " << ice->candidate().ToString() << " pwd='"
          << ice->candidate().password() << "'\n";
    }
  }
  return out.str();
}

class SdpParseGoldenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    rtc::LogMessage::SetLogToStderr(false);
    rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  }
};

TEST_P(SdpParseGoldenTest, ModelAndWrittenTextStayTheSame) {
  const std::string name = GetParam();
  const std::string text = ReadDataFile(kDataDir + "/" + name + ".sdp");
  ASSERT_FALSE(text.empty()) << name;
  JsepSessionDescription jdesc(SdpType::kOffer);
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(text, &jdesc, &error))
      << error.line << ": " << error.description;
  const std::string golden =
      kDataDir + "/sdp_parse/" + name.substr(name.rfind('/') + 1);
  const std::string written = SdpSerialize(jdesc);
  // VEXO_UPDATE_SDP_GOLDENS=1 writes the files anew after a deliberate change
  // (review the difference before committing it).
  if (std::getenv("VEXO_UPDATE_SDP_GOLDENS")) {
    std::ofstream(golden + ".model", std::ios::binary) << DescribeModel(jdesc);
    std::ofstream(golden + ".written", std::ios::binary) << written;
  }
  EXPECT_EQ(ReadDataFile(golden + ".model"), DescribeModel(jdesc));
  EXPECT_EQ(ReadDataFile(golden + ".written"), written);

  // The written text reads back to a model that writes the same text.
  JsepSessionDescription again(SdpType::kOffer);
  ASSERT_TRUE(SdpDeserialize(written, &again, &error))
      << error.line << ": " << error.description;
  EXPECT_EQ(written, SdpSerialize(again));
}

INSTANTIATE_TEST_SUITE_P(Offers,
                         SdpParseGoldenTest,
                         ::testing::Values("chromium_offer",
                                           "aiortc_offer",
                                           "aiortc_answer",
                                           "sdp_parse/twelve_sections",
                                           "sdp_parse/codec_lines",
                                           "sdp_parse/session_level",
                                           "sdp_parse/dialect",
                                           "sdp_parse/simulcast_rids"));

// Lines whose fields the reader splits, with their reasons.
TEST(SdpParseFailureTest, SplitLinesKeepTheirReasons) {
  rtc::LogMessage::SetLogToStderr(false);
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  const std::string head =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n";
  struct Case {
    std::string line;
    std::string error_line;
    std::string description;
  } cases[] = {
      {"a=rtcp-fb:", "a=rtcp-fb:",
       "Failed to get the value of attribute: rtcp-fb"},
      {"a=rtcp-fb:96", "a=rtcp-fb:96",
       "Failed to get the value of attribute: rtcp-fb"},
      {"a=rtcp-fb: nack", "a=rtcp-fb: nack", "Invalid value: ."},
      {"a=rtcp-fb:x nack", "a=rtcp-fb:x nack", "Invalid value: x."},
      {"a=rtcp-fb:128 nack pli", "a=rtcp-fb:128 nack pli",
       "Invalid payload type: 128."},
      // The value is looked for in the first field alone.
      {"a=rtcp-fb 96 nack", "a=rtcp-fb",
       "Failed to get the value of attribute: rtcp-fb"},
      {"a=rtcp-fb:97 nack", "", "Failed to parse video codecs correctly."},
      {"a=rtpmap:96", "a=rtpmap:96", "Expects at least 2 fields."},
      {"a=rtpmap:96 VP8/90000/1/2", "a=rtpmap:96 VP8/90000/1/2",
       "Expected format \"<encoding name>/<clock "
       "rate>[/<encodingparameters>]\"."},
      {"a=rtpmap:96 VP8/x", "a=rtpmap:96 VP8/x", "Invalid value: x."},
      {"a=fmtp:96", "a=fmtp:96", "Expects at least 2 fields."},
      {"a=fmtp:x a=1", "a=fmtp:x a=1", "Invalid value: x."},
      {"a=extmap:x urn:a", "a=extmap:x urn:a", "Invalid value: x."},
      {"a=extmap:1", "a=extmap:1", "Expects at least 2 fields."},
      {"a=fingerprint:sha-256", "a=fingerprint:sha-256", "Expects 2 fields."},
      {"a=ssrc-group:FID", "a=ssrc-group:FID", "Expects at least 2 fields."},
      {"a=ssrc-group:FID 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
       "21 22 23 24 25 26 x",
       "a=ssrc-group:FID 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
       "21 22 23 24 25 26 x",
       "Invalid value: x."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    JsepSessionDescription jdesc(SdpType::kOffer);
    SdpParseError error;
    EXPECT_FALSE(SdpDeserialize(head + c.line + "\r\n", &jdesc, &error));
    EXPECT_EQ(c.error_line, error.line);
    EXPECT_EQ(c.description, error.description);
  }
  // An m= line with more payload types than fit the inline fields.
  std::string mline = "m=video 9 RTP/AVP";
  for (int pt = 96; pt < 96 + 30; ++pt)
    mline += " " + std::to_string(pt);
  JsepSessionDescription jdesc(SdpType::kOffer);
  SdpParseError error;
  EXPECT_FALSE(
      SdpDeserialize("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n" +
                         mline + " 200\r\n",
                     &jdesc, &error));
  EXPECT_EQ(mline + " 200", error.line);
  EXPECT_EQ("Invalid payload type: 200.", error.description);
}

}  // namespace
}  // namespace vexo
