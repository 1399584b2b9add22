// Offers and answers against real peers: python3-aiortc answers our offer
// and takes our answer to its own offer; Chromium's committed offer (three
// rid encodings, a data channel) is answered by ours. The answers are
// checked against the negotiation rules: payload types, rtx apt, extmap
// ids, directions and DTLS setup roles.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "absl/strings/match.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/coprocess.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace media_session_peer_test {

const std::string kPeerDataDir = std::string(VEXO_TEST_DATA_DIR) + "/pc";

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, n);
  pclose(pipe);
  return out;
}

// NODE_PATH for npm's global modules, or empty without puppeteer-core.
std::string PuppeteerNodePath() {
  std::string root = RunShell("npm root -g 2>/dev/null");
  while (!root.empty() && (root.back() == '\n' || root.back() == '\r'))
    root.pop_back();
  if (root.empty() ||
      std::system(("test -d '" + root + "/puppeteer-core'").c_str()) != 0 ||
      std::system("command -v chromium >/dev/null 2>&1") != 0)
    return std::string();
  return root;
}

bool AiortcInstalled() {
  return std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") ==
         0;
}

using pc_test_coprocess::Coprocess;

// aiortc separates lines with CR LF; SdpDeserialize takes both.
std::unique_ptr<JsepSessionDescription> ParseText(std::string text,
                                                  SdpType type) {
  // Drop the line feeds that print() and our marker line add.
  while (text.size() >= 2 && text.back() == '\n' &&
         text[text.size() - 2] != '\r')
    text.pop_back();
  auto j = std::make_unique<JsepSessionDescription>(type);
  SdpParseError error;
  EXPECT_TRUE(SdpDeserialize(text, j.get(), &error))
      << error.line << ": " << error.description << "\n"
      << text;
  return j;
}

