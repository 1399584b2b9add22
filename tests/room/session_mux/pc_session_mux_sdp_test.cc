// The session mux's description text tools. The removal runs on offers made
// by python3-aiortc that carry two streams of this system; what it leaves is
// read back by our own SDP reader and by aiortc's parser.
#include "room/session_mux/pc_session_mux_sdp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace pc_session_mux_sdp_test {

using Pieces = std::vector<std::string>;

struct SplitCase {
  std::string text;
  std::string delimiters;
  bool keep_empty;
  Pieces expected;
};

TEST(SplitByAnyTest, PiecesAndTheNoDelimiterAsymmetry) {
  const SplitCase cases[] = {
      {"a,,b", ",", true, {"a", "", "b"}},
      {"a,,b", ",", false, {"a", "b"}},
      {"a,", ",", true, {"a", ""}},
      {"a,", ",", false, {"a"}},
      {",a", ",", true, {"", "a"}},
      // No delimiter in the text: the whole text only with keep_empty.
      {"word", " ", false, {}},
      {"word", " ", true, {"word"}},
      {" word", " ", false, {"word"}},
      {"word ", " ", false, {"word"}},
      {"x", ":", false, {}},
      {"x", ":", true, {"x"}},
      {"", ",", true, {""}},
      {"", ",", false, {}},
      {"a,b", "", true, {"a,b"}},
      {"a,b", "", false, {}},
      {"a=ssrc:11 msid:s1 s1-audio",
       " :",
       false,
       {"a=ssrc", "11", "msid", "s1", "s1-audio"}},
      {"a:b-c d", " :-", false, {"a", "b", "c", "d"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(c.expected, SplitByAny(c.text, c.delimiters, c.keep_empty))
        << "'" << c.text << "' at '" << c.delimiters << "' keep "
        << c.keep_empty;
  }
}

TEST(JoinWithBracesTest, ElementsStandAsUnconvertedItems) {
  EXPECT_EQ("{}", JoinWithBraces(std::vector<int>{}));
  EXPECT_EQ("{unknow_conversion,unknow_conversion,unknow_conversion}",
            JoinWithBraces(std::vector<int>{1, 2, 3}));
  std::vector<std::string> two = {"a", "b"};
  EXPECT_EQ("unknow_conversionunknow_conversion",
            JoinItems(two.begin(), two.end(), nullptr));
  EXPECT_EQ("unknow_conversion; unknow_conversion",
            JoinItems(two.begin(), two.end(), "; "));
  EXPECT_EQ("", JoinItems(two.end(), two.end(), ","));
}

const char kFilterInput[] =
    "v=0\n"
    "a=ice-ufrag:abcd\n"
    "a=ice-pwd:secretsecret\n"
    "a=ice-options:trickle\n"
    "a=candidate:1 1 udp 1 127.0.0.1 5000 typ host\n"
    "a=fingerprint:sha-256 AA:BB\n"
    "a=setup:actpass\n"
    "a=x-note a=crypto inside\n"
    "\n"
    "a=mid:audio\n";

TEST(FilterSdpForSignalingTest, DropsTransportLinesByMode) {
  struct Case {
    int32_t mode;
    std::string expected;
  } cases[] = {
      {0, "v=0\na=mid:audio\n"},
      {2, "v=0\na=mid:audio\n"},
      // DTLS keeps its fingerprint and setup role.
      {1, "v=0\na=fingerprint:sha-256 AA:BB\na=setup:actpass\na=mid:audio\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, FilterSdpForSignaling(kFilterInput, c.mode))
        << "mode " << c.mode;
}

TEST(FilterSdpForSignalingTest, KeepsCarriageReturnsOfEachLine) {
  EXPECT_EQ("v=0\r\na=mid:0\r\n",
            FilterSdpForSignaling("v=0\r\na=ice-pwd:x\r\na=mid:0\r\n", 0));
  EXPECT_EQ("", FilterSdpForSignaling("", 0));
}

// Two streams, "s1" and "s10", with audio, and video with an FID group.
const char kTwoStreams[] =
    "v=0\n"
    "a=msid-semantic: WMS s1 s10\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "a=mid:audio\n"
    "a=ssrc:11 cname:c1\n"
    "a=ssrc:11 msid:s1 s1-audio\n"
    "a=ssrc:21 cname:c2\n"
    "a=ssrc:21 msid:s10 s10-audio\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\n"
    "a=mid:video\n"
    "a=ssrc-group:FID 12 13\n"
    "a=ssrc:12 msid:s1 s1-video\n"
    "a=ssrc:13 msid:s1 s1-video\n"
    "a=ssrc-group:FID 22 23\n"
    "a=ssrc:22 msid:s10 s10-video\n"
    "a=ssrc:23 msid:s10 s10-video\n";

bool HasLine(const std::string& sdp, const std::string& line) {
  return ("\n" + sdp).find("\n" + line + "\n") != std::string::npos;
}

TEST(RemoveStreamFromSdpTest, RemovesOnlyTheStreamsLinesOfTheKind) {
  struct Case {
    std::string stream_id;
    std::string kind;
    Pieces gone;
    Pieces kept;
  } cases[] = {
      {"s1",
       "both",
       {"a=ssrc:11 cname:c1", "a=ssrc:11 msid:s1 s1-audio",
        "a=ssrc-group:FID 12 13", "a=ssrc:12 msid:s1 s1-video",
        "a=ssrc:13 msid:s1 s1-video"},
       {"a=msid-semantic: WMS  s10", "a=ssrc:21 msid:s10 s10-audio",
        "a=ssrc-group:FID 22 23", "a=ssrc:23 msid:s10 s10-video"}},
      {"s1",
       "audio",
       {"a=ssrc:11 cname:c1", "a=ssrc:11 msid:s1 s1-audio"},
       {"a=msid-semantic: WMS s1 s10", "a=ssrc-group:FID 12 13",
        "a=ssrc:12 msid:s1 s1-video"}},
      {"s1",
       "video",
       {"a=ssrc-group:FID 12 13", "a=ssrc:13 msid:s1 s1-video"},
       {"a=msid-semantic: WMS s1 s10", "a=ssrc:11 msid:s1 s1-audio"}},
      // The id "s10" is erased as a word, not inside another id.
      {"s10",
       "both",
       {"a=ssrc:21 cname:c2", "a=ssrc-group:FID 22 23"},
       {"a=msid-semantic: WMS s1 ", "a=ssrc:11 msid:s1 s1-audio",
        "a=ssrc:12 msid:s1 s1-video"}},
      // Unknown stream: nothing changes.
      {"s2",
       "both",
       {},
       {"a=msid-semantic: WMS s1 s10", "a=ssrc:11 cname:c1",
        "a=ssrc-group:FID 22 23"}},
  };
  for (const Case& c : cases) {
    std::string out = RemoveStreamFromSdp(kTwoStreams, c.stream_id, c.kind);
    for (const std::string& line : c.gone)
      EXPECT_FALSE(HasLine(out, line))
          << c.stream_id << "/" << c.kind << " left: " << line;
    for (const std::string& line : c.kept)
      EXPECT_TRUE(HasLine(out, line))
          << c.stream_id << "/" << c.kind << " lost: " << line << "\n"
          << out;
  }
}

TEST(RemoveStreamFromSdpTest, StreamIdWithSeparatorsNeverMatches) {
  const std::string sdp = "a=ssrc:31 msid:a-b a-b-audio\n";
  EXPECT_EQ(sdp, RemoveStreamFromSdp(sdp, "a-b", "both"));
}

TEST(RemoveStreamFromSdpTest, GroupWithCarriageReturnIsRemoved) {
  const std::string sdp =
      "a=ssrc-group:FID 12 13\r\n"
      "a=ssrc:12 msid:s1 s1-video\r\n"
      "a=ssrc:13 msid:s1 s1-video\r\n"
      "a=mid:video\r\n";
  EXPECT_EQ("a=mid:video\r\n", RemoveStreamFromSdp(sdp, "s1", "video"));
}

// A full answer carrying subscribed streams "s1" and "s2", an SSRC of a
// stream the mux does not carry, and lines of "12" and "123", one SSRC
// being the beginning of the other.
const char kFullAnswer[] =
    "v=0\n"
    "a=msid-semantic: WMS s1 s2 gone\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "a=mid:audio\n"
    "a=ssrc:12 cname:c1\n"
    "a=ssrc:12 msid:s1 s1-audio\n"
    "a=ssrc:123 cname:c2\n"
    "a=ssrc:123 msid:s2 s2-audio\n"
    "a=ssrc:99 msid:gone gone-audio\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\n"
    "a=mid:video\n"
    "a=ssrc-group:FID 14 15\n"
    "a=ssrc:14 msid:s1 s1-video\n"
    "a=ssrc:15 msid:s1 s1-video\n";

class RemoteSdpTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    streams_["s1"];
    streams_["s2"];
    streams_["p1"].is_publish = true;
    UpdateRemoteSdpTemplate("", kFullAnswer, 0, &streams_, &template_);
  }
  RemoteSsrcLinesMap streams_;
  std::string template_;
};

TEST_F(RemoteSdpTemplateTest, FullAnswerLinesAreFiledPerStreamAndKind) {
  EXPECT_EQ(
      "v=0\n"
      "a=msid-semantic: WMS\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
      "a=mid:audio\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97\n"
      "a=mid:video\n",
      template_);
  // "12" does not claim the lines of "123".
  EXPECT_EQ("a=ssrc:12 cname:c1\na=ssrc:12 msid:s1 s1-audio\n",
            streams_["s1"].audio_ssrc_lines);
  EXPECT_EQ(
      "a=ssrc-group:FID 14 15\na=ssrc:14 msid:s1 s1-video\n"
      "a=ssrc:15 msid:s1 s1-video\n",
      streams_["s1"].video_ssrc_lines);
  EXPECT_EQ("a=ssrc:123 cname:c2\na=ssrc:123 msid:s2 s2-audio\n",
            streams_["s2"].audio_ssrc_lines);
  EXPECT_EQ("", streams_["s2"].video_ssrc_lines);
  EXPECT_EQ(0u, streams_.count("gone"));
}

TEST_F(RemoteSdpTemplateTest, IncrementalAnswerMergesIntoTheTemplate) {
  streams_["s3"];
  // An incremental answer is a whole description naming the new stream.
  std::string incremental = kFullAnswer;
  incremental.replace(incremental.find("a=mid:audio\n"), 12,
                      "a=mid:audio\na=ssrc:31 msid:s3 s3-audio\n");
  incremental += "a=ssrc:32 msid:s3 s3-video\n";
  std::string merged =
      MergeIncrementalAnswer("s3", incremental, 0, &streams_, &template_);
  EXPECT_EQ(
      "v=0\n"
      "a=msid-semantic: WMS s1 s2 s3\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
      "a=mid:audio\n"
      "a=ssrc:12 cname:c1\na=ssrc:12 msid:s1 s1-audio\n"
      "a=ssrc:123 cname:c2\na=ssrc:123 msid:s2 s2-audio\n"
      "a=ssrc:31 msid:s3 s3-audio\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97\n"
      "a=mid:video\n"
      "a=ssrc-group:FID 14 15\na=ssrc:14 msid:s1 s1-video\n"
      "a=ssrc:15 msid:s1 s1-video\n"
      "a=ssrc:32 msid:s3 s3-video\n",
      merged);
  // The template itself is unchanged by an answer it already describes.
  EXPECT_EQ(std::string::npos, template_.find("a=ssrc"));
}

TEST_F(RemoteSdpTemplateTest, EmptyIncrementalAnswerClearsOneKind) {
  struct Case {
    int32_t track_type;
    bool audio_left;
    bool video_left;
  } cases[] = {{2, true, false}, {1, false, true}, {0, true, true}};
  for (const Case& c : cases) {
    RemoteSsrcLinesMap streams = streams_;
    std::string tmpl = template_;
    std::string merged =
        MergeIncrementalAnswer("s1", "", c.track_type, &streams, &tmpl);
    EXPECT_EQ(tmpl, template_) << c.track_type;
    EXPECT_EQ(c.audio_left,
              merged.find("msid:s1 s1-audio") != std::string::npos)
        << c.track_type;
    EXPECT_EQ(c.video_left,
              merged.find("msid:s1 s1-video") != std::string::npos)
        << c.track_type;
    EXPECT_NE(std::string::npos, merged.find("msid:s2 s2-audio"));
  }
}

TEST_F(RemoteSdpTemplateTest, AnswerForOneStreamOnlyFilesThatStream) {
  std::string old_s2 = streams_["s2"].audio_ssrc_lines;
  UpdateRemoteSdpTemplate("s1",
                          "a=mid:audio\na=ssrc:77 msid:s1 s1-audio\n"
                          "a=ssrc:78 msid:s2 s2-audio\n",
                          0, &streams_, &template_);
  EXPECT_EQ("a=ssrc:77 msid:s1 s1-audio\n", streams_["s1"].audio_ssrc_lines);
  EXPECT_EQ(old_s2, streams_["s2"].audio_ssrc_lines);
  EXPECT_EQ("a=mid:audio\n", template_);
}

// ---- against python3-aiortc ----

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

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/pc_session_mux_sdp_" +
         std::to_string(getpid()) + "_" + name;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const char kOfferScript[] = R"PY(
import asyncio
from aiortc import RTCPeerConnection
async def main():
    pc = RTCPeerConnection()
    pc.addTransceiver("audio", direction="sendrecv")
    pc.addTransceiver("video", direction="sendrecv")
    offer = await pc.createOffer()
    print(offer.sdp, end="")
    await pc.close()
asyncio.run(main())
)PY";

// Prints "<kind> <ssrc> <msid>" for every SSRC that has a msid, then the
// msid-semantic groups, or "ERROR ..." when aiortc cannot parse the
// description.
const char kReadScript[] = R"PY(
import sys
from aiortc.sdp import SessionDescription
try:
    d = SessionDescription.parse(open(sys.argv[1]).read())
except Exception as e:
    print("ERROR", e)
    sys.exit(0)
for m in d.media:
    for s in m.ssrc:
        if s.msid:
            print(m.kind, s.ssrc, s.msid)
for g in d.msid_semantic:
    print("semantic", g)
)PY";

