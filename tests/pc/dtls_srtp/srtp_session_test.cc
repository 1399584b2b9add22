#include "pc/dtls_srtp/srtp_session.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/srtp_crypto_suites.h"
#include "pc/dtls_srtp/external_hmac.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/dtls_srtp/srtp_test_util.h"

namespace vexo {
namespace srtp_session_test {

namespace stu = srtp_test_util;

struct SuiteInfo {
  int suite;
  size_t master_len;
  int rtp_tag;
  int rtcp_tag;
};
const SuiteInfo kSuites[] = {
    {rtc::kSrtpAes128CmSha1_80, 30, 10, 10},
    {rtc::kSrtpAes128CmSha1_32, 30, 4, 10},
    {rtc::kSrtpAeadAes128Gcm, 28, 16, 16},
    {rtc::kSrtpAeadAes256Gcm, 44, 16, 16},
};

std::vector<uint8_t> Protect(SrtpSession* s, std::vector<uint8_t> p) {
  const int in_len = static_cast<int>(p.size());
  p.resize(p.size() + 64);
  int out_len = 0;
  if (!s->ProtectRtp(p.data(), in_len, static_cast<int>(p.size()), &out_len))
    return {};
  p.resize(out_len);
  return p;
}

std::vector<uint8_t> ProtectRtcp(SrtpSession* s, std::vector<uint8_t> p) {
  const int in_len = static_cast<int>(p.size());
  p.resize(p.size() + 64);
  int out_len = 0;
  if (!s->ProtectRtcp(p.data(), in_len, static_cast<int>(p.size()), &out_len))
    return {};
  p.resize(out_len);
  return p;
}

TEST(SrtpSessionTest, KeyAndSuiteChecks) {
  struct Case {
    int suite;
    size_t key_len;
    bool ok;
    const char* log;
  } cases[] = {
      {1, 30, true, nullptr},
      {1, 29, false, "Failed to create SRTP session: invalid key"},
      {1, 31, false, "Failed to create SRTP session: invalid key"},
      {2, 30, true, nullptr},
      {7, 28, true, nullptr},
      {7, 30, false, "Failed to create SRTP session: invalid key"},
      {8, 44, true, nullptr},
      {5, 30, false,
       "Failed to create SRTP session: unsupported cipher_suite 5"},
      {0, 30, false,
       "Failed to create SRTP session: unsupported cipher_suite 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suite);
    rtc::test::CapturingLogSink sink;
    SrtpSession s;
    const std::vector<uint8_t> key = stu::MasterKey(c.key_len, 1);
    EXPECT_EQ(c.ok, s.SetSend(c.suite, key.data(), key.size(), {}));
    if (c.log) {
      EXPECT_TRUE(sink.Contains(c.log));
    }
  }
  SrtpSession null_key;
  EXPECT_FALSE(null_key.SetRecv(1, nullptr, 30, {}));
}

TEST(SrtpSessionTest, CreateOnceUpdateOnlyExisting) {
  rtc::test::CapturingLogSink sink;
  const std::vector<uint8_t> key = stu::MasterKey(30, 3);
  SrtpSession s;
  EXPECT_FALSE(s.UpdateSend(1, key.data(), key.size(), {}));
  EXPECT_TRUE(sink.Contains("Failed to update non-existing SRTP session"));
  ASSERT_TRUE(s.SetSend(1, key.data(), key.size(), {}));
  EXPECT_FALSE(s.SetSend(1, key.data(), key.size(), {}));
  EXPECT_TRUE(sink.Contains(
      "Failed to create SRTP session: SRTP session already created"));
  // An update to another suite changes the tag length.
  const std::vector<uint8_t> gcm = stu::MasterKey(44, 9);
  EXPECT_EQ(10, s.GetSrtpOverhead());
  ASSERT_TRUE(s.UpdateSend(8, gcm.data(), gcm.size(), {}));
  EXPECT_EQ(16, s.GetSrtpOverhead());
  EXPECT_FALSE(s.UpdateSend(8, key.data(), key.size(), {}));
  EXPECT_TRUE(sink.Contains("Failed to update SRTP session: invalid key"));
}

TEST(SrtpSessionTest, LibraryStaysUpWhileASessionLives) {
  const int base = SrtpSession::LibraryUsageCountForTesting();
  const std::vector<uint8_t> key = stu::MasterKey(30, 5);
  auto a = std::make_unique<SrtpSession>();
  auto b = std::make_unique<SrtpSession>();
  ASSERT_TRUE(a->SetSend(1, key.data(), key.size(), {}));
  ASSERT_TRUE(b->SetRecv(1, key.data(), key.size(), {}));
  // A failed creation retried on one session counts it once.
  auto c = std::make_unique<SrtpSession>();
  EXPECT_FALSE(c->SetSend(1, key.data(), 29, {}));
  EXPECT_FALSE(c->SetSend(1, key.data(), 29, {}));
  EXPECT_EQ(base + 3, SrtpSession::LibraryUsageCountForTesting());
  c.reset();
  a.reset();
  EXPECT_EQ(base + 1, SrtpSession::LibraryUsageCountForTesting());
  // The library still works for the remaining session.
  SrtpSession sender;
  ASSERT_TRUE(sender.SetSend(1, key.data(), key.size(), {}));
  std::vector<uint8_t> p = Protect(&sender, stu::RtpPacket(1, 42, 20));
  int out_len = 0;
  EXPECT_TRUE(b->UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len));
  b.reset();
}

TEST(SrtpSessionTest, ProtectNeedsRoomForTheTag) {
  rtc::test::CapturingLogSink sink;
  for (const SuiteInfo& suite : kSuites) {
    SCOPED_TRACE(suite.suite);
    const std::vector<uint8_t> key = stu::MasterKey(suite.master_len, 2);
    SrtpSession s;
    std::vector<uint8_t> p = stu::RtpPacket(7, 99, 100);
    p.resize(p.size() + 32);
    int out_len = 0;
    EXPECT_FALSE(s.ProtectRtp(p.data(), 112, 112 + suite.rtp_tag, &out_len));
    EXPECT_TRUE(
        sink.Contains("Failed to protect SRTP packet: no SRTP Session"));
    ASSERT_TRUE(s.SetSend(suite.suite, key.data(), key.size(), {}));
    EXPECT_FALSE(
        s.ProtectRtp(p.data(), 112, 112 + suite.rtp_tag - 1, &out_len));
    EXPECT_TRUE(sink.Contains(
        "Failed to protect SRTP packet: The buffer "
        "length " +
        std::to_string(112 + suite.rtp_tag - 1) + " is less than the needed " +
        std::to_string(112 + suite.rtp_tag)));
    EXPECT_TRUE(s.ProtectRtp(p.data(), 112, 112 + suite.rtp_tag, &out_len));
    EXPECT_EQ(112 + suite.rtp_tag, out_len);
    // RTCP needs the index word and the RTCP tag.
    std::vector<uint8_t> r = stu::RtcpPacket(99);
    const int rtcp_len = static_cast<int>(r.size());
    r.resize(r.size() + 32);
    EXPECT_FALSE(s.ProtectRtcp(r.data(), rtcp_len,
                               rtcp_len + 4 + suite.rtcp_tag - 1, &out_len));
    EXPECT_TRUE(s.ProtectRtcp(r.data(), rtcp_len, rtcp_len + 4 + suite.rtcp_tag,
                              &out_len));
    EXPECT_EQ(rtcp_len + 4 + suite.rtcp_tag, out_len);
  }
}

// Our protected packets equal the ones that the oracle builds from RFC 3711
// (AES-CM, HMAC-SHA1 and the key derivation) and RFC 7714 (AES-GCM) with
// python3-cryptography; the oracle first checks itself against RFC 3711
// B.3 and the RFC 7714 RTP and RTCP vectors. The sequence numbers cross the
// wrap, so the rollover counter takes part.
TEST(SrtpSessionTest, ProtectedPacketsMatchTheOracle) {
  std::ostringstream commands;
  commands << "check\n";
  std::vector<std::string> ours;
  const uint16_t seqs[] = {65534, 65535, 0, 1};
  for (const SuiteInfo& suite : kSuites) {
    const std::vector<uint8_t> key = stu::MasterKey(suite.master_len, 17);
    SrtpSession s;
    ASSERT_TRUE(s.SetSend(suite.suite, key.data(), key.size(), {}));
    for (uint16_t seq : seqs) {
      const std::vector<uint8_t> plain =
          stu::RtpPacket(seq, 0x11223344, 160 + seq % 7);
      ours.push_back(stu::Hex(Protect(&s, plain)));
      commands << "protect_rtp " << suite.suite << " " << stu::Hex(key) << " "
               << stu::Hex(plain) << " " << (seq < 100 ? 1 : 0) << "\n";
    }
    for (uint32_t index = 1; index <= 2; ++index) {
      const std::vector<uint8_t> plain = stu::RtcpPacket(0x55667788);
      ours.push_back(stu::Hex(ProtectRtcp(&s, plain)));
      commands << "protect_rtcp " << suite.suite << " " << stu::Hex(key) << " "
               << stu::Hex(plain) << " " << index << "\n";
    }
  }
  const std::vector<std::string> lines = stu::RunOracle(commands.str());
  ASSERT_EQ(ours.size() + 1, lines.size())
      << "python3-cryptography is missing? " << (lines.empty() ? "" : lines[0]);
  ASSERT_EQ("ok", lines[0]);
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(lines[i + 1], ours[i]) << "packet " << i;
}

// pylibsrtp unprotects what we protect, and we unprotect what it protects,
// RTP and RTCP, every suite; replays of its packets are refused.
TEST(SrtpSessionTest, InteroperatesWithPylibsrtp) {
  for (const SuiteInfo& suite : kSuites) {
    SCOPED_TRACE(suite.suite);
    const std::vector<uint8_t> key = stu::MasterKey(suite.master_len, 33);
    SrtpSession send;
    ASSERT_TRUE(send.SetSend(suite.suite, key.data(), key.size(), {}));
    std::vector<std::vector<uint8_t>> rtp_plain;
    std::string our_rtp;
    std::string our_rtcp;
    std::string their_rtp_in;
    std::string their_rtcp_in;
    for (uint16_t seq = 100; seq < 104; ++seq) {
      rtp_plain.push_back(stu::RtpPacket(seq, 0xabcdef01, 50 + seq));
      our_rtp += " " + stu::Hex(Protect(&send, rtp_plain.back()));
      their_rtp_in += " " + stu::Hex(rtp_plain.back());
    }
    const std::vector<uint8_t> rtcp_plain = stu::RtcpPacket(0xabcdef01);
    our_rtcp += " " + stu::Hex(ProtectRtcp(&send, rtcp_plain));
    their_rtcp_in += " " + stu::Hex(rtcp_plain);
    const std::string k = std::to_string(suite.suite) + " " + stu::Hex(key);
    const std::vector<std::string> lines = stu::RunOracle(
        "lib_unprotect_rtp " + k + our_rtp + "\nlib_unprotect_rtcp " + k +
        our_rtcp + "\nlib_protect_rtp " + k + their_rtp_in +
        "\nlib_protect_rtcp " + k + their_rtcp_in + "\n");
    ASSERT_EQ(4u, lines.size())
        << "python3-pylibsrtp is missing? " << (lines.empty() ? "" : lines[0]);
    std::string expected_rtp;
    for (const auto& p : rtp_plain)
      expected_rtp += (expected_rtp.empty() ? "" : " ") + stu::Hex(p);
    EXPECT_EQ(expected_rtp, lines[0]);
    EXPECT_EQ(stu::Hex(rtcp_plain), lines[1]);

    SrtpSession recv;
    ASSERT_TRUE(recv.SetRecv(suite.suite, key.data(), key.size(), {}));
    std::istringstream theirs(lines[2]);
    std::string word;
    size_t i = 0;
    std::vector<uint8_t> first;
    while (theirs >> word) {
      std::vector<uint8_t> p = stu::Unhex(word);
      if (first.empty())
        first = p;
      int out_len = 0;
      ASSERT_TRUE(
          recv.UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len));
      p.resize(out_len);
      EXPECT_EQ(rtp_plain[i++], p);
    }
    EXPECT_EQ(rtp_plain.size(), i);
    std::vector<uint8_t> rtcp = stu::Unhex(lines[3]);
    int out_len = 0;
    ASSERT_TRUE(recv.UnprotectRtcp(rtcp.data(), static_cast<int>(rtcp.size()),
                                   &out_len));
    rtcp.resize(out_len);
    EXPECT_EQ(rtcp_plain, rtcp);
    // The same packet again is a replay.
    EXPECT_FALSE(recv.UnprotectRtp(first.data(), static_cast<int>(first.size()),
                                   &out_len));
    std::vector<uint8_t> again = stu::Unhex(lines[3]);
    EXPECT_FALSE(recv.UnprotectRtcp(again.data(),
                                    static_cast<int>(again.size()), &out_len));
  }
}

TEST(SrtpSessionTest, TamperedAndReplayedPacketsAreRefusedAndLoggedPerHundred) {
  rtc::test::CapturingLogSink sink;
  const std::vector<uint8_t> key = stu::MasterKey(30, 8);
  SrtpSession send;
  SrtpSession recv;
  ASSERT_TRUE(send.SetSend(1, key.data(), key.size(), {}));
  ASSERT_TRUE(recv.SetRecv(1, key.data(), key.size(), {}));
  const std::vector<uint8_t> good = Protect(&send, stu::RtpPacket(9, 5, 40));
  std::vector<uint8_t> p = good;
  int out_len = 0;
  ASSERT_TRUE(
      recv.UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len));
  for (int i = 0; i < 201; ++i) {
    p = good;
    if (i % 2)
      p[20] ^= 1;  // tampered payload instead of a plain replay
    EXPECT_FALSE(
        recv.UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len));
  }
  EXPECT_EQ(201, recv.decryption_failure_count());
  EXPECT_EQ(3, sink.Count("Failed to unprotect SRTP packet, err="));
  EXPECT_TRUE(sink.Contains("previous failure count: 200"));
  // A packet whose index lies behind the 1024-packet window is refused, one
  // within it is taken.
  SrtpSession late_recv;
  ASSERT_TRUE(late_recv.SetRecv(1, key.data(), key.size(), {}));
  SrtpSession late_send;
  ASSERT_TRUE(late_send.SetSend(1, key.data(), key.size(), {}));
  std::vector<uint8_t> old_packet =
      Protect(&late_send, stu::RtpPacket(10, 6, 8));
  std::vector<uint8_t> recent = Protect(&late_send, stu::RtpPacket(1000, 6, 8));
  std::vector<uint8_t> newest = Protect(&late_send, stu::RtpPacket(1100, 6, 8));
  ASSERT_TRUE(late_recv.UnprotectRtp(
      newest.data(), static_cast<int>(newest.size()), &out_len));
  EXPECT_TRUE(late_recv.UnprotectRtp(
      recent.data(), static_cast<int>(recent.size()), &out_len));
  EXPECT_FALSE(late_recv.UnprotectRtp(
      old_packet.data(), static_cast<int>(old_packet.size()), &out_len));
}