class PeerNegotiationTest : public ::testing::Test {
 protected:
  PeerNegotiationTest() : factory_(&tdf_) {
    tdf_.set_certificate(rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("peer_test", rtc::KT_ECDSA)));
    tdf_.set_secure(SEC_ENABLED);
    factory_.unified_plan = true;
    factory_.SetAudioCodecs({AudioCodec(111, "opus", 48000, 0, 2),
                             AudioCodec(0, "PCMU", 8000, 0, 1)},
                            {AudioCodec(111, "opus", 48000, 0, 2),
                             AudioCodec(0, "PCMU", 8000, 0, 1)});
    VideoCodec vp8(96, "VP8");
    vp8.AddFeedbackParam("nack");
    vp8.AddFeedbackParam("nack", "pli");
    vp8.AddFeedbackParam("goog-remb");
    VideoCodec h264(98, "H264");
    h264.SetParam("profile-level-id", "42e01f");
    h264.SetParam("level-asymmetry-allowed", "1");
    factory_.video_codecs = {vp8, VideoCodec::MakeRtxCodec(97, 96), h264,
                             VideoCodec::MakeRtxCodec(99, 98)};
    factory_.audio_rtp_extensions = {
        RtpExtension(RtpExtension::kAudioLevelUri, 1)};
    factory_.video_rtp_extensions = {
        RtpExtension(RtpExtension::kAbsSendTimeUri, 3),
        RtpExtension(RtpExtension::kTransportSequenceNumberUri, 5)};
    factory_.data_codecs = {DataCodec(100, "google-data")};
  }

  // Every answered codec carries an offered payload type with its name; an
  // rtx codec points at the codec the offer's rtx of that id protected.
  template <class C>
  void CheckAnswerCodecs(const std::vector<C>& offered,
                         const std::vector<C>& answered) {
    std::map<int, const C*> by_pt;
    for (const C& c : offered)
      by_pt[c.id] = &c;
    for (const C& c : answered) {
      auto it = by_pt.find(c.id);
      ASSERT_NE(by_pt.end(), it) << "payload type not offered: " << c.id;
      EXPECT_TRUE(absl::EqualsIgnoreCase(it->second->name, c.name))
          << c.id << " " << c.name << " vs " << it->second->name;
      if (absl::EqualsIgnoreCase(c.name, "rtx")) {
        std::string apt, offered_apt;
        ASSERT_TRUE(c.GetParam("apt", &apt));
        ASSERT_TRUE(it->second->GetParam("apt", &offered_apt));
        EXPECT_EQ(offered_apt, apt) << "rtx " << c.id;
        bool apt_answered = false;
        for (const C& a : answered)
          apt_answered |= std::to_string(a.id) == apt;
        EXPECT_TRUE(apt_answered) << "rtx " << c.id << " apt " << apt;
      }
    }
  }

  void CheckAnswer(const SessionDescription& offer,
                   const SessionDescription& answer) {
    ASSERT_EQ(offer.contents().size(), answer.contents().size());
    for (size_t i = 0; i < offer.contents().size(); ++i) {
      const SessionContent& o = offer.contents()[i];
      const SessionContent& a = answer.contents()[i];
      SCOPED_TRACE("section " + o.name);
      EXPECT_EQ(o.name, a.name);
      const MediaDescription* od = o.media_description();
      const MediaDescription* ad = a.media_description();
      ASSERT_TRUE(od && ad);
      if (od->ToAudio())
        CheckAnswerCodecs(od->ToAudio()->codecs, ad->ToAudio()->codecs);
      if (od->ToVideo())
        CheckAnswerCodecs(od->ToVideo()->codecs, ad->ToVideo()->codecs);
      // Extension ids are the offerer's.
      for (const RtpExtension& e : ad->rtp_header_extensions) {
        const RtpExtension* offered =
            RtpExtension::FindByUri(od->rtp_header_extensions, e.uri);
        ASSERT_TRUE(offered) << e.uri;
        EXPECT_EQ(offered->id, e.id) << e.uri;
      }
      // Directions: the answer sends only what the offer receives.
      if (!a.rejected && od->Type() != MEDIA_TYPE_DATA) {
        const bool offer_sends =
            od->direction == MD_SENDRECV || od->direction == MD_SENDONLY;
        const bool offer_recvs =
            od->direction == MD_SENDRECV || od->direction == MD_RECVONLY;
        if (ad->direction == MD_SENDRECV || ad->direction == MD_SENDONLY) {
          EXPECT_TRUE(offer_recvs);
        }
        if (ad->direction == MD_SENDRECV || ad->direction == MD_RECVONLY) {
          EXPECT_TRUE(offer_sends);
        }
      }
      const ContentTransport* ot = offer.GetTransportByName(o.name);
      const ContentTransport* at = answer.GetTransportByName(a.name);
      if (ot && at &&
          ot->description.connection_role == CONNECTIONROLE_ACTPASS) {
        EXPECT_TRUE(at->description.connection_role == CONNECTIONROLE_ACTIVE ||
                    at->description.connection_role == CONNECTIONROLE_PASSIVE);
      }
    }
  }

  static MediaSessionOptions OurOfferOptions(bool bundle, bool recvonly) {
    MediaSessionOptions o;
    o.use_bundle = bundle;
    o.data_channel_kind = 2;
    o.sections.emplace_back(MEDIA_TYPE_AUDIO, "0",
                            recvonly ? MD_RECVONLY : MD_SENDRECV, false);
    if (!recvonly)
      o.sections.back().AddSender("a0", {"s"});
    o.sections.emplace_back(MEDIA_TYPE_VIDEO, "1", MD_SENDRECV, false);
    o.sections.back().AddSender("v0", {"s"});
    o.sections.emplace_back(MEDIA_TYPE_DATA, "2", MD_SENDRECV, false);
    return o;
  }

  // Options that answer `offer` section by section.
  static MediaSessionOptions AnswerOptionsFor(const SessionDescription& offer,
                                              bool bundle) {
    MediaSessionOptions o;
    o.use_bundle = bundle;
    o.data_channel_kind = 2;
    int n = 0;
    for (const SessionContent& c : offer.contents()) {
      const MediaDescription* d = c.media_description();
      o.sections.emplace_back(d->Type(), c.name, MD_SENDRECV, false);
      if (d->Type() != MEDIA_TYPE_DATA)
        o.sections.back().AddSender("t" + std::to_string(n++), {"s"});
    }
    return o;
  }

  TransportDescriptionFactory tdf_;
  MediaSessionFactory factory_;
};

