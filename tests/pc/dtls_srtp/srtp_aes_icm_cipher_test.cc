#include "pc/dtls_srtp/srtp_aes_icm_cipher.h"

#include <gtest/gtest.h>
#include <srtp2/crypto_types.h>

#include <cstring>
#include <vector>

namespace vexo {
namespace {

// RFC 3711 B.2: key, salt and the first three key stream blocks.
const uint8_t kIcmKey[30] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                             0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c,
                             0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                             0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd};
const uint8_t kIcmStream[48] = {
    0xe0, 0x3e, 0xad, 0x09, 0x35, 0xc9, 0x5e, 0x80, 0xe1, 0x66, 0xb1, 0x6d,
    0xd9, 0x2b, 0x4e, 0xb4, 0xd2, 0x35, 0x13, 0x16, 0x2b, 0x02, 0xd0, 0xf7,
    0x2a, 0x43, 0xa2, 0xfe, 0x4a, 0x5f, 0x97, 0xab, 0x41, 0xe9, 0x5b, 0x3b,
    0xb0, 0xa2, 0xe8, 0xdd, 0x47, 0x79, 0x01, 0xe4, 0xfc, 0xa8, 0x94, 0xc0};

class AesIcmCipherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const srtp_cipher_type_t* type = SrtpAesIcm128CipherType();
    ASSERT_EQ(srtp_err_status_ok, type->alloc(&cipher_, sizeof(kIcmKey), 0));
    ASSERT_EQ(srtp_err_status_ok, type->init(cipher_->state, kIcmKey));
  }
  void TearDown() override {
    if (cipher_)
      EXPECT_EQ(srtp_err_status_ok, cipher_->type->dealloc(cipher_));
  }
  // Key stream octets from the counter `first_block` on, in pieces.
  std::vector<uint8_t> Stream(uint16_t first_block,
                              const std::vector<unsigned int>& pieces) {
    uint8_t iv[16] = {0};
    iv[14] = static_cast<uint8_t>(first_block >> 8);
    iv[15] = static_cast<uint8_t>(first_block);
    EXPECT_EQ(
        srtp_err_status_ok,
        cipher_->type->set_iv(cipher_->state, iv, srtp_direction_encrypt));
    std::vector<uint8_t> out;
    for (unsigned int piece : pieces) {
      std::vector<uint8_t> zeros(piece, 0);
      unsigned int n = piece;
      EXPECT_EQ(srtp_err_status_ok,
                cipher_->type->encrypt(cipher_->state, zeros.data(), &n));
      EXPECT_EQ(piece, n);
      out.insert(out.end(), zeros.begin(), zeros.end());
    }
    return out;
  }
  srtp_cipher_t* cipher_ = nullptr;
};

// libsrtp's own checks of a cipher type: the known-answer case and random
// round trips.
TEST(AesIcmCipherSelfTest, BothKeySizesPassLibsrtpSelfTest) {
  EXPECT_EQ(srtp_err_status_ok,
            srtp_cipher_type_self_test(SrtpAesIcm128CipherType()));
  EXPECT_EQ(srtp_err_status_ok,
            srtp_cipher_type_self_test(SrtpAesIcm256CipherType()));
  EXPECT_EQ(SRTP_AES_ICM_128, SrtpAesIcm128CipherType()->id);
  EXPECT_EQ(SRTP_AES_ICM_256, SrtpAesIcm256CipherType()->id);
}

// The stream continues across calls of any length, the IV is XORed into
// the salted counter, and a new IV restarts the stream.
TEST_F(AesIcmCipherTest, StreamFollowsTheCounter) {
  const std::vector<uint8_t> whole(kIcmStream, kIcmStream + 48);
  EXPECT_EQ(whole, Stream(0, {48}));
  EXPECT_EQ(whole, Stream(0, {1, 19, 0, 28}));
  EXPECT_EQ(std::vector<uint8_t>(kIcmStream + 16, kIcmStream + 48),
            Stream(1, {5, 27}));
  EXPECT_EQ(whole, Stream(0, {16, 16, 16}));
}

TEST_F(AesIcmCipherTest, DecryptUndoesEncrypt) {
  uint8_t iv[16] = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 0x01, 0x02};
  std::vector<uint8_t> data(1200);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> work = data;
  unsigned int n = static_cast<unsigned int>(work.size());
  ASSERT_EQ(srtp_err_status_ok,
            cipher_->type->set_iv(cipher_->state, iv, srtp_direction_encrypt));
  ASSERT_EQ(srtp_err_status_ok,
            cipher_->type->encrypt(cipher_->state, work.data(), &n));
  EXPECT_NE(data, work);
  ASSERT_EQ(srtp_err_status_ok,
            cipher_->type->set_iv(cipher_->state, iv, srtp_direction_decrypt));
  ASSERT_EQ(srtp_err_status_ok,
            cipher_->type->decrypt(cipher_->state, work.data(), &n));
  EXPECT_EQ(data, work);
}

TEST(AesIcmCipherAllocTest, OnlySaltedAes128And256Keys) {
  for (int key_len : {0, 16, 29, 31, 38, 45, 47}) {
    srtp_cipher_t* cipher = nullptr;
    EXPECT_EQ(srtp_err_status_bad_param,
              SrtpAesIcm128CipherType()->alloc(&cipher, key_len, 0))
        << key_len;
    EXPECT_EQ(nullptr, cipher);
  }
  srtp_cipher_t* cipher = nullptr;
  ASSERT_EQ(srtp_err_status_ok,
            SrtpAesIcm128CipherType()->alloc(&cipher, 46, 0));
  EXPECT_EQ(SrtpAesIcm256CipherType(), cipher->type);
  EXPECT_EQ(SRTP_AES_ICM_256, cipher->algorithm);
  EXPECT_EQ(srtp_err_status_ok, cipher->type->dealloc(cipher));
}

}  // namespace
}  // namespace vexo
