#include "media_engine/video/nbr_video_sei_utils.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_get_hash.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace nbr_video_sei_utils_test {

using Octets = std::vector<uint8_t>;

const Octets kFrameInfoId = {0x6d, 0xa7, 0x35, 0xbe, 0x67, 0x5a, 0x48, 0x01,
                             0xaa, 0x59, 0x3f, 0xa4, 0xc2, 0xc7, 0x13, 0x55};

Octets PayloadOf(const StreamMemory& m) {
  return Octets(m.data(), m.data() + m.size());
}

TEST(AppendSeiNalTest, FrameInfoLayoutAndFragment) {
  StreamMemory m(16);
  const Octets payload(20, 0x42);
  const size_t written =
      AppendSeiNal(&m, payload.data(), payload.size(), false, true);
  Octets expected = {0, 0, 0, 1, 0x06, 0x05, 36};
  expected.insert(expected.end(), kFrameInfoId.begin(), kFrameInfoId.end());
  expected.insert(expected.end(), payload.begin(), payload.end());
  expected.push_back(0x80);
  EXPECT_EQ(expected, PayloadOf(m));
  EXPECT_EQ(expected.size(), written);
  ASSERT_EQ(1u, m.fragment_count());
  EXPECT_EQ(4u, m.fragment_offset(0));
  EXPECT_EQ(written - 4, m.fragment_length(0));
  // Skipped for codecs other than H.264.
  EXPECT_EQ(0u, AppendSeiNal(&m, payload.data(), payload.size(), true, true));
  EXPECT_EQ(expected.size(), m.size());
}

TEST(AppendSeiNalTest, LongPayloadSizeAndEscaping) {
  StreamMemory m(16);
  const Octets payload(300, 0x11);
  AppendSeiNal(&m, payload.data(), payload.size(), false, false);
  // 316 = 255 + 61.
  EXPECT_EQ(0xFF, m.data()[6]);
  EXPECT_EQ(61, m.data()[7]);
  EXPECT_EQ(0x54, m.data()[8 + 15]);

  StreamMemory e(16);
  const Octets tricky = {0, 0, 1, 0, 0, 2};
  WriteSeiEscaped(&e, tricky.data(), tricky.data() + tricky.size());
  EXPECT_EQ((Octets{0, 0, 3, 1, 0, 0, 3, 2}), PayloadOf(e));
}

TEST(ParseSeiNalTest, KindsTable) {
  // Builds an SEI NAL (H.264 header or a VexoVC1 two-octet header) with the
  // given RBSP.
  auto h264 = [](const Octets& rbsp) {
    Octets nal = {0x06};
    nal.insert(nal.end(), rbsp.begin(), rbsp.end());
    return nal;
  };
  auto vc1 = [](uint8_t type, const Octets& rbsp) {
    Octets nal = {static_cast<uint8_t>(type << 1), 1};
    nal.insert(nal.end(), rbsp.begin(), rbsp.end());
    return nal;
  };
  Octets info = {5, 18};
  info.insert(info.end(), kFrameInfoId.begin(), kFrameInfoId.end());
  info.insert(info.end(), {0xAB, 0xCD, 0x80});
  Octets user = info;
  user[2 + 15] = 0x54;
  struct Case {
    const char* name;
    Octets nal;
    uint8_t codec;
    int32_t kind;
    Octets payload;
  } cases[] = {
      {"frame info", h264(info), 0, 1, {0xAB, 0xCD}},
      {"user data", h264(user), 0, 2, {0xAB, 0xCD}},
      {"other", h264({100, 3, 7, 8, 9, 0x80}), 0, 3, {7, 8, 9}},
      {"recovery point type", h264({6, 1, 0x84, 0x80}), 0, 0, {}},
      {"size reaches the end", h264({5, 3, 1, 2, 3}), 0, 0, {}},
      {"size field runs out", h264({5, 0xFF, 0xFF, 0xFF}), 0, 0, {}},
      {"not sei", {0x65, 5, 1, 2, 0x80}, 0, 0, {}},
      {"vc1 prefix", vc1(39, info), 1, 1, {0xAB, 0xCD}},
      {"vc1 suffix scc", vc1(40, info), 5, 1, {0xAB, 0xCD}},
      {"vc1 wrong type", vc1(35, info), 1, 0, {}},
      {"unknown codec", h264(info), 8, 0, {}},
  };
  for (const Case& c : cases) {
    auto parsed = ParseSeiNal(c.nal.data(), c.nal.size(), c.codec);
    EXPECT_EQ(c.kind, parsed.first) << c.name;
    EXPECT_EQ(c.payload, parsed.second) << c.name;
  }
}