TEST_F(PeerNegotiationTest, AiortcAnswersOurOffer) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  std::string dir_template_buffer =
      vexo_test::TempRoot() + "/media_session_peer_XXXXXX";
  char* dir_template = dir_template_buffer.data();
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;
  struct Case {
    bool bundle;
    bool recvonly;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("bundle ") + (c.bundle ? "on" : "off") +
                 (c.recvonly ? ", recvonly audio" : ""));
    std::unique_ptr<SessionDescription> offer =
        factory_.CreateOffer(OurOfferOptions(c.bundle, c.recvonly), nullptr);
    ASSERT_TRUE(offer);
    JsepSessionDescription jsep(SdpType::kOffer, std::move(offer), "4711", "2");
    const std::string text = SdpSerialize(jsep);
    const std::string path = dir + "/ours.sdp";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const std::string result =
        RunShell("timeout 120 /usr/bin/python3 " + kPeerDataDir +
                 "/aiortc_peer.py accept " + path + " 2>/dev/null");
    ASSERT_EQ(0u, result.find("ACCEPTED")) << result << "\n" << text;
    const size_t start = result.find("v=0");
    ASSERT_NE(std::string::npos, start);
    auto answer = ParseText(result.substr(start), SdpType::kAnswer);
    ASSERT_TRUE(answer->description());
    CheckAnswer(*jsep.description(), *answer->description());
    if (c.recvonly) {
      const MediaDescription* a =
          answer->description()->contents()[0].media_description();
      EXPECT_TRUE(a->direction == MD_SENDONLY || a->direction == MD_INACTIVE);
    }
  }
  RunShell("rm -rf " + dir);
}

TEST_F(PeerNegotiationTest, AiortcTakesOurAnswer) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  struct Case {
    bool bundle;
    bool recvonly;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("bundle ") + (c.bundle ? "on" : "off") +
                 (c.recvonly ? ", recvonly audio" : ""));
    Coprocess peer({"/usr/bin/timeout", "120", "/usr/bin/python3",
                    kPeerDataDir + "/aiortc_negotiate.py", "offer",
                    c.recvonly ? "1" : "0"});
    ASSERT_TRUE(peer.ok());
    const std::string offer_text = peer.ReadUntil("END-OFFER");
    auto offer = ParseText(offer_text, SdpType::kOffer);
    ASSERT_TRUE(offer->description());
    std::unique_ptr<SessionDescription> answer = factory_.CreateAnswer(
        offer->description(), AnswerOptionsFor(*offer->description(), c.bundle),
        nullptr);
    ASSERT_TRUE(answer);
    CheckAnswer(*offer->description(), *answer);
    const ContentGroup* group = answer->GetGroupByName("BUNDLE");
    ASSERT_TRUE(group);
    EXPECT_EQ(c.bundle ? offer->description()->contents().size() : 0u,
              group->content_names().size());
    if (!c.bundle) {
      // An empty group line is not something a peer should have to read.
      answer->RemoveGroupByName("BUNDLE");
    }
    JsepSessionDescription jsep(SdpType::kAnswer, std::move(answer), "4711",
                                "2");
    const std::string text = SdpSerialize(jsep);
    peer.Write(text);
    peer.CloseInput();
    const std::string result = peer.ReadRest();
    EXPECT_NE(std::string::npos, result.find("ACCEPTED")) << result << "\n"
                                                          << text;
  }
}