bool AiortcInstalled() {
  return std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") ==
         0;
}

// Adds the ssrc lines of streams "sa" and "sb" after each section's
// "a=mid:" line and names both on the msid-semantic line, the way the
// server node describes the streams it forwards.
std::string WithTwoStreams(const std::string& offer) {
  std::string out;
  size_t start = 0;
  while (start < offer.size()) {
    size_t end = offer.find('\n', start);
    if (end == std::string::npos)
      end = offer.size() - 1;
    std::string line = offer.substr(start, end - start + 1);
    start = end + 1;
    if (line.rfind("a=msid-semantic", 0) == 0) {
      out += "a=msid-semantic:WMS sa sb\r\n";
      continue;
    }
    out += line;
    if (line == "a=mid:0\r\n") {
      out += "a=ssrc:5001 cname:ca\r\na=ssrc:5001 msid:sa sa-audio\r\n";
      out += "a=ssrc:6001 cname:cb\r\na=ssrc:6001 msid:sb sb-audio\r\n";
    } else if (line == "a=mid:1\r\n") {
      out += "a=ssrc-group:FID 5002 5003\r\n";
      out += "a=ssrc:5002 msid:sa sa-video\r\na=ssrc:5003 msid:sa sa-video\r\n";
      out += "a=ssrc-group:FID 6002 6003\r\n";
      out += "a=ssrc:6002 msid:sb sb-video\r\na=ssrc:6003 msid:sb sb-video\r\n";
    }
  }
  return out;
}

