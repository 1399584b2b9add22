// SDP of a real peer (python3-aiortc): the committed texts, and fresh ones
// when aiortc is installed, are parsed, written and parsed again; aiortc
// accepts the text we write as a remote offer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "pc/sdp/content_lookup.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

const std::string kPeerDir = std::string(VEXO_TEST_DATA_DIR) + "/pc";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string RunCommand(const std::string& command) {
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

bool HaveAiortc() {
  return std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") ==
         0;
}

std::unique_ptr<JsepSessionDescription> ParseOrFail(const std::string& text) {
  auto j = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  SdpParseError error;
  EXPECT_TRUE(SdpDeserialize(text, j.get(), &error))
      << error.line << ": " << error.description;
  return j;
}

// What both texts must agree on, section by section.
void ExpectSameSections(const JsepSessionDescription& a,
                        const JsepSessionDescription& b) {
  const auto& ca = a.description()->contents();
  const auto& cb = b.description()->contents();
  ASSERT_EQ(ca.size(), cb.size());
  for (size_t i = 0; i < ca.size(); ++i) {
    SCOPED_TRACE("section " + ca[i].name);
    EXPECT_EQ(ca[i].name, cb[i].name);
    EXPECT_EQ(ca[i].rejected, cb[i].rejected);
    const MediaDescription& ma = *ca[i].description;
    const MediaDescription& mb = *cb[i].description;
    EXPECT_EQ(ma.Type(), mb.Type());
    EXPECT_EQ(ma.protocol, mb.protocol);
    EXPECT_EQ(ma.direction, mb.direction);
    EXPECT_EQ(ma.rtcp_mux, mb.rtcp_mux);
    EXPECT_EQ(ma.rtp_header_extensions, mb.rtp_header_extensions);
    EXPECT_EQ(ma.streams, mb.streams);
    EXPECT_EQ(ma.simulcast, mb.simulcast);
    if (ma.ToAudio()) {
      EXPECT_EQ(ma.ToAudio()->codecs, mb.ToAudio()->codecs);
    } else if (ma.ToVideo()) {
      EXPECT_EQ(ma.ToVideo()->codecs, mb.ToVideo()->codecs);
    } else if (ma.ToData()) {
      EXPECT_EQ(ma.ToData()->codecs, mb.ToData()->codecs);
    }
    const ContentTransport* ta =
        a.description()->GetTransportByName(ca[i].name);
    const ContentTransport* tb =
        b.description()->GetTransportByName(cb[i].name);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->description.ice_ufrag, tb->description.ice_ufrag);
    EXPECT_EQ(ta->description.ice_pwd, tb->description.ice_pwd);
    EXPECT_EQ(ta->description.connection_role, tb->description.connection_role);
    ASSERT_EQ(!!ta->description.identity_fingerprint,
              !!tb->description.identity_fingerprint);
    if (ta->description.identity_fingerprint) {
      EXPECT_EQ(*ta->description.identity_fingerprint,
                *tb->description.identity_fingerprint);
    }
    EXPECT_EQ(a.candidates(i)->count(), b.candidates(i)->count());
  }
}

void CheckRoundTrip(const std::string& original) {
  auto first = ParseOrFail(original);
  const std::string written = SdpSerialize(*first);
  auto second = ParseOrFail(written);
  ExpectSameSections(*first, *second);
  // Writing the second parse gives the same text again.
  EXPECT_EQ(written, SdpSerialize(*second));
}