TEST_F(PeerNegotiationTest, ChromiumSimulcastOfferAnswered) {
  auto offer = ParseText(ReadWholeFile(kPeerDataDir + "/chromium_offer.sdp"),
                         SdpType::kOffer);
  ASSERT_TRUE(offer->description());
  MediaSessionOptions options = AnswerOptionsFor(*offer->description(), true);
  for (MediaSectionOptions& s : options.sections)
    s.senders.clear();
  // Chromium sends three rid layers; we receive them.
  options.sections[1].direction = MD_RECVONLY;
  std::unique_ptr<SessionDescription> answer =
      factory_.CreateAnswer(offer->description(), options, nullptr);
  ASSERT_TRUE(answer);
  CheckAnswer(*offer->description(), *answer);
  EXPECT_EQ(MD_RECVONLY, answer->contents()[1].media_description()->direction);
  EXPECT_EQ("UDP/DTLS/SCTP",
            answer->contents()[2].media_description()->protocol);
  EXPECT_FALSE(answer->contents()[2].rejected);
  for (const ContentTransport& t : answer->transports())
    EXPECT_EQ(CONNECTIONROLE_ACTIVE, t.description.connection_role);
  // Every Chromium video codec we support comes back under its offered id.
  const auto& video = answer->contents()[1].media_description()->ToVideo();
  ASSERT_TRUE(video);
  bool has_vp8 = false;
  for (const VideoCodec& c : video->codecs)
    has_vp8 |= c.name == "VP8";
  EXPECT_TRUE(has_vp8);
  EXPECT_TRUE(answer->extmap_allow_mixed());
}

TEST_F(PeerNegotiationTest, ChromiumAnswersOurOffer) {
  const std::string node_path = PuppeteerNodePath();
  if (node_path.empty())
    GTEST_FAIL() << "chromium or npm's puppeteer-core is missing "
                    "(scripts/install_deps.sh)";
  setenv("NODE_PATH", node_path.c_str(), 1);
  for (bool bundle : {true, false}) {
    SCOPED_TRACE(bundle ? "bundle" : "no bundle");
    std::unique_ptr<SessionDescription> offer =
        factory_.CreateOffer(OurOfferOptions(bundle, false), nullptr);
    ASSERT_TRUE(offer);
    JsepSessionDescription jsep(SdpType::kOffer, std::move(offer), "4711", "2");
    const std::string text = SdpSerialize(jsep);
    Coprocess peer({"/usr/bin/timeout", "120", "/usr/bin/node",
                    kPeerDataDir + "/chromium_negotiate.js", "answer"});
    ASSERT_TRUE(peer.ok());
    peer.Write(text);
    peer.CloseInput();
    const std::string result = peer.ReadRest();
    ASSERT_EQ(0u, result.find("ACCEPTED")) << result << "\n" << text;
    auto answer =
        ParseText(result.substr(result.find("v=0")), SdpType::kAnswer);
    ASSERT_TRUE(answer->description());
    CheckAnswer(*jsep.description(), *answer->description());
  }
}

TEST_F(PeerNegotiationTest, ChromiumTakesOurAnswer) {
  const std::string node_path = PuppeteerNodePath();
  if (node_path.empty())
    GTEST_FAIL() << "chromium or npm's puppeteer-core is missing "
                    "(scripts/install_deps.sh)";
  setenv("NODE_PATH", node_path.c_str(), 1);
  Coprocess peer({"/usr/bin/timeout", "120", "/usr/bin/node",
                  kPeerDataDir + "/chromium_negotiate.js", "offer"});
  ASSERT_TRUE(peer.ok());
  auto offer = ParseText(peer.ReadUntil("END-OFFER"), SdpType::kOffer);
  ASSERT_TRUE(offer->description());
  ASSERT_EQ(3u, offer->description()->contents().size());
  MediaSessionOptions options = AnswerOptionsFor(*offer->description(), true);
  options.sections[1].senders.clear();
  options.sections[1].direction = MD_RECVONLY;
  std::unique_ptr<SessionDescription> answer =
      factory_.CreateAnswer(offer->description(), options, nullptr);
  ASSERT_TRUE(answer);
  CheckAnswer(*offer->description(), *answer);
  EXPECT_EQ(MD_RECVONLY, answer->contents()[1].media_description()->direction);
  JsepSessionDescription jsep(SdpType::kAnswer, std::move(answer), "4711", "2");
  const std::string text = SdpSerialize(jsep);
  peer.Write(text);
  peer.CloseInput();
  const std::string result = peer.ReadRest();
  EXPECT_NE(std::string::npos, result.find("ACCEPTED")) << result << "\n"
                                                        << text;
}

}  // namespace media_session_peer_test
}  // namespace vexo