TEST(ParseSeiMessagesTest, SplitsKindsInFrameOrder) {
  StreamMemory m(16);
  const Octets a = {1, 2, 3}, b = {4, 5}, other = {9, 9};
  AppendSeiNal(&m, a.data(), a.size(), false, false);
  const Octets slice = {0x65, 0x88};
  m.append_nal(slice.data(), slice.size());
  const Octets raw_other = {0x06, 100, 2, 9, 9, 0x80};
  m.append_nal(raw_other.data(), raw_other.size());
  AppendSeiNal(&m, b.data(), b.size(), false, true);
  SeiPayload user, info;
  std::list<Octets> others;
  ASSERT_TRUE(ParseSeiMessages(&user, &info, &others, m.data(), m.size(), 0));
  ASSERT_TRUE(user && info);
  EXPECT_EQ(a, *user);
  EXPECT_EQ(b, *info);
  ASSERT_EQ(1u, others.size());
  EXPECT_EQ(other, others.front());
  EXPECT_FALSE(ParseSeiMessages(&user, &info, &others, m.data(), m.size(), 9));
  EXPECT_FALSE(
      ParseSeiMessages(&user, &info, &others, slice.data(), slice.size(), 0));
}

TEST(SeiRecordsTest, RoundTripAndMalformedLists) {
  SeiRecords records = {
      {1, {1, 2, 3, 4, 5}}, {300, Octets(20, 7)}, {3, {9}}, {0, {1}}};
  const Octets serialized = SerializeSeiRecords(records);
  records.erase(0);
  EXPECT_EQ(records, ParseSeiRecords(serialized.data(), serialized.size()));

  struct Case {
    const char* name;
    Octets data;
    SeiRecords expected;
  } cases[] = {
      {"duplicate key stops", {1, 1, 7, 1, 1, 8, 2, 1, 9}, {{1, {7}}}},
      {"short value stops", {1, 1, 7, 2, 5, 1}, {{1, {7}}}},
      {"ff run ends the data", {1, 1, 7, 0xFF, 0xFF, 0xFF}, {{1, {7}}}},
      {"length run ends the data", {1, 1, 7, 2, 0xFF}, {{1, {7}}}},
      {"one octet left", {1, 1, 7, 2}, {{1, {7}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ParseSeiRecords(c.data.data(), c.data.size()))
        << c.name;
}

TEST(FrameHashTest, StopsAtFrameInformationSei) {
  StreamMemory m(64);
  const Octets sps = {0x67, 0x42, 0, 0x1e}, pps = {0x68, 0xce, 0x38, 0x80},
               idr = {0x65, 0x88, 0x84, 0, 0, 3, 1};
  m.append_nal(sps.data(), sps.size());
  m.append_nal(pps.data(), pps.size());
  const Octets user = {5, 6};
  AppendSeiNal(&m, user.data(), user.size(), false, false);
  m.append_nal(idr.data(), idr.size());
  const size_t hashed = m.size();
  const Octets records = {1, 1, 0};
  AppendSeiNal(&m, records.data(), records.size(), false, true);
  NBREncodedVideoInfo info;
  info.codec_type = 0;
  const Octets digest = GetEncodedFrameHash(info, m, kHashSha1);
  EXPECT_EQ(ComputeHash(m.data(), hashed, kHashSha1), digest);
  EXPECT_EQ(20u, digest.size());
  info.codec_type = 8;
  EXPECT_TRUE(GetEncodedFrameHash(info, m, kHashSha1).empty());
  info.codec_type = 0;
  EXPECT_TRUE(GetEncodedFrameHash(info, m, 7).empty());
}

TEST(FrameHashTest, DigestSizesAndOpensslOracle) {
  const std::string text = "frame digest";
  const struct {
    int32_t type;
    size_t size;
    const char* name;
  } cases[] = {{kHashMd5, 16, "md5"},
               {kHashSha1, 20, "sha1"},
               {kHashSha224, 28, "sha224"},
               {kHashSha256, 32, "sha256"},
               {kHashSha512, 64, "sha512"}};
  ASSERT_TRUE(video_oracle::HaveTool("openssl"))
      << "openssl is needed (scripts/install_deps.sh)";
  video_oracle::TempDir dir;
  const std::string path = dir.path() + "/range.bin";
  video_oracle::WriteFile(path, Octets(text.begin(), text.end()));
  for (const auto& c : cases) {
    const Octets digest = ComputeStringHash(text, c.type);
    ASSERT_EQ(c.size, digest.size()) << c.name;
    std::string hex;
    for (uint8_t o : digest) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[o >> 4];
      hex += kDigits[o & 15];
    }
    const std::string out = video_oracle::Run(std::string("openssl dgst -") +
                                              c.name + " -r '" + path + "'");
    EXPECT_EQ(hex, out.substr(0, out.find(' '))) << c.name;
  }
}

TEST(RecentFrameInfoTest, ReadsTheTable) {
  const std::string json =
      R"({"recent_frame_info":{"video_fps":30,"video_pts":123456,)"
      R"("audio_sr":48000,"audio_profile":"HEv2","audio_pts":99,)"
      R"("audio_len":1024,"audio_sig":"000102030405060708090a0b0c0d0e0f10111213"}})";
  std::list<Octets> others = {Octets(json.begin(), json.end())};
  RecentFrameInfo info;
  ASSERT_TRUE(ParseRecentFrameInfo(others, &info, 7));
  EXPECT_EQ(30, info.video_fps);
  EXPECT_EQ(123456, info.video_pts);
  EXPECT_EQ(7, info.tag);
  EXPECT_EQ(48000, info.audio_sr);
  EXPECT_EQ(29, info.audio_profile);
  EXPECT_EQ(99, info.audio_pts);
  EXPECT_EQ(1024, info.audio_len);
  ASSERT_TRUE(info.audio_sig);
  ASSERT_EQ(20u, info.audio_sig->size());
  EXPECT_EQ(0x13, info.audio_sig->back());
}

TEST(RecentFrameInfoTest, RefusalsTable) {
  struct Case {
    const char* name;
    std::string text;
    bool found;
  } cases[] = {
      {"not json", "{broken", false},
      {"no object", R"({"other":1})", false},
      {"empty", "", false},
      {"profile AAC left alone",
       R"({"recent_frame_info":{"audio_profile":"AAC"}})", true},
  };
  for (const Case& c : cases) {
    std::list<Octets> others = {Octets(c.text.begin(), c.text.end())};
    RecentFrameInfo info;
    info.audio_profile = 5;
    EXPECT_EQ(c.found, ParseRecentFrameInfo(others, &info, 1)) << c.name;
    EXPECT_EQ(5, info.audio_profile) << c.name;
  }
  RecentFrameInfo info;
  EXPECT_FALSE(ParseRecentFrameInfo({}, &info, 1));
  // A signature shorter than 20 octets is not taken.
  const std::string short_sig = R"({"recent_frame_info":{"audio_sig":"0a0b"}})";
  std::list<Octets> others = {Octets(short_sig.begin(), short_sig.end())};
  ASSERT_TRUE(ParseRecentFrameInfo(others, &info, 1));
  EXPECT_FALSE(info.audio_sig);
}

TEST(HexTest, Table) {
  Octets octets(20, 0);
  EXPECT_FALSE(HexToOctets("0a1", 20, &octets));
  EXPECT_EQ(0x0a, octets[0]);
  EXPECT_EQ(0, octets[1]);
  EXPECT_TRUE(HexToOctets("", 20, &octets));
  EXPECT_TRUE(HexToOctets("ff", 0, &octets));
  EXPECT_FALSE(HexToOctets("ff", 1, nullptr));
  EXPECT_TRUE(HexToOctets("FfeEzz", 2, &octets));
  EXPECT_EQ(0xff, octets[0]);
  EXPECT_EQ(0xee, octets[1]);
  EXPECT_EQ(0, HexDigitValue('g'));
  EXPECT_EQ(11, HexDigitValue('B'));
}

// ffmpeg shows our SEIs in its header trace and decodes the frame with them
// to the same pictures.
TEST(SeiOracleTest, TraceHeadersAndFrameMd5) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh installs it)";
  video_oracle::TempDir dir;
  const Octets stream = video_oracle::Encode(dir, "sei", "160x90", 3,
                                             "-c:v libx264 -bf 0", "h264");
  ASSERT_FALSE(stream.empty());
  StreamMemory m(stream.size());
  m.append(stream.data(), stream.size());
  const Octets payload = {0, 0, 1, 0, 0, 0, 0xFF, 3};
  AppendSeiNal(&m, payload.data(), payload.size(), false, true);
  const std::string original = dir.path() + "/sei.h264";
  const std::string with_sei = dir.path() + "/with_sei.h264";
  video_oracle::WriteFile(with_sei, PayloadOf(m));
  const auto trace = video_oracle::TraceHeaders(with_sei, "h264");
  const auto types = video_oracle::Values(trace, "last_payload_type_byte");
  const auto sizes = video_oracle::Values(trace, "last_payload_size_byte");
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(5, types.back());
  EXPECT_EQ(16 + static_cast<int64_t>(payload.size()), sizes.back());
  EXPECT_EQ(video_oracle::FrameMd5(original, "h264"),
            video_oracle::FrameMd5(with_sei, "h264"));
  // And our parser reads back the unescaped payload.
  SeiPayload user, info;
  std::list<Octets> others;
  ASSERT_TRUE(ParseSeiMessages(&user, &info, &others, m.data(), m.size(), 0));
  ASSERT_TRUE(info);
  EXPECT_EQ(payload, *info);
}

}  // namespace nbr_video_sei_utils_test
}  // namespace nbr