TEST(SrtpSessionTest, PacketIndexFollowsTheRolloverCounter) {
  const std::vector<uint8_t> key = stu::MasterKey(30, 4);
  SrtpSession s;
  ASSERT_TRUE(s.SetSend(1, key.data(), key.size(), {}));
  struct Step {
    uint16_t seq;
    uint64_t index;
  } steps[] = {{65535, 0xffff}, {0, 0x10000}, {2, 0x10002}};
  for (const Step& step : steps) {
    std::vector<uint8_t> p = stu::RtpPacket(step.seq, 0x01020304, 30);
    const int in_len = static_cast<int>(p.size());
    p.resize(p.size() + 10);
    int out_len = 0;
    int64_t index = 0;
    ASSERT_TRUE(s.ProtectRtp(p.data(), in_len, static_cast<int>(p.size()),
                             &out_len, &index));
    uint8_t octets[8];
    std::memcpy(octets, &index, 8);
    uint64_t value = 0;
    for (uint8_t o : octets)
      value = (value << 8) | o;
    EXPECT_EQ(step.index << 16, value) << step.seq;
  }
}

// With external authentication the send session's RTP tag is computed by
// our module: it is the real HMAC-SHA1 under the session authentication key
// that GetRtpAuthParams gives, and an ordinary receiver accepts it.
TEST(SrtpSessionTest, ExternalAuthComputesTheRealTag) {
  struct Case {
    int suite;
    size_t key_len;
    bool active;
    int tag;
  } cases[] = {{1, 30, true, 10},
               {2, 30, true, 4},
               {7, 28, false, 16},
               {8, 44, false, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suite);
    const std::vector<uint8_t> key = stu::MasterKey(c.key_len, 21);
    SrtpSession send;
    send.EnableExternalAuth();
    EXPECT_TRUE(send.IsExternalAuthEnabled());
    ASSERT_TRUE(send.SetSend(c.suite, key.data(), key.size(), {}));
    EXPECT_EQ(c.active, send.IsExternalAuthActive());
    uint8_t* auth_key = nullptr;
    int auth_key_len = 0;
    int tag_len = 0;
    EXPECT_EQ(c.active,
              send.GetRtpAuthParams(&auth_key, &auth_key_len, &tag_len));
    SrtpSession recv;
    ASSERT_TRUE(recv.SetRecv(c.suite, key.data(), key.size(), {}));
    for (uint16_t seq = 1; seq <= 3; ++seq) {
      std::vector<uint8_t> p = Protect(&send, stu::RtpPacket(seq, 77, 90));
      ASSERT_FALSE(p.empty());
      if (c.active) {
        ASSERT_EQ(20, auth_key_len);
        ASSERT_EQ(c.tag, tag_len);
        // HMAC-SHA1 over the packet without its tag and the 32-bit ROC 0.
        std::vector<uint8_t> authed(p.begin(), p.end() - tag_len);
        authed.insert(authed.end(), {0, 0, 0, 0});
        uint8_t mac[20];
        unsigned int mac_len = 0;
        HMAC(EVP_sha1(), auth_key, auth_key_len, authed.data(), authed.size(),
             mac, &mac_len);
        EXPECT_EQ(stu::Hex(mac, tag_len),
                  stu::Hex(p.data() + p.size() - tag_len, tag_len));
      }
      int out_len = 0;
      EXPECT_TRUE(
          recv.UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len));
    }
    // An update keeps the module and hands out the new key.
    if (c.active) {
      const std::vector<uint8_t> other = stu::MasterKey(c.key_len, 99);
      std::vector<uint8_t> before(auth_key, auth_key + auth_key_len);
      ASSERT_TRUE(send.UpdateSend(c.suite, other.data(), other.size(), {}));
      ASSERT_TRUE(send.GetRtpAuthParams(&auth_key, &auth_key_len, &tag_len));
      EXPECT_NE(before, std::vector<uint8_t>(auth_key, auth_key + 20));
    }
  }
}

