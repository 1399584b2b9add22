#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/rtc/logging.h"
#include "base/rtc/string_to_number.h"
#include "pc/sdp/content_lookup.h"
#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {
namespace sdp {
namespace {

std::vector<std::string> Pieces(const FieldViews& fields) {
  std::vector<std::string> out;
  for (size_t i = 0; i < fields.size(); ++i)
    out.emplace_back(fields[i]);
  return out;
}

// The reader's numbers must accept exactly what rtc::StringToNumber accepts,
// in every width it reads.
template <typename T>
void ExpectSameAsStringToNumber(const std::string& text) {
  EXPECT_EQ(rtc::StringToNumber<T>(text), ViewToNumber<T>(text))
      << "text \"" << text << "\" as " << sizeof(T) * 8 << "-bit "
      << (std::is_signed<T>::value ? "signed" : "unsigned");
}

void ExpectSameInAllWidths(const std::string& text) {
  ExpectSameAsStringToNumber<int>(text);
  ExpectSameAsStringToNumber<int64_t>(text);
  ExpectSameAsStringToNumber<uint16_t>(text);
  ExpectSameAsStringToNumber<uint32_t>(text);
  ExpectSameAsStringToNumber<uint64_t>(text);
}

TEST(SdpPrimitivesTest, NumbersMatchStringToNumber) {
  const std::string kTexts[] = {
      "",
      "-",
      "0",
      "-0",
      "-00",
      "007",
      "+1",
      " 1",
      "1 ",
      "12a",
      "1.5",
      "0x10",
      "--1",
      "-1",
      "65535",
      "65536",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967295",
      "4294967296",
      "999999999999999999",
      "-999999999999999999",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "9999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "-18446744073709551615",
      "00000000000000000000000001",
      "-0000000000000000000000",
      "99999999999999999999",
      std::string("1\0", 2),
  };
  for (const std::string& text : kTexts)
    ExpectSameInAllWidths(text);

  // Random digit strings around the widths' limits, some negative, some
  // with a stray octet.
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    if (rng() % 3 == 0)
      text += '-';
    const size_t digits = rng() % 23;
    for (size_t d = 0; d < digits; ++d)
      text += static_cast<char>('0' + rng() % 10);
    if (rng() % 10 == 0 && !text.empty())
      text[rng() % text.size()] = " x+/"[rng() % 4];
    ExpectSameInAllWidths(text);
  }
}

TEST(SdpPrimitivesTest, FieldViewsKeepEveryPiece) {
  struct Case {
    std::string text;
    char delimiter;
    std::vector<std::string> pieces;
  };
  const Case kCases[] = {
      {"", ' ', {""}},
      {"a", ' ', {"a"}},
      {"a b", ' ', {"a", "b"}},
      {"a  b", ' ', {"a", "", "b"}},
      {" a ", ' ', {"", "a", ""}},
      {"opus/48000/2", '/', {"opus", "48000", "2"}},
      {"x=1;y=2;", ';', {"x=1", "y=2", ""}},
      {"a=extmap:12 https://aomediacodec.github.io/av1-rtp-spec/"
       "#dependency-descriptor-rtp-header-extension",
       ' ',
       {"a=extmap:12",
        "https://aomediacodec.github.io/av1-rtp-spec/"
        "#dependency-descriptor-rtp-header-extension"}},
      {std::string(70, 'x') + " ", ' ', {std::string(70, 'x'), ""}},
  };
  for (const Case& c : kCases) {
    const FieldViews fields(c.text, c.delimiter);
    EXPECT_EQ(c.pieces, Pieces(fields)) << c.text;
  }
  // Past the pieces held in the object itself.
  for (size_t n : {23u, 24u, 25u, 60u}) {
    std::vector<std::string> expected;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      expected.push_back(std::to_string(i));
      text += (i ? " " : "") + expected.back();
    }
    const FieldViews fields(text, ' ');
    EXPECT_EQ(expected, Pieces(fields)) << n << " pieces";
  }
}

