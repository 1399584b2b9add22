#include "room/signaling/signaling_frame_codec.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtc/base64.h"

namespace vexo {
namespace signaling_frame_codec_test {

std::string FixturePath(const std::string& name) {
  return std::string(VEXO_TEST_DATA_DIR) + "/room/" + name;
}

std::vector<char> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name
                         << " (run tests/data/room/make_signaling_frames.py)";
  return std::vector<char>(std::istreambuf_iterator<char>(in),
                           std::istreambuf_iterator<char>());
}

Json::Value ReadManifest() {
  std::ifstream in(FixturePath("signaling_frames.json"));
  std::stringstream text;
  text << in.rdbuf();
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(text.str());
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors)) << errors;
  return root;
}

SignalingFrameMessage MessageOf(const Json::Value& entry) {
  SignalingFrameMessage message;
  message.category = entry["category"].asInt();
  message.compressed = entry["compressed"].asBool();
  message.encrypted = entry["encrypted"].asBool();
  message.ack_wanted = entry["ack_wanted"].asBool();
  message.has_id = entry["has_id"].asBool();
  message.id = entry["id"].asUInt64();
  message.name = entry["name"].asString();
  if (entry.isMember("body_fill")) {
    const Json::Value& fill = entry["body_fill"];
    message.body =
        fill["before"].asString() +
        std::string(fill["count"].asUInt(), fill["char"].asString()[0]) +
        fill["after"].asString();
  } else {
    message.body = entry["body"].asString();
  }
  return message;
}