TEST(SdpPeerTest, CommittedAiortcTexts) {
  for (const char* name : {"aiortc_offer.sdp", "aiortc_answer.sdp"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(kPeerDir + "/" + name);
    ASSERT_FALSE(text.empty());
    CheckRoundTrip(text);
    auto j = ParseOrFail(text);
    const SessionDescription* d = j->description();
    ASSERT_EQ(3u, d->contents().size());
    EXPECT_TRUE(d->HasGroup("BUNDLE"));
    const AudioMediaDescription* audio = GetFirstAudioContentDescription(d);
    ASSERT_TRUE(audio);
    EXPECT_EQ("opus", audio->codecs[0].name);
    EXPECT_EQ(2u, audio->codecs[0].channels);
    const VideoMediaDescription* video = GetFirstVideoContentDescription(d);
    ASSERT_TRUE(video);
    bool has_rtx = false;
    for (const VideoCodec& c : video->codecs)
      has_rtx |= c.GetCodecKind() == VideoCodec::Rtx;
    EXPECT_TRUE(has_rtx);
    ASSERT_EQ(1u, video->streams.size());
    EXPECT_EQ(2u, video->streams[0].ssrcs.size());
    EXPECT_FALSE(video->streams[0].ssrc_groups.empty());
    EXPECT_TRUE(GetFirstDataContentDescription(d));
    std::string ufrag, pwd;
    EXPECT_TRUE(j->GetIceCredentials(&ufrag, &pwd));
    EXPECT_FALSE(ufrag.empty());
  }
}

bool HaveSdpTransform() {
  return std::system(
             "node -e \"try{require('sdp-transform')}catch(e){"
             "require(require('path').join(require('child_process')"
             ".execSync('npm root -g').toString().trim(),'sdp-transform'))}\" "
             ">/dev/null 2>&1") == 0;
}

// npm's sdp-transform reads the same sections, codecs, ssrc lines, msid,
// extmap, rid/simulcast, ICE and DTLS lines from the peer's text and ours.
TEST(SdpPeerTest, SdpTransformReadsTheSameFromOurText) {
  if (!HaveSdpTransform())
    GTEST_FAIL() << "node or npm's sdp-transform is missing "
                    "(scripts/install_deps.sh)";
  std::string dir_template_buffer =
      vexo_test::TempRoot() + "/sdp_transform_XXXXXX";
  char* dir_template = dir_template_buffer.data();
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;
  std::string node_path = RunCommand("npm root -g 2>/dev/null");
  while (!node_path.empty() && node_path.back() == '\n')
    node_path.pop_back();
  const std::string script = "NODE_PATH=" + node_path + " node " + kPeerDir +
                             "/sdp_transform_summary.js";
  for (const char* name :
       {"aiortc_offer.sdp", "aiortc_answer.sdp", "chromium_offer.sdp"}) {
    SCOPED_TRACE(name);
    const std::string original = kPeerDir + "/" + name;
    auto j = ParseOrFail(ReadFile(original));
    const std::string ours_path = dir + "/ours.sdp";
    std::ofstream(ours_path, std::ios::binary) << SdpSerialize(*j);
    const std::string theirs = RunCommand(script + " " + original + " 2>&1");
    const std::string ours = RunCommand(script + " " + ours_path + " 2>&1");
    ASSERT_EQ(0u, theirs.find("[")) << theirs;
    EXPECT_EQ(theirs, ours);
  }
  RunCommand("rm -rf " + dir);
}

TEST(SdpPeerTest, CommittedChromiumOffer) {
  const std::string text = ReadFile(kPeerDir + "/chromium_offer.sdp");
  ASSERT_FALSE(text.empty());
  CheckRoundTrip(text);
  auto j = ParseOrFail(text);
  const SessionDescription* d = j->description();
  ASSERT_EQ(3u, d->contents().size());
  EXPECT_TRUE(d->extmap_allow_mixed());
  const VideoMediaDescription* video = GetFirstVideoContentDescription(d);
  ASSERT_TRUE(video);
  // Three send layers with their rids.
  EXPECT_EQ(3u, video->simulcast.send.size());
  ASSERT_EQ(1u, video->streams.size());
  EXPECT_EQ(3u, video->streams[0].rids.size());
  EXPECT_FALSE(GetFirstDataContentDescription(d)->use_sctpmap);
}

bool HaveChromium() {
  return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

// A fresh offer of headless Chromium reads and writes back the same.
TEST(SdpPeerTest, FreshChromiumOffer) {
  if (!HaveChromium())
    GTEST_FAIL() << "chromium is missing (scripts/install_deps.sh)";
  std::string dir_template_buffer =
      vexo_test::TempRoot() + "/sdp_chromium_XXXXXX";
  char* dir_template = dir_template_buffer.data();
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;
  const std::string output =
      RunCommand(kPeerDir + "/chromium_peer.sh " + dir + " 2>&1");
  const std::string offer = ReadFile(dir + "/chromium_offer.sdp");
  ASSERT_FALSE(offer.empty()) << "no offer from chromium: " << output;
  CheckRoundTrip(offer);
  RunCommand("rm -rf " + dir);
}

TEST(SdpPeerTest, FreshAiortcTextsAndAcceptance) {
  if (!HaveAiortc())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  std::string dir_template_buffer = vexo_test::TempRoot() + "/sdp_peer_XXXXXX";
  char* dir_template = dir_template_buffer.data();
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;
  const std::string script = kPeerDir + "/aiortc_peer.py";
  RunCommand("timeout 120 /usr/bin/python3 " + script + " make " + dir +
             " 2>/dev/null");
  const std::string offer = ReadFile(dir + "/aiortc_offer.sdp");
  ASSERT_FALSE(offer.empty());
  CheckRoundTrip(offer);
  CheckRoundTrip(ReadFile(dir + "/aiortc_answer.sdp"));

  // Our text of aiortc's offer is a remote offer aiortc takes.
  auto j = ParseOrFail(offer);
  const std::string ours = SdpSerialize(*j);
  const std::string ours_path = dir + "/ours.sdp";
  std::ofstream(ours_path, std::ios::binary) << ours;
  const std::string result =
      RunCommand("timeout 120 /usr/bin/python3 " + script + " accept " +
                 ours_path + " 2>/dev/null");
  EXPECT_EQ(0u, result.find("ACCEPTED")) << result << "\n" << ours;
  // aiortc's answer to our text parses too.
  const size_t answer_start = result.find("v=0");
  ASSERT_NE(std::string::npos, answer_start);
  std::string answer = result.substr(answer_start);
  if (!answer.empty() && answer.back() == '\n' &&
      answer.compare(answer.size() - 2, 2, "\n\n") == 0)
    answer.pop_back();  // print()'s own line feed
  CheckRoundTrip(answer);

  // Our text of Chromium's offer (simulcast, a data channel) too.
  auto chromium = ParseOrFail(ReadFile(kPeerDir + "/chromium_offer.sdp"));
  std::ofstream(ours_path, std::ios::binary | std::ios::trunc)
      << SdpSerialize(*chromium);
  const std::string chromium_result =
      RunCommand("timeout 120 /usr/bin/python3 " + script + " accept " +
                 ours_path + " 2>/dev/null");
  EXPECT_EQ(0u, chromium_result.find("ACCEPTED")) << chromium_result;
  RunCommand("rm -rf " + dir);
}

}  // namespace
}  // namespace vexo