TEST(SdpPrimitivesTest, AttributeNamesAndKinds) {
  struct Case {
    const char* line;
    const char* name;
  };
  const Case kCases[] = {
      {"a=rtcp-fb:96 nack pli", "rtcp-fb"},
      {"a=sendrecv", "sendrecv"},
      {"a=group:BUNDLE 0 1", "group"},
      {"a=msid-semantic: WMS s", "msid-semantic"},
      {"a=x y:z", "x"},
      {"a=", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.name, AttributeName(c.line)) << c.line;

  const char* kKnown[] = {
      "bundle-only", "candidate",   "content",
      "crypto",      "extmap",      "extmap-allow-mixed",
      "fingerprint", "fmtp",        "group",
      "ice-lite",    "ice-options", "ice-pwd",
      "ice-ufrag",   "inactive",    "maxptime",
      "mid",         "msid",        "msid-semantic",
      "ptime",       "recvonly",    "rid",
      "rtcp-fb",     "rtcp-mux",    "rtcp-rsize",
      "rtpmap",      "sctp-port",   "sendonly",
      "sendrecv",    "setup",       "simulcast",
      "ssrc",        "ssrc-group",  "x-google-flag",
  };
  std::set<SdpAttribute> kinds;
  for (const char* name : kKnown) {
    const SdpAttribute kind = ClassifyAttribute(name);
    EXPECT_NE(SdpAttribute::kOther, kind) << name;
    kinds.insert(kind);
  }
  EXPECT_EQ(std::size(kKnown), kinds.size()) << "two names share a kind";
  for (const char* other :
       {"", "rtcp", "rtcp-fbx", "ssrc-", "Mid", "mid ", "extmap-allow",
        "extmap-allow-mixed-and-more-than-that"}) {
    EXPECT_EQ(SdpAttribute::kOther, ClassifyAttribute(other))
        << "\"" << other << "\"";
  }
}

TEST(SdpPrimitivesTest, TrimTextDropsBlanksAtBothEnds) {
  const std::pair<std::string, std::string> kCases[] = {
      {"", ""},     {" ", ""},          {" \t\r\n", ""},
      {"a", "a"},   {"  a=1 ", "a=1"},  {"\ta b\r\n", "a b"},
      {"x\n", "x"}, {"\vx\f", "\vx\f"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.second, TrimText(c.first)) << "\"" << c.first << "\"";
}

TEST(SdpPrimitivesTest, GetValueAfterTheColons) {
  std::string_view value;
  ASSERT_TRUE(GetValue("a=mid:0", "mid", &value, nullptr));
  EXPECT_EQ("0", value);
  ASSERT_TRUE(GetValue("a=mid:::v", "mid", &value, nullptr));
  EXPECT_EQ("v", value);
  ASSERT_TRUE(GetValue("a=mid:", "mid", &value, nullptr));
  EXPECT_EQ("", value);

  rtc::LogMessage::SetLogToStderr(false);
  SdpParseError error;
  EXPECT_FALSE(GetValue("a=mid", "mid", &value, &error));
  EXPECT_EQ("Failed to get the value of attribute: mid", error.description);
  EXPECT_FALSE(GetValue("a=mi:0", "mid", &value, &error));
}

TEST(SdpPrimitivesTest, LinesWithManyFieldsReadWhole) {
  // 38 payload types on the m= line and a group of 30 SSRCs: both lines have
  // more fields than the splitter holds inline.
  std::string mline = "m=video 9 RTP/AVP";
  std::string rtpmaps;
  for (int pt = 90; pt <= 127; ++pt) {
    mline += " " + std::to_string(pt);
    rtpmaps += "a=rtpmap:" + std::to_string(pt) + " VP8/90000\r\n";
  }
  std::string group = "a=ssrc-group:SIM";
  std::string ssrcs;
  std::vector<uint32_t> expected_ssrcs;
  for (uint32_t s = 1; s <= 30; ++s) {
    group += " " + std::to_string(s);
    ssrcs += "a=ssrc:" + std::to_string(s) +
             " cname:c\r\na=ssrc:" + std::to_string(s) + " msid:st tr\r\n";
    expected_ssrcs.push_back(s);
  }
  const std::string text =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n" + mline +
      "\r\na=mid:v\r\n" + rtpmaps + group + "\r\n" + ssrcs;
  JsepSessionDescription jdesc(SdpType::kOffer);
  SdpParseError error;
  ASSERT_TRUE(SdpDeserialize(text, &jdesc, &error)) << error.description;
  const VideoMediaDescription* video =
      GetFirstVideoContentDescription(jdesc.description());
  ASSERT_NE(nullptr, video);
  ASSERT_EQ(38u, video->codecs.size());
  for (size_t i = 0; i < video->codecs.size(); ++i)
    EXPECT_EQ(90 + static_cast<int>(i), video->codecs[i].id);
  ASSERT_EQ(1u, video->streams.size());
  EXPECT_EQ(expected_ssrcs, video->streams[0].ssrcs);
  ASSERT_EQ(1u, video->streams[0].ssrc_groups.size());
  EXPECT_EQ(SsrcGroup("SIM", expected_ssrcs), video->streams[0].ssrc_groups[0]);
}

}  // namespace
}  // namespace sdp
}  // namespace vexo
