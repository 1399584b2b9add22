#include "media_engine/net/encryption/nbr_net_aes_encryption_interface.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"
#include "tests/support/temp_dir.h"

namespace nbr {
namespace nbr_net_aes_encryption_interface_test {

using Aes = NBRNetAesEncryptionInterface;

const std::vector<uint8_t> kAesKey = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
    0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
    0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x5A, 0x5A, 0x5A, 0x5A};

std::shared_ptr<NBRCpuMemory> Block(const std::vector<uint8_t>& octets) {
  auto block = std::make_shared<NBRCpuMemory>(octets.size() + 1);
  block->append(octets.data(), octets.size());
  return block;
}

std::vector<uint8_t> Octets(const std::shared_ptr<NBRCpuMemory>& block) {
  return std::vector<uint8_t>(block->data(), block->data() + block->size());
}

std::vector<uint8_t> Payload(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// Runs `openssl enc` over `input`; returns its output, fails the test when
// openssl is missing or refuses.
std::vector<uint8_t> OpensslEnc(const std::string& args,
                                const std::vector<uint8_t>& input) {
  std::string dir_buffer = vexo_test::TempRoot() + "/aes_enc_oracle_XXXXXX";
  char* dir = dir_buffer.data();
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/in";
  const std::string out = std::string(dir) + "/out";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string cmd =
      "openssl enc " + args + " -in " + in + " -out " + out + " 2>/dev/null";
  const int rc = system(cmd.c_str());
  EXPECT_EQ(rc, 0) << "openssl enc failed (is openssl installed?): " << cmd;
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> result((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return result;
}

struct CipherCase {
  int32_t type;
  const char* openssl_name;
  size_t key_length;
  size_t iv_length;
};

const CipherCase kCipherCases[] = {
    {Aes::kTypeAes128Cbc, "aes-128-cbc", 16, 16},
    {Aes::kTypeAes256Cbc, "aes-256-cbc", 32, 16},
    {Aes::kTypeAes128Ecb, "aes-128-ecb", 16, 0},
    {Aes::kTypeAes256Ecb, "aes-256-ecb", 32, 0},
};

TEST(NBRNetAesEncryptionInterfaceTest, EncryptedSizes) {
  struct Case {
    int32_t type;
    size_t clear;
    size_t encrypted;
  } cases[] = {
      {Aes::kTypeAes128Cbc, 100, 128}, {Aes::kTypeAes128Ecb, 100, 112},
      {Aes::kTypeAes256Cbc, 0, 32},    {Aes::kTypeAes256Ecb, 16, 32},
      {Aes::kTypeAes128Cbc, 15, 32},   {Aes::kTypeAes256Cbc, 1200, 1232},
  };
  for (const Case& c : cases) {
    Aes enc(c.type, kAesKey, true);
    Aes dec(c.type, kAesKey, false);
    const std::vector<uint8_t> clear = Payload(c.clear, 3);
    std::shared_ptr<NBRCpuMemory> out = enc.Encrypt(Block(clear));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.encrypted) << c.type << " " << c.clear;
    std::shared_ptr<NBRCpuMemory> back = dec.Decrypt(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(Octets(back), clear);
  }
}

TEST(NBRNetAesEncryptionInterfaceTest, OursDecryptWithOpensslAndBack) {
  for (const CipherCase& c : kCipherCases) {
    const std::string key = Hex(kAesKey.data(), c.key_length);
    const std::vector<uint8_t> clear = Payload(157, 11);
    // Ours to openssl.
    Aes enc(c.type, kAesKey, true);
    std::vector<uint8_t> ours = Octets(enc.Encrypt(Block(clear)));
    std::string args = std::string("-d -") + c.openssl_name + " -K " + key;
    if (c.iv_length)
      args += " -iv " + Hex(ours.data(), c.iv_length);
    std::vector<uint8_t> body(ours.begin() + c.iv_length, ours.end());
    EXPECT_EQ(OpensslEnc(args, body), clear) << c.openssl_name;

    // openssl to ours.
    const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    std::string eargs = std::string("-") + c.openssl_name + " -K " + key;
    if (c.iv_length)
      eargs += " -iv " + Hex(iv, 16);
    std::vector<uint8_t> theirs(iv, iv + c.iv_length);
    std::vector<uint8_t> ct = OpensslEnc(eargs, clear);
    theirs.insert(theirs.end(), ct.begin(), ct.end());
    Aes dec(c.type, kAesKey, false);
    std::shared_ptr<NBRCpuMemory> back = dec.Decrypt(Block(theirs));
    ASSERT_TRUE(back) << c.openssl_name;
    EXPECT_EQ(Octets(back), clear) << c.openssl_name;
  }
}

TEST(NBRNetAesEncryptionInterfaceTest, EqualPayloadsGetFreshIvs) {
  Aes enc(Aes::kTypeAes128Cbc, kAesKey, true);
  Aes dec(Aes::kTypeAes128Cbc, kAesKey, false);
  const std::vector<uint8_t> clear = Payload(64, 1);
  std::vector<uint8_t> a = Octets(enc.Encrypt(Block(clear)));
  std::vector<uint8_t> b = Octets(enc.Encrypt(Block(clear)));
  EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 16),
            std::vector<uint8_t>(b.begin(), b.begin() + 16));
  EXPECT_NE(std::vector<uint8_t>(a.begin() + 16, a.end()),
            std::vector<uint8_t>(b.begin() + 16, b.end()));
  // Independent payloads: decrypt in the other order.
  EXPECT_EQ(Octets(dec.Decrypt(Block(b))), clear);
  EXPECT_EQ(Octets(dec.Decrypt(Block(a))), clear);
}

TEST(NBRNetAesEncryptionInterfaceTest, RefusedPayloadsAreDropped) {
  test::LogCapture logs;
  struct Case {
    int32_t type;
    std::vector<uint8_t> payload;
    const char* log;
  } cases[] = {
      // Shorter than the IV: dropped, not passed on as clear.
      {Aes::kTypeAes128Cbc, Payload(10, 0), "shorter than the IV"},
      // Not a whole number of blocks.
      {Aes::kTypeAes128Ecb, Payload(20, 0), "AES Decyption final error "},
  };
  for (const Case& c : cases) {
    logs.Clear();
    Aes dec(c.type, kAesKey, false);
    EXPECT_EQ(dec.Decrypt(Block(c.payload)), nullptr);
    EXPECT_TRUE(logs.Contains(c.log)) << logs.All();
  }
  // Another key fails the padding check.
  logs.Clear();
  std::vector<uint8_t> other_key = kAesKey;
  other_key[0] ^= 1;
  Aes enc(Aes::kTypeAes256Cbc, kAesKey, true);
  Aes dec(Aes::kTypeAes256Cbc, other_key, false);
  int refused = 0;
  // A wrong key gives valid-looking padding now and then (about 1 in 256);
  // most payloads are refused.
  for (uint8_t seed = 0; seed < 8; ++seed) {
    if (!dec.Decrypt(enc.Encrypt(Block(Payload(40, seed)))))
      ++refused;
  }
  EXPECT_GE(refused, 6);
  EXPECT_TRUE(logs.Contains("AES Decyption final error "));
}

TEST(NBRNetAesEncryptionInterfaceTest, ShortKeysAreCompletedWithZeros) {
  test::LogCapture logs;
  const std::vector<uint8_t> short_key(kAesKey.begin(), kAesKey.begin() + 10);
  std::vector<uint8_t> padded = short_key;
  padded.resize(32, 0);
  Aes enc(Aes::kTypeAes128Ecb, short_key, true);
  EXPECT_TRUE(logs.Contains("AES key of 10 octets is shorter than the 16"));
  // The key's octets never reach the log.
  EXPECT_FALSE(logs.Contains(Hex(short_key.data(), 4)));
  Aes dec(Aes::kTypeAes128Ecb, padded, false);
  const std::vector<uint8_t> clear = Payload(33, 5);
  EXPECT_EQ(Octets(dec.Decrypt(enc.Encrypt(Block(clear)))), clear);
  // A 36-octet key uses its first 32 (16) octets, quietly.
  logs.Clear();
  Aes long_key(Aes::kTypeAes256Cbc, kAesKey, true);
  EXPECT_FALSE(logs.Contains("shorter"));
}

TEST(NBRNetAesEncryptionInterfaceTest, TypesWithoutCipher) {
  test::LogCapture logs;
  const std::vector<uint8_t> clear = Payload(30, 2);
  // Type 1: the custom handler works alone; the cipher passes through.
  Aes custom_only(1, kAesKey, true);
  std::shared_ptr<NBRCpuMemory> in = Block(clear);
  EXPECT_EQ(custom_only.Encrypt(in), in);
  // Types above 5 would send media in the clear: refused both ways.
  for (bool direction : {true, false}) {
    Aes unknown(7, kAesKey, direction);
    EXPECT_EQ(unknown.Encrypt(Block(clear)), nullptr);
    EXPECT_EQ(unknown.Decrypt(Block(clear)), nullptr);
  }
  EXPECT_TRUE(logs.Contains("unknown encryption type 7"));
}

// A stand-in custom adapter that flips every octet.
class FlipProcessor : public NBREncryptionProcessor {
 public:
  std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& in) override {
    return Flip(in);
  }
  std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& in) override {
    return Flip(in);
  }