bool OurReaderTakes(const std::string& text, std::string* why) {
  auto jdesc = std::make_unique<JsepSessionDescription>(SdpType::kOffer);
  SdpParseError error;
  if (SdpDeserialize(text, jdesc.get(), &error))
    return true;
  *why = error.line + ": " + error.description;
  return false;
}

TEST(RemoveStreamFromSdpPeerTest, AiortcOfferStaysReadableByBothReaders) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  std::string script = WriteTemp("offer.py", kOfferScript);
  std::string offer = RunShell("/usr/bin/python3 " + script);
  std::remove(script.c_str());
  ASSERT_NE(std::string::npos, offer.find("m=video")) << offer;
  std::string two = WithTwoStreams(offer);
  std::string why;
  ASSERT_TRUE(OurReaderTakes(two, &why)) << why << "\n" << two;

  struct Case {
    std::string kind;
    std::string expected;  // aiortc's view of the result
  } cases[] = {
      {"both",
       "audio 6001 sb sb-audio\n"
       "video 6002 sb sb-video\nvideo 6003 sb sb-video\n"
       "semantic WMS sb\n"},
      {"audio",
       "audio 6001 sb sb-audio\n"
       "video 5002 sa sa-video\nvideo 5003 sa sa-video\n"
       "video 6002 sb sb-video\nvideo 6003 sb sb-video\n"
       "semantic WMS sa sb\n"},
      {"video",
       "audio 5001 sa sa-audio\naudio 6001 sb sb-audio\n"
       "video 6002 sb sb-video\nvideo 6003 sb sb-video\n"
       "semantic WMS sa sb\n"},
  };
  std::string reader = WriteTemp("read.py", kReadScript);
  for (const Case& c : cases) {
    std::string out = RemoveStreamFromSdp(two, "sa", c.kind);
    EXPECT_TRUE(OurReaderTakes(out, &why)) << c.kind << ": " << why;
    std::string path = WriteTemp("out.sdp", out);
    std::string seen = RunShell("/usr/bin/python3 " + reader + " " + path);
    std::remove(path.c_str());
    EXPECT_EQ(c.expected, seen) << c.kind << "\n" << out;
  }
  std::remove(reader.c_str());
}

