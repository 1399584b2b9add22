// Answers that reject a section, taken by real peers: python3-aiortc and
// headless Chromium offer audio, video and a data channel; our answer comes
// from a factory whose video list holds no codec of the offer (none at all,
// or only red and rtx), so the video section is rejected, and the peer
// applies the whole answer. Each case starts its peer and fails clearly
// when it is missing (scripts/install_deps.sh --tests installs both).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/coprocess.h"

namespace vexo {
namespace rejected_section_negotiation_interop_test {

using pc_test_coprocess::Coprocess;

const std::string kPeerDataDir = std::string(VEXO_TEST_DATA_DIR) + "/pc";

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

// NODE_PATH for npm's global modules; empty without Chromium or
// puppeteer-core.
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

std::unique_ptr<JsepSessionDescription> ParseOffer(std::string text) {
  while (text.size() >= 2 && text.back() == '\n' &&
         text[text.size() - 2] != '\r')
    text.pop_back();
  auto j = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  SdpParseError error;
  EXPECT_TRUE(SdpDeserialize(text, j.get(), &error))
      << error.line << ": " << error.description << "\n"
      << text;
  return j;
}

struct Peer {
  const char* name;
  std::vector<std::string> argv;
};

struct VideoList {
  const char* what;
  std::vector<VideoCodec> codecs;
};

class RejectedSectionInteropTest : public ::testing::Test {
 protected:
  RejectedSectionInteropTest() : factory_(&tdf_) {
    tdf_.set_certificate(rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("interop", rtc::KT_ECDSA)));
    tdf_.set_secure(SEC_ENABLED);
    factory_.unified_plan = true;
    factory_.SetAudioCodecs({AudioCodec(111, "opus", 48000, 0, 2)},
                            {AudioCodec(111, "opus", 48000, 0, 2)});
    factory_.audio_rtp_extensions = {
        RtpExtension(RtpExtension::kAudioLevelUri, 1)};
    factory_.data_codecs = {DataCodec(100, "google-data")};
  }

  // Answers the peer's offer with `video`; what the peer says of it.
  void Negotiate(const Peer& peer, const VideoList& video) {
    factory_.video_codecs = video.codecs;
    Coprocess process(peer.argv);
    ASSERT_TRUE(process.ok());
    auto offer = ParseOffer(process.ReadUntil("END-OFFER"));
    ASSERT_TRUE(offer->description());
    const SessionDescription& o = *offer->description();
    MediaSessionOptions options;
    options.use_bundle = true;
    options.data_channel_kind = 2;
    size_t video_index = o.contents().size();
    for (size_t i = 0; i < o.contents().size(); ++i) {
      const MediaDescription* d = o.contents()[i].media_description();
      const MediaDirection direction =
          d->Type() == MEDIA_TYPE_DATA ? MD_SENDRECV : MD_RECVONLY;
      options.sections.emplace_back(d->Type(), o.contents()[i].name, direction,
                                    false);
      if (d->Type() == MEDIA_TYPE_VIDEO && video_index == o.contents().size())
        video_index = i;
    }
    ASSERT_LT(video_index, o.contents().size());
    std::unique_ptr<SessionDescription> answer =
        factory_.CreateAnswer(&o, options, nullptr);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contents()[video_index].rejected);
    const ContentGroup* bundle = answer->GetGroupByName("BUNDLE");
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->HasContentName(answer->contents()[video_index].name));
    for (size_t i = 0; i < answer->contents().size(); ++i) {
      if (i != video_index) {
        EXPECT_FALSE(answer->contents()[i].rejected) << i;
        EXPECT_TRUE(bundle->HasContentName(answer->contents()[i].name)) << i;
      }
    }
    JsepSessionDescription jsep(SdpType::kAnswer, std::move(answer), "4711",
                                "2");
    const std::string text = SdpSerialize(jsep);
    EXPECT_NE(std::string::npos, text.find("m=video 0 ")) << text;
    process.Write(text);
    process.CloseInput();
    const std::string result = process.ReadRest();
    EXPECT_NE(std::string::npos, result.find("ACCEPTED")) << result << "\n"
                                                          << text;
  }

  TransportDescriptionFactory tdf_;
  MediaSessionFactory factory_;
};

const VideoList kVideoLists[] = {
    {"no video codec", {}},
    {"only red and rtx",
     {VideoCodec(100, "red"), VideoCodec::MakeRtxCodec(101, 100)}},
};

TEST_F(RejectedSectionInteropTest, AiortcTakesTheAnswer) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh "
                    "--tests)";
  const Peer aiortc{"aiortc",
                    {"/usr/bin/timeout", "120", "/usr/bin/python3",
                     kPeerDataDir + "/aiortc_negotiate.py", "offer", "0"}};
  for (const VideoList& video : kVideoLists) {
    SCOPED_TRACE(video.what);
    Negotiate(aiortc, video);
  }
}

TEST_F(RejectedSectionInteropTest, ChromiumTakesTheAnswer) {
  const std::string node_path = PuppeteerNodePath();
  if (node_path.empty())
    GTEST_FAIL() << "chromium or npm's puppeteer-core is missing "
                    "(scripts/install_deps.sh --tests)";
  setenv("NODE_PATH", node_path.c_str(), 1);
  const Peer chromium{"chromium",
                      {"/usr/bin/timeout", "120", "/usr/bin/node",
                       kPeerDataDir + "/chromium_negotiate.js", "offer"}};
  for (const VideoList& video : kVideoLists) {
    SCOPED_TRACE(video.what);
    Negotiate(chromium, video);
  }
}

}  // namespace rejected_section_negotiation_interop_test
}  // namespace vexo