std::string Hex(const std::vector<char>& octets) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : octets) {
    out.push_back(kDigits[(static_cast<uint8_t>(c) >> 4) & 0xF]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(
        static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string KeyText(size_t octets, uint8_t first = 0x10) {
  std::string raw;
  for (size_t i = 0; i < octets; ++i)
    raw.push_back(static_cast<char>(first + i));
  return rtc::Base64::Encode(raw);
}

void ExpectSameMessage(const SignalingFrameMessage& want,
                       const SignalingFrameMessage& got,
                       const std::string& label) {
  EXPECT_EQ(got.category, want.category) << label;
  EXPECT_EQ(got.compressed, want.compressed) << label;
  EXPECT_EQ(got.encrypted, want.encrypted) << label;
  EXPECT_EQ(got.ack_wanted, want.ack_wanted) << label;
  EXPECT_EQ(got.has_id, want.has_id) << label;
  EXPECT_EQ(got.id, (want.ack_wanted || want.has_id) ? want.id : 0) << label;
  EXPECT_EQ(got.name, want.name) << label;
  EXPECT_EQ(got.body, want.body) << label;
}

int64_t NonceOf(const std::vector<char>& frame, size_t offset) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | static_cast<uint8_t>(frame[offset + i]);
  return static_cast<int64_t>(bits);
}

std::vector<char> Frame(std::initializer_list<int> octets,
                        const std::string& tail = "") {
  std::vector<char> out;
  for (int o : octets)
    out.push_back(static_cast<char>(o));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::vector<char> ZlibOf(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<char> out(size);
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// Encode of every fixture equals the octets that zlib and `openssl enc` made,
// and Decode reads every fixture back. One instance does all of it, so the
// shared buffers, the key cache and the cipher context carry over between
// frames, keys and directions.
TEST(SignalingFrameCodecTest, FixturesEncodeByteExactAndDecode) {
  const Json::Value manifest = ReadManifest();
  ASSERT_TRUE(manifest.isArray());
  ASSERT_GE(manifest.size(), 8u);
  SignalingFrameCodec codec;
  for (int round = 0; round < 2; ++round) {
    for (Json::ArrayIndex n = 0; n < manifest.size(); ++n) {
      const Json::Value& entry =
          manifest[round == 0 ? n : manifest.size() - 1 - n];
      const std::string label = entry["case"].asString();
      const std::vector<char> fixture = ReadFixture(label + ".frame");
      const SignalingFrameMessage want = MessageOf(entry);
      const std::string key = entry["key"].asString();

      SignalingFrameMessage got;
      ASSERT_EQ(codec.Decode(fixture, key, &got), kSignalingFrameOk) << label;
      ExpectSameMessage(want, got, label);

      if (round == 0 && entry["encode"].asBool()) {
        // A fresh codec per frame, so its nonce is the clock's value.
        int64_t clock = entry["nonce"].asInt64();
        SignalingFrameCodec encoder([&clock] { return clock; });
        std::vector<char> frame;
        ASSERT_EQ(encoder.Encode(want, key, &frame), kSignalingFrameOk)
            << label;
        EXPECT_EQ(Hex(frame), Hex(fixture)) << label;
      }
    }
  }
  // The inflated fixture of 150000 octets needed the large buffer.
  EXPECT_EQ(codec.compression_capacity(), 1048576);
}

// Consecutive frames under one key reuse the keyed cipher context with a new
// counter block; every frame still matches `openssl enc`.
TEST(SignalingFrameCodecTest, SameKeyFramesMatchOpensslInSequence) {
  const Json::Value manifest = ReadManifest();
  std::vector<Json::Value> same_key;
  for (const Json::Value& entry : manifest) {
    if (entry["case"].asString() == "publish_zlib_aes128" ||
        entry["case"].asString() == "carry_aes128") {
      same_key.push_back(entry);
    }
  }
  ASSERT_EQ(same_key.size(), 2u);
  ASSERT_EQ(same_key[0]["key"].asString(), same_key[1]["key"].asString());
  int64_t clock = 0;
  SignalingFrameCodec codec([&clock] { return clock; });
  for (int round = 0; round < 2; ++round) {
    for (const Json::Value& entry : same_key) {
      const std::string label = entry["case"].asString();
      const std::vector<char> fixture = ReadFixture(label + ".frame");
      const std::string key = entry["key"].asString();
      SignalingFrameMessage got;
      ASSERT_EQ(codec.Decode(fixture, key, &got), kSignalingFrameOk) << label;
      ExpectSameMessage(MessageOf(entry), got, label);
      if (round == 0) {
        // Nonces rise through the list, so the clock gives them unchanged.
        clock = entry["nonce"].asInt64();
        std::vector<char> frame;
        ASSERT_EQ(codec.Encode(MessageOf(entry), key, &frame), 0) << label;
        EXPECT_EQ(Hex(frame), Hex(fixture)) << label;
      }
    }
  }
}

// The cipher step alone against NIST SP 800-38A F.5.1 (CTR-AES128.Encrypt)
// and F.5.5 (CTR-AES256.Encrypt); the counter block is given directly.
TEST(SignalingFrameCodecTest, CipherStepMatchesNistCtrVectors) {
  const std::string kPlain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const struct {
    const char* name;
    const char* key;
    const char* cipher;
  } kVectors[] = {
      {"F.5.1", "2b7e151628aed2a6abf7158809cf4f3c",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
       "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {"F.5.5",
       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
       "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
  };
  const std::vector<uint8_t> counter =
      FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  const std::vector<uint8_t> plain = FromHex(kPlain);
  SignalingFrameCodec codec;
  for (const auto& v : kVectors) {
    const std::vector<uint8_t> key = FromHex(v.key);
    const std::vector<uint8_t> want = FromHex(v.cipher);
    std::vector<uint8_t> out(plain.size());
    ASSERT_TRUE(codec.CtrTransform(key.data(), key.size(), counter.data(),
                                   plain.data(), plain.size(), out.data()))
        << v.name;
    EXPECT_EQ(out, want) << v.name;
    // Decryption is the same transformation (F.5.2, F.5.6), done in place.
    ASSERT_TRUE(codec.CtrTransform(key.data(), key.size(), counter.data(),
                                   out.data(), out.size(), out.data()));
    EXPECT_EQ(out, plain) << v.name;
  }
  // Only 16- and 32-octet keys select a cipher.
  uint8_t key24[24] = {};
  uint8_t buf[4] = {};
  EXPECT_FALSE(codec.CtrTransform(key24, sizeof(key24), counter.data(), buf,
                                  sizeof(buf), buf));
}

TEST(SignalingFrameCodecTest, VarintWidthsAndLimits) {
  const struct {
    uint64_t value;
    std::vector<uint8_t> octets;
  } kCases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x80, 0x80, 0x80, 0x01}},
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
      {268435456, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {4294967296, {0x80, 0x80, 0x80, 0x80, 0x10}},
      {(uint64_t{1} << 35) - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : kCases) {
    uint8_t buffer[8] = {};
    const int32_t written =
        SignalingFrameCodec::WriteVarint(c.value, buffer, sizeof(buffer));
    ASSERT_EQ(written, static_cast<int32_t>(c.octets.size())) << c.value;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + written), c.octets);
    uint64_t read = 0;
    EXPECT_EQ(SignalingFrameCodec::ReadVarint(c.octets.data(), c.octets.size(),
                                              &read),
              written);
    EXPECT_EQ(read, c.value);
    // One octet short is cut off.
    EXPECT_EQ(SignalingFrameCodec::ReadVarint(c.octets.data(),
                                              c.octets.size() - 1, &read),
              -1)
        << c.value;
  }
  uint8_t buffer[8];
  EXPECT_EQ(SignalingFrameCodec::WriteVarint(uint64_t{1} << 35, buffer,
                                             sizeof(buffer)),
            -1);
  EXPECT_EQ(SignalingFrameCodec::WriteVarint(128, buffer, 1), -1);
  const uint8_t kSixOctets[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  uint64_t read = 0;
  EXPECT_EQ(
      SignalingFrameCodec::ReadVarint(kSixOctets, sizeof(kSixOctets), &read),
      -1);
}

// Ids through whole frames: the sender writes up to 2^35 - 1, the receiver
// takes only ids below 2^32.
TEST(SignalingFrameCodecTest, MessageIdsAroundTheLimits) {
  const struct {
    uint64_t id;
    int32_t encode_result;
    int32_t decode_result;
    size_t id_octets;
  } kCases[] = {
      {127, kSignalingFrameOk, kSignalingFrameOk, 1},
      {128, kSignalingFrameOk, kSignalingFrameOk, 2},
      {4294967295u, kSignalingFrameOk, kSignalingFrameOk, 5},
      {4294967296u, kSignalingFrameOk, kSignalingFrameBadId, 5},
      {(uint64_t{1} << 35) - 1, kSignalingFrameOk, kSignalingFrameBadId, 5},
      {uint64_t{1} << 35, kSignalingFrameBadId, 0, 0},
  };
  SignalingFrameCodec codec;
  for (const auto& c : kCases) {
    SignalingFrameMessage message;
    message.ack_wanted = true;
    message.id = c.id;
    message.name = "joinRoom";
    message.body = "{}";
    std::vector<char> frame = {'u'};
    ASSERT_EQ(codec.Encode(message, "", &frame), c.encode_result) << c.id;
    if (c.encode_result != kSignalingFrameOk) {
      EXPECT_EQ(frame, std::vector<char>{'u'}) << "output touched";
      continue;
    }
    EXPECT_EQ(frame.size(), 2 + c.id_octets + 15) << c.id;
    SignalingFrameMessage out;
    out.name = "untouched";
    EXPECT_EQ(codec.Decode(frame, "", &out), c.decode_result) << c.id;
    if (c.decode_result == kSignalingFrameOk) {
      EXPECT_EQ(out.id, c.id);
    } else {
      EXPECT_EQ(out.name, "untouched");
    }
  }
}

TEST(SignalingFrameCodecTest, HeaderBitsAndIdPresence) {
  const struct {
    int32_t category;
    bool compressed, encrypted, ack_wanted, has_id;
    uint16_t header;
    bool id_written;
  } kCases[] = {
      {1, false, false, false, false, 0x0002, false},
      {1, false, false, true, false, 0x0102, true},
      {1, false, false, false, true, 0x0202, true},
      {1, false, false, true, true, 0x0302, true},
      {2, true, false, false, false, 0x0412, false},
      {3, false, true, false, false, 0x0822, false},
      {4, false, false, false, false, 0x0C02, false},
      {5, true, true, true, false, 0x1132, true},
      {6, false, false, false, false, 0x1402, false},
      // Other values write no category bits.
      {0, false, false, false, false, 0x0002, false},
      {7, false, false, false, false, 0x0002, false},
  };
  const std::string key = KeyText(16);
  for (const auto& c : kCases) {
    SignalingFrameMessage message;
    message.category = c.category;
    message.compressed = c.compressed;
    message.encrypted = c.encrypted;
    message.ack_wanted = c.ack_wanted;
    message.has_id = c.has_id;
    message.id = 5;
    message.name = "n";
    message.body = "{\"a\":1}";
    SignalingFrameCodec codec([] { return 1000; });
    std::vector<char> frame;
    ASSERT_EQ(codec.Encode(message, key, &frame), kSignalingFrameOk);
    const uint16_t header = static_cast<uint16_t>(
        static_cast<uint8_t>(frame[0]) | (static_cast<uint8_t>(frame[1]) << 8));
    EXPECT_EQ(header, c.header) << c.category;
    if (c.id_written) {
      EXPECT_EQ(frame[2], 5);
    }
    if (!c.compressed && !c.encrypted) {
      EXPECT_EQ(
          std::string(frame.begin() + (c.id_written ? 3 : 2), frame.end()),
          "[\"n\",{\"a\":1}]");
    }
    SignalingFrameMessage out;
    ASSERT_EQ(codec.Decode(frame, key, &out), kSignalingFrameOk);
    SignalingFrameMessage want = message;
    if (c.category < 1 || c.category > 6)
      want.category = 1;
    if (c.category == 6) {
      want.name = "rtm";
      want.body = "[\"n\",{\"a\":1}]";
    }
    ExpectSameMessage(want, out, std::to_string(c.category));
  }
}

TEST(SignalingFrameCodecTest, MalformedFrames) {
  const std::vector<char> too_large(262145, '[');
  const struct {
    const char* label;
    std::vector<char> frame;
    int32_t result;
  } kCases[] = {
      {"empty", {}, kSignalingFrameMalformed},
      {"one octet", Frame({0x02}), kSignalingFrameMalformed},
      {"header only", Frame({0x02, 0x00}), kSignalingFrameMalformed},
      {"header with ack bit only", Frame({0x02, 0x01}), kSignalingFrameBadId},
      {"header with id bit only", Frame({0x02, 0x02}), kSignalingFrameBadId},
      {"varint cut", Frame({0x02, 0x01, 0x80}), kSignalingFrameBadId},
      {"fifth varint octet continues",
       Frame({0x02, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "[]"),
       kSignalingFrameBadId},
      {"id of 2^32", Frame({0x02, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10}, "[]"),
       kSignalingFrameBadId},
      {"id and nothing after", Frame({0x02, 0x01, 0x05}),
       kSignalingFrameMalformed},
      {"encrypted, 8 octets left", Frame({0x22, 0x00}, "12345678"),
       kSignalingFrameMalformed},
      {"too large", too_large, kSignalingFrameTooLarge},
      {"no bracket", Frame({0x02, 0x00}, "{}"), kSignalingFrameMalformed},
      {"one bracket", Frame({0x02, 0x00}, "["), kSignalingFrameMalformed},
      {"no closing bracket", Frame({0x02, 0x00}, "[\"a\",{}"),
       kSignalingFrameMalformed},
      {"name without closing quote", Frame({0x02, 0x00}, "[\"abc]"),
       kSignalingFrameMalformed},
      {"quote ends payload", Frame({0x02, 0x00}, "[\"]"),
       kSignalingFrameMalformed},
      {"name quote without comma", Frame({0x02, 0x00}, "[\"abc\"{}]"),
       kSignalingFrameMalformed},
      {"name then bracket", Frame({0x02, 0x00}, "[\"abc\"]"),
       kSignalingFrameMalformed},
      {"damaged zlib", Frame({0x12, 0x00}, "not zlib at all"),
       kSignalingFrameDecompressFailed},
  };
  SignalingFrameCodec codec;
  for (const auto& c : kCases) {
    SignalingFrameMessage out;
    out.body = "untouched";
    EXPECT_EQ(codec.Decode(c.frame, KeyText(16), &out), c.result) << c.label;
    EXPECT_EQ(out.body, "untouched") << c.label;
  }
  EXPECT_EQ(codec.Decode(nullptr, 10, "", nullptr), kSignalingFrameMalformed);
  // Exactly the largest frame is accepted.
  std::vector<char> largest(262144, 'x');
  largest[0] = 0x02;
  largest[1] = 0x00;
  largest[2] = '[';
  largest.back() = ']';
  SignalingFrameMessage out;
  ASSERT_EQ(codec.Decode(largest, "", &out), kSignalingFrameOk);
  EXPECT_EQ(out.body.size(), 262144u - 4);
}

TEST(SignalingFrameCodecTest, PayloadForms) {
  const struct {
    const char* label;
    std::vector<char> frame;
    int32_t category;
    const char* name;
    const char* body;
  } kCases[] = {
      {"empty brackets", Frame({0x02, 0x00}, "[]"), 1, "", ""},
      {"body without name", Frame({0x02, 0x00}, "[{\"a\":1}]"), 1, "",
       "{\"a\":1}"},
      {"empty name, empty body", Frame({0x02, 0x00}, "[\"\",]"), 1, "", ""},
      {"name, empty body", Frame({0x02, 0x00}, "[\"x\",]"), 1, "x", ""},
      {"name and body", Frame({0x02, 0x04}, "[\"p2p\",{}\n]"), 2, "p2p",
       "{}\n"},
      {"category 6 keeps brackets", Frame({0x02, 0x14}, "[\"a\",b]"), 6, "rtm",
       "[\"a\",b]"},
      {"category 6 any body", Frame({0x02, 0x14}, "x"), 6, "rtm", "x"},
      {"category field 6", Frame({0x02, 0x18}, "[\"n\",1]"), 0, "n", "1"},
      {"category field 15", Frame({0x02, 0x3C}, "[2]"), 0, "", "2"},
      // Bits 0-3, 6, 7, 14 and 15 are ignored.
      {"ignored bits", Frame({0xCD, 0xC0}, "[\"n\",1]"), 1, "n", "1"},
  };
  SignalingFrameCodec codec;
  for (const auto& c : kCases) {
    SignalingFrameMessage out;
    ASSERT_EQ(codec.Decode(c.frame, "", &out), kSignalingFrameOk) << c.label;
    EXPECT_EQ(out.category, c.category) << c.label;
    EXPECT_EQ(out.name, c.name) << c.label;
    EXPECT_EQ(out.body, c.body) << c.label;
    EXPECT_FALSE(out.ack_wanted || out.has_id || out.compressed ||
                 out.encrypted)
        << c.label;
  }
  // Category field 6 to 15 keeps the bracket rules.
  SignalingFrameMessage out;
  EXPECT_EQ(codec.Decode(Frame({0x02, 0x20}, "raw"), "", &out),
            kSignalingFrameMalformed);
}

TEST(SignalingFrameCodecTest, NameWithQuoteIsWrittenUnescaped) {
  SignalingFrameCodec codec;
  SignalingFrameMessage message;
  message.name = "x\",";
  message.body = "{}";
  std::vector<char> frame;
  ASSERT_EQ(codec.Encode(message, "", &frame), kSignalingFrameOk);
  EXPECT_EQ(std::string(frame.begin() + 2, frame.end()), "[\"x\",\",{}]");
  SignalingFrameMessage out;
  ASSERT_EQ(codec.Decode(frame, "", &out), kSignalingFrameOk);
  EXPECT_EQ(out.name, "x");
  EXPECT_EQ(out.body, "\",{}");
}

TEST(SignalingFrameCodecTest, EmptyRtmBody) {
  SignalingFrameCodec codec([] { return 5; });
  SignalingFrameMessage message;
  message.category = kSignalingCategoryRtm;
  message.name = "rtm";
  std::vector<char> frame;
  ASSERT_EQ(codec.Encode(message, "", &frame), kSignalingFrameOk);
  EXPECT_EQ(frame, Frame({0x02, 0x14}));
  SignalingFrameMessage out;
  EXPECT_EQ(codec.Decode(frame, "", &out), kSignalingFrameMalformed);

  message.encrypted = true;
  std::vector<char> untouched = {'u'};
  EXPECT_EQ(codec.Encode(message, KeyText(16), &untouched),
            kSignalingFrameEncryptFailed);
  EXPECT_EQ(untouched, std::vector<char>{'u'});
}

TEST(SignalingFrameCodecTest, KeyTexts) {
  const struct {
    const char* label;
    std::string key;
    int32_t result;
    size_t key_octets;
  } kCases[] = {
      {"empty", "", kSignalingFrameKeyEmpty, 0},
      {"15 octets", KeyText(15), kSignalingFrameKeyTooShort, 0},
      {"16 octets", KeyText(16), kSignalingFrameOk, 16},
      {"28 octets", KeyText(28), kSignalingFrameOk, 16},
      {"31 octets", KeyText(31), kSignalingFrameOk, 16},
      {"32 octets", KeyText(32), kSignalingFrameOk, 32},
      {"48 octets", KeyText(48), kSignalingFrameOk, 32},
      {"line break", KeyText(16) + "\n", kSignalingFrameKeyNotBase64, 0},
      {"inner space", KeyText(12) + " " + KeyText(12),
       kSignalingFrameKeyNotBase64, 0},
      {"missing padding", KeyText(17).substr(0, KeyText(17).size() - 1),
       kSignalingFrameKeyNotBase64, 0},
      {"non-zero leftover bits",
       "AAAAAAAAAAAAAAAAAAAAAB==", kSignalingFrameKeyNotBase64, 0},
      {"url alphabet", "____________________________",
       kSignalingFrameKeyNotBase64, 0},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> key;
    EXPECT_EQ(SignalingFrameCodec::DecodeKey(c.key, &key), c.result) << c.label;
    if (c.result == kSignalingFrameOk) {
      ASSERT_EQ(key.size(), c.key_octets) << c.label;
      EXPECT_EQ(key[0], 0x10);
      EXPECT_EQ(key.back(), 0x10 + c.key_octets - 1);
    }
    // Both directions report the same result through a whole frame.
    SignalingFrameCodec codec([] { return 77; });
    SignalingFrameMessage message;
    message.encrypted = true;
    message.name = "n";
    message.body = "{}";
    std::vector<char> frame;
    EXPECT_EQ(codec.Encode(message, c.key, &frame), c.result) << c.label;
    SignalingFrameMessage out;
    if (c.result == kSignalingFrameOk) {
      ASSERT_EQ(codec.Decode(frame, c.key, &out), kSignalingFrameOk);
      EXPECT_EQ(out.body, "{}");
    } else {
      EXPECT_EQ(
          codec.Decode(Frame({0x22, 0x00}, "12345678[\"n\",{}]"), c.key, &out),
          c.result)
          << c.label;
    }
  }
}

// A key that decodes to more than 16 (or 32) octets uses only the first 16
// (or 32): its frames equal those of the truncated key.
TEST(SignalingFrameCodecTest, LongKeysUseTheirPrefix) {
  const struct {
    size_t long_octets;
    size_t used_octets;
  } kCases[] = {{28, 16}, {48, 32}};
  for (const auto& c : kCases) {
    SignalingFrameCodec a([] { return 42; });
    SignalingFrameCodec b([] { return 42; });
    SignalingFrameMessage message;
    message.encrypted = true;
    message.compressed = true;
    message.name = "publish";
    message.body = std::string(300, 'q');
    std::vector<char> long_frame, short_frame;
    ASSERT_EQ(a.Encode(message, KeyText(c.long_octets), &long_frame), 0);
    ASSERT_EQ(b.Encode(message, KeyText(c.used_octets), &short_frame), 0);
    EXPECT_EQ(long_frame, short_frame);
  }
  // Keys of 16 and 32 octets sharing their first 16 differ in cipher.
  SignalingFrameCodec a([] { return 42; });
  SignalingFrameCodec b([] { return 42; });
  SignalingFrameMessage message;
  message.encrypted = true;
  message.name = "n";
  message.body = "{}";
  std::vector<char> frame16, frame32;
  ASSERT_EQ(a.Encode(message, KeyText(16), &frame16), 0);
  ASSERT_EQ(b.Encode(message, KeyText(32), &frame32), 0);
  EXPECT_NE(frame16, frame32);
  // A wrong key decrypts to octets without the bracket form.
  SignalingFrameMessage out;
  EXPECT_EQ(a.Decode(frame32, KeyText(16), &out), kSignalingFrameMalformed);
}

TEST(SignalingFrameCodecTest, NoncesNeverRepeat) {
  const struct {
    const char* label;
    std::vector<int64_t> clock;
    std::vector<int64_t> nonces;
  } kCases[] = {
      {"same millisecond", {1000, 1000, 1000}, {1000, 1001, 1002}},
      {"clock steps back", {5000, 4000, 5001}, {5000, 5001, 5002}},
      {"clock moves on", {10, 20, 30}, {10, 20, 30}},
      {"clock at or below zero", {0, -7}, {1, 2}},
  };
  for (const auto& c : kCases) {
    size_t tick = 0;
    SignalingFrameCodec codec([&] { return c.clock[tick]; });
    SignalingFrameMessage message;
    message.encrypted = true;
    message.name = "n";
    message.body = "{}";
    for (tick = 0; tick < c.clock.size(); ++tick) {
      std::vector<char> frame;
      ASSERT_EQ(codec.Encode(message, KeyText(16), &frame), 0);
      EXPECT_EQ(NonceOf(frame, 2), c.nonces[tick]) << c.label;
      EXPECT_EQ(codec.last_nonce(), c.nonces[tick]) << c.label;
      SignalingFrameMessage out;
      ASSERT_EQ(codec.Decode(frame, KeyText(16), &out), 0) << c.label;
      EXPECT_EQ(out.body, "{}");
    }
  }
}

TEST(SignalingFrameCodecTest, InflationLimits) {
  const struct {
    const char* label;
    size_t inflated;
    int32_t result;
    int32_t capacity_after;
  } kCases[] = {
      {"fits the first buffer", 65536, kSignalingFrameOk, 65536},
      {"needs the retry", 65537, kSignalingFrameOk, 1048576},
      {"exactly 1 MiB", 1048576, kSignalingFrameOk, 1048576},
      {"past 1 MiB", 1048577, kSignalingFrameTooLarge, 1048576},
  };
  for (const auto& c : kCases) {
    // "[\"n\"," + body + "]" is the inflated payload: 6 octets of framing.
    const std::string body(c.inflated - 6, 'z');
    const std::string payload = "[\"n\"," + body + "]";
    ASSERT_EQ(payload.size(), c.inflated) << c.label;
    std::vector<char> frame = Frame({0x12, 0x00});
    const std::vector<char> deflated = ZlibOf(payload);
    frame.insert(frame.end(), deflated.begin(), deflated.end());
    SignalingFrameCodec codec;
    SignalingFrameMessage out;
    ASSERT_EQ(codec.Decode(frame, "", &out), c.result) << c.label;
    if (c.result == kSignalingFrameOk) {
      EXPECT_EQ(out.body, body) << c.label;
    }
    EXPECT_EQ(codec.compression_capacity(), c.capacity_after) << c.label;
  }
  // A cut-off stream reads as a shortfall both times.
  std::vector<char> frame = Frame({0x12, 0x00});
  const std::vector<char> deflated = ZlibOf("[\"n\",{\"a\":\"bcdefgh\"}]");
  frame.insert(frame.end(), deflated.begin(), deflated.end() - 5);
  SignalingFrameCodec codec;
  SignalingFrameMessage out;
  EXPECT_EQ(codec.Decode(frame, "", &out), kSignalingFrameTooLarge);
  // The buffer stays large for later calls, which still work.
  EXPECT_EQ(codec.compression_capacity(), 1048576);
  frame.resize(2);
  frame.insert(frame.end(), deflated.begin(), deflated.end());
  ASSERT_EQ(codec.Decode(frame, "", &out), kSignalingFrameOk);
  EXPECT_EQ(out.body, "{\"a\":\"bcdefgh\"}");
}

TEST(SignalingFrameCodecTest, BufferGrowth) {
  SignalingFrameCodec codec([] { return 9; });
  EXPECT_EQ(codec.compression_capacity(), 65536);
  EXPECT_EQ(codec.cipher_capacity(), 65536);
  SignalingFrameMessage message;
  message.compressed = true;
  message.encrypted = true;
  message.name = "n";
  message.body = std::string(100000, 'a');
  std::vector<char> frame;
  ASSERT_EQ(codec.Encode(message, KeyText(16), &frame), 0);
  EXPECT_EQ(codec.compression_capacity(), 262144);
  // The compressed payload is small, so the cipher buffer stays.
  EXPECT_EQ(codec.cipher_capacity(), 65536);
  SignalingFrameMessage out;
  ASSERT_EQ(codec.Decode(frame, KeyText(16), &out), 0);
  EXPECT_EQ(out.body, message.body);
  // The inflated payload fits 262144: no retry.
  EXPECT_EQ(codec.compression_capacity(), 262144);

  message.compressed = false;
  ASSERT_EQ(codec.Encode(message, KeyText(16), &frame), 0);
  EXPECT_EQ(codec.cipher_capacity(), 262144);
  ASSERT_EQ(codec.Decode(frame, KeyText(16), &out), 0);
  EXPECT_EQ(out.body, message.body);
}

// A payload that deflate cannot shrink still encodes when it is close to the
// compression buffer's capacity.
TEST(SignalingFrameCodecTest, IncompressiblePayloadNearTheBufferSize) {
  std::mt19937 random(7);
  for (size_t size : {65000u, 65529u, 65536u, 70000u}) {
    SignalingFrameMessage message;
    message.compressed = true;
    message.name = "rtm";
    message.category = kSignalingCategoryRtm;
    message.body.resize(size);
    for (char& c : message.body)
      c = static_cast<char>(random());
    SignalingFrameCodec codec;
    std::vector<char> frame;
    ASSERT_EQ(codec.Encode(message, "", &frame), kSignalingFrameOk) << size;
    SignalingFrameMessage out;
    ASSERT_EQ(codec.Decode(frame, "", &out), kSignalingFrameOk) << size;
    EXPECT_EQ(out.body, message.body) << size;
  }
}

TEST(SignalingFrameCodecTest, TooLargeOnEncode) {
  const struct {
    const char* label;
    bool compressed;
    bool encrypted;
    size_t body;
    int32_t result;
  } kCases[] = {
      {"plain frame at the limit", false, false, 262144 - 2, 0},
      {"plain frame one over", false, false, 262144 - 1, 9},
      {"encrypted payload over", false, true, 262145, 9},
      {"encrypted frame over", false, true, 262144 - 9, 9},
      {"encrypted frame at the limit", false, true, 262144 - 10, 0},
      // Deflated random octets of this size do not fit 262144.
      {"incompressible over", true, false, 300000, 2},
  };
  std::mt19937 random(3);
  for (const auto& c : kCases) {
    SignalingFrameMessage message;
    message.category = kSignalingCategoryRtm;
    message.name = "rtm";
    message.compressed = c.compressed;
    message.encrypted = c.encrypted;
    message.body.resize(c.body);
    for (char& ch : message.body)
      ch = static_cast<char>(random());
    SignalingFrameCodec codec([] { return 1; });
    std::vector<char> frame = {'u'};
    EXPECT_EQ(codec.Encode(message, KeyText(16), &frame), c.result) << c.label;
    if (c.result == 0) {
      EXPECT_EQ(frame.size(), 262144u) << c.label;
    } else {
      EXPECT_EQ(frame, std::vector<char>{'u'}) << c.label;
    }
  }
}

TEST(SignalingFrameCodecTest, RoundTripsOfRandomMessages) {
  std::mt19937 random(11);
  SignalingFrameCodec sender;
  SignalingFrameCodec receiver;
  const std::string key = KeyText(32);
  for (int i = 0; i < 200; ++i) {
    SignalingFrameMessage message;
    message.category = 1 + static_cast<int32_t>(random() % 6);
    message.compressed = random() & 1;
    message.encrypted = random() & 1;
    message.ack_wanted = random() & 1;
    message.has_id = random() & 1;
    message.id = random();
    message.name = message.category == kSignalingCategoryRtm
                       ? "rtm"
                       : std::string(random() % 12, 'k');
    message.body.resize(1 + random() % 3000);
    for (char& c : message.body)
      c = static_cast<char>(random() % 3 == 0 ? random() : 'j');
    // Without a name, a body starting with a quote would read as one.
    message.body[0] = 'j';
    std::vector<char> frame;
    ASSERT_EQ(sender.Encode(message, key, &frame), 0) << i;
    SignalingFrameMessage out;
    ASSERT_EQ(receiver.Decode(frame, key, &out), 0) << i;
    ExpectSameMessage(message, out, std::to_string(i));
  }
}

}  // namespace signaling_frame_codec_test
}  // namespace vexo