 private:
  static std::shared_ptr<NBRCpuMemory> Flip(
      const std::shared_ptr<NBRCpuMemory>& in) {
    std::vector<uint8_t> o = Octets(in);
    for (auto& x : o)
      x ^= 0xFF;
    return Block(o);
  }
};

TEST(NBRNetAesEncryptionInterfaceTest, ChainRunsCipherThenAdapter) {
  auto flip = std::make_shared<FlipProcessor>();
  NBREncryptionChain enc(
      std::make_shared<Aes>(Aes::kTypeAes128Ecb, kAesKey, true), flip);
  NBREncryptionChain dec(
      std::make_shared<Aes>(Aes::kTypeAes128Ecb, kAesKey, false), flip);
  const std::vector<uint8_t> clear = Payload(50, 4);
  std::vector<uint8_t> wire = Octets(enc.Encrypt(Block(clear)));
  // The adapter ran last: undoing it gives the AES ciphertext.
  Aes plain_dec(Aes::kTypeAes128Ecb, kAesKey, false);
  std::vector<uint8_t> unflipped = wire;
  for (auto& x : unflipped)
    x ^= 0xFF;
  EXPECT_EQ(Octets(plain_dec.Decrypt(Block(unflipped))), clear);
  EXPECT_EQ(Octets(dec.Decrypt(Block(wire))), clear);
}