TEST(FilterSdpForSignalingPeerTest, AiortcOfferLosesTransportLinesOnly) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  std::string script = WriteTemp("offer2.py", kOfferScript);
  std::string offer = RunShell("/usr/bin/python3 " + script);
  std::remove(script.c_str());
  ASSERT_NE(std::string::npos, offer.find("a=ice-ufrag")) << offer;
  for (int32_t mode : {0, 1}) {
    std::string out = FilterSdpForSignaling(offer, mode);
    EXPECT_EQ(std::string::npos, out.find("a=ice-ufrag"));
    EXPECT_EQ(std::string::npos, out.find("a=ice-pwd"));
    EXPECT_EQ(mode == 1, out.find("a=fingerprint") != std::string::npos);
    EXPECT_EQ(mode == 1, out.find("a=setup") != std::string::npos);
    // Every other line is kept, in order.
    EXPECT_NE(std::string::npos, out.find("a=rtpmap:96 opus/48000/2\r\n"));
    EXPECT_EQ(0u, out.rfind("v=0\r\n", 0));
  }
}

TEST(MergeIncrementalAnswerPeerTest, MergedAiortcAnswerReadsBack) {
  if (!AiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  std::string script = WriteTemp("offer3.py", kOfferScript);
  std::string offer = RunShell("/usr/bin/python3 " + script);
  std::remove(script.c_str());
  // This system's sections are named "audio" and "video".
  std::string answer = WithTwoStreams(offer);
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"a=group:BUNDLE 0 1",
                                            "a=group:BUNDLE audio video"},
        {"a=mid:0\r", "a=mid:audio\r"},
        {"a=mid:1\r", "a=mid:video\r"}}) {
    size_t pos = answer.find(from);
    ASSERT_NE(std::string::npos, pos) << from;
    answer.replace(pos, from.size(), to);
  }
  RemoteSsrcLinesMap streams;
  streams["sa"];
  streams["sb"];
  std::string tmpl;
  UpdateRemoteSdpTemplate("", answer, 0, &streams, &tmpl);
  streams["sc"];
  // The incremental answer: the whole description with "sc" added.
  std::string incremental = answer;
  incremental.insert(incremental.find("a=mid:audio\r\n") + 13,
                     "a=ssrc:7001 msid:sc sc-audio\r\n");
  incremental.insert(incremental.find("a=mid:video\r\n") + 13,
                     "a=ssrc:7002 msid:sc sc-video\r\n");
  std::string merged =
      MergeIncrementalAnswer("sc", incremental, 0, &streams, &tmpl);
  std::string why;
  EXPECT_TRUE(OurReaderTakes(merged, &why)) << why << "\n" << merged;
  std::string reader = WriteTemp("read2.py", kReadScript);
  std::string path = WriteTemp("merged.sdp", merged);
  std::string seen = RunShell("/usr/bin/python3 " + reader + " " + path);
  std::remove(path.c_str());
  std::remove(reader.c_str());
  EXPECT_EQ(
      "audio 5001 sa sa-audio\naudio 6001 sb sb-audio\n"
      "audio 7001 sc sc-audio\n"
      "video 5002 sa sa-video\nvideo 5003 sa sa-video\n"
      "video 6002 sb sb-video\nvideo 6003 sb sb-video\n"
      "video 7002 sc sc-video\n"
      "semantic WMS sa sb sc\n",
      seen)
      << merged;
}

}  // namespace pc_session_mux_sdp_test
}  // namespace vexo