// Sessions of several transports start and stop the library from their
// own threads; the usage count keeps it up while any of them lives.
TEST(SrtpSessionTest, SessionsOnSeveralThreads) {
  const int base = SrtpSession::LibraryUsageCountForTesting();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const std::vector<uint8_t> key =
          stu::MasterKey(30, static_cast<uint8_t>(t));
      for (int round = 0; round < 20; ++round) {
        SrtpSession send;
        send.EnableExternalAuth();
        SrtpSession recv;
        if (!send.SetSend(1, key.data(), key.size(), {}) ||
            !recv.SetRecv(1, key.data(), key.size(), {})) {
          ++failures;
          continue;
        }
        std::vector<uint8_t> p =
            Protect(&send, stu::RtpPacket(static_cast<uint16_t>(round), 9, 50));
        int out_len = 0;
        if (p.empty() ||
            !recv.UnprotectRtp(p.data(), static_cast<int>(p.size()), &out_len))
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(base, SrtpSession::LibraryUsageCountForTesting());
}

TEST(ExternalHmacTest, ModuleEntries) {
  srtp_auth_t* a = nullptr;
  EXPECT_EQ(srtp_err_status_bad_param, external_hmac_alloc(&a, 21, 10));
  EXPECT_EQ(srtp_err_status_bad_param, external_hmac_alloc(&a, 20, 21));
  ASSERT_EQ(srtp_err_status_ok, external_hmac_alloc(&a, 20, 20));
  EXPECT_EQ(ExternalHmacAuthType(), a->type);
  EXPECT_EQ(20, a->key_len);
  EXPECT_EQ(20, a->out_len);
  EXPECT_EQ(0, a->prefix_len);
  const std::vector<uint8_t> long_key(21, 0x0b);
  EXPECT_EQ(srtp_err_status_bad_param,
            external_hmac_init(a->state, long_key.data(), 21));
  // RFC 2202 case 1, and case 2 with a short key ("Jefe").
  const std::vector<uint8_t> key(20, 0x0b);
  ASSERT_EQ(srtp_err_status_ok, external_hmac_init(a->state, key.data(), 20));
  const ExternalHmacContext* ctx =
      static_cast<const ExternalHmacContext*>(a->state);
  EXPECT_EQ(20, ctx->key_length);
  EXPECT_EQ(key, std::vector<uint8_t>(ctx->key, ctx->key + 20));
  const std::string data = "Hi There";
  uint8_t tag[20] = {};
  ASSERT_EQ(srtp_err_status_ok, external_hmac_start(a->state));
  ASSERT_EQ(
      srtp_err_status_ok,
      external_hmac_compute(
          a->state, reinterpret_cast<const uint8_t*>(data.data()), 8, 10, tag));
  EXPECT_EQ("b617318655057264e28b", stu::Hex(tag, 10));
  // Split over update and compute, 4-octet tag.
  ASSERT_EQ(srtp_err_status_ok, external_hmac_start(a->state));
  ASSERT_EQ(srtp_err_status_ok,
            external_hmac_update(
                a->state, reinterpret_cast<const uint8_t*>(data.data()), 3));
  ASSERT_EQ(srtp_err_status_ok,
            external_hmac_compute(
                a->state, reinterpret_cast<const uint8_t*>(data.data()) + 3, 5,
                20, tag));
  EXPECT_EQ("b617318655057264e28bc0b6fb378c8ef146be00", stu::Hex(tag, 20));
  const std::string jefe = "Jefe";
  const std::string what = "what do ya want for nothing?";
  ASSERT_EQ(srtp_err_status_ok,
            external_hmac_init(
                a->state, reinterpret_cast<const uint8_t*>(jefe.data()), 4));
  ASSERT_EQ(srtp_err_status_ok, external_hmac_start(a->state));
  ASSERT_EQ(srtp_err_status_ok,
            external_hmac_compute(a->state,
                                  reinterpret_cast<const uint8_t*>(what.data()),
                                  static_cast<int>(what.size()), 4, tag));
  EXPECT_EQ("effcdf6a", stu::Hex(tag, 4));
  EXPECT_EQ(srtp_err_status_ok, external_hmac_dealloc(a));
  EXPECT_STREQ("external hmac sha-1 authentication",
               ExternalHmacAuthType()->description);
  EXPECT_EQ(kExternalHmacSha1, ExternalHmacAuthType()->id);
}

}  // namespace srtp_session_test
}  // namespace vexo