TEST(NBRNetAesEncryptionInterfaceTest, ProcessorCreationByType) {
  test::LogCapture logs;
  auto flip = std::make_shared<FlipProcessor>();
  const std::vector<uint8_t> clear = Payload(40, 9);
  std::vector<uint8_t> flipped = clear;
  for (auto& x : flipped)
    x ^= 0xFF;
  struct Case {
    int32_t type;
    bool adapter;
    bool exists;
    bool result;        // Encrypt gives a buffer
    bool adapter_only;  // the result is the adapter's work alone
  } cases[] = {
      {0, true, false, false, false}, {1, false, false, false, false},
      {1, true, true, true, true},    {2, false, true, true, false},
      {4, true, true, true, false},   {7, true, true, true, true},
      {7, false, true, false, false},
  };
  for (const Case& c : cases) {
    std::shared_ptr<NBREncryptionProcessor> p = CreateEncryptionProcessor(
        c.type, kAesKey, true, c.adapter ? flip : nullptr);
    ASSERT_EQ(p != nullptr, c.exists) << c.type << " " << c.adapter;
    if (!p)
      continue;
    std::shared_ptr<NBRCpuMemory> out = p->Encrypt(Block(clear));
    ASSERT_EQ(out != nullptr, c.result) << c.type << " " << c.adapter;
    if (!out)
      continue;
    if (c.adapter_only) {
      EXPECT_EQ(Octets(out), flipped) << c.type;
    } else {
      EXPECT_NE(Octets(out).size(), clear.size()) << c.type;  // AES ran
    }
  }
  EXPECT_TRUE(logs.Contains("only the custom encryption handler acts"));
}

}  // namespace nbr_net_aes_encryption_interface_test
}  // namespace nbr
