#include "room/kcp/kcp_get_access_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/thread.h"
#include "tests/tools/kcp_access_node/kcp_access_node.h"

namespace vexo {
namespace kcp_get_access_client_test {

std::string Hex(const std::string& octets) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : octets) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const char kKeyHex[] = "2b7e151628aed2a6abf7158809cf4f3c";

std::string KeyBase64(const std::string& raw) {
  std::string out;
  rtc::Base64::EncodeFromArray(raw.data(), raw.size(), &out);
  return out;
}

struct Reports {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::pair<int32_t, std::string>> calls;
  KcpGetAccessClient::Callback Make() {
    return [this](int32_t code, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.emplace_back(code, text);
      cond.notify_all();
    };
  }
  bool WaitFirst() {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::seconds(20),
                         [this] { return !calls.empty(); });
  }
  std::vector<std::pair<int32_t, std::string>> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

class KcpGetAccessClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    owner_ = std::make_shared<TaskQueue>(-1, "test_owner_queue");
    owner_->Start();
    session_ = std::make_unique<KcpSession>(KcpSessionConfig());
  }
  void TearDown() override {
    client_.reset();
    node_.reset();
    session_.reset();
    owner_->Stop(false);
    network_->Stop();
  }
  vexo_test::KcpAccessNodeConfig NodeConfig() {
    vexo_test::KcpAccessNodeConfig config;
    config.key = Unhex(kKeyHex);
    config.token = "token-0123";
    config.handler =
        [](const std::string& request) -> std::optional<std::string> {
      // Answers only requests that look like the JSON body.
      if (request.empty() || request[0] != '{')
        return std::nullopt;
      return std::string("{\"answer\":") + request + "}";
    };
    return config;
  }

  KcpGetAccessClient::Target TargetFor(const vexo_test::KcpAccessNode& node) {
    KcpGetAccessClient::Target target;
    target.ip = "127.0.0.1";
    target.port = node.port();
    target.request_id = "abcdef0123";
    target.token = "token-0123";
    target.msg_key = KeyBase64(Unhex(kKeyHex));
    return target;
  }

  // Starts the client on the owner's queue, as its owner does.
  void StartClient(const KcpGetAccessClient::Target& target,
                   const std::string& body,
                   int32_t timeout_ms) {
    client_ = KcpGetAccessClientFactory().Create(owner_, session_.get(),
                                                 network_.get());
    if (!fixed_iv_.empty())
      client_->SetFixedIvForTesting(fixed_iv_);
    client_->SetIvSource(iv_source_);
    owner_->PostTaskAndWait(VEXO_FROM_HERE, [&] {
      client_->Start(target, body, reports_.Make(), timeout_ms);
    });
  }

  std::unique_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskQueue> owner_;
  std::unique_ptr<KcpSession> session_;
  std::unique_ptr<vexo_test::KcpAccessNode> node_;
  std::unique_ptr<KcpGetAccessClient> client_;
  std::vector<uint8_t> fixed_iv_;
  KcpGetAccessClient::IvSource iv_source_ =
      KcpGetAccessClient::IvSource::kSecureRandom;
  Reports reports_;
};

TEST(KcpAccessWireTest, RequestDatagramLayout) {
  struct Case {
    std::string request_id;
    std::string token;
    std::string id_octets;
  } cases[] = {
      {"abcdef", "0123456789", "abcd"},
      {"ab", "0123456789", std::string("ab\0\0", 4)},
      {"", "", std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    std::string kcp = "KCPDATA";
    std::vector<char> d =
        kcp_access::WrapRequest(c.request_id, c.token, kcp.data(), kcp.size());
    size_t h = 8 + c.token.size();
    ASSERT_EQ(h + kcp.size(), d.size());
    EXPECT_EQ(static_cast<char>(0xC6), d[0]);
    EXPECT_EQ(0, d[1]);
    EXPECT_EQ(h, (static_cast<size_t>(static_cast<uint8_t>(d[2])) << 8) |
                     static_cast<uint8_t>(d[3]));
    EXPECT_EQ(c.id_octets, std::string(d.data() + 4, 4));
    EXPECT_EQ(c.token, std::string(d.data() + 8, c.token.size()));
    EXPECT_EQ(kcp, std::string(d.data() + h, kcp.size()));
  }
}

TEST(KcpAccessWireTest, ReplyDatagramChecks) {
  auto reply = [](size_t size, uint8_t first, uint8_t second, uint16_t h) {
    std::string d(size, 'k');
    d[0] = static_cast<char>(first);
    d[1] = static_cast<char>(second);
    d[2] = static_cast<char>(h >> 8);
    d[3] = static_cast<char>(h & 0xff);
    return d;
  };
  struct Case {
    const char* name;
    std::string datagram;
    bool accepted;
    size_t kcp_size;
  } cases[] = {
      {"27 octets", reply(27, 0xC6, 0, 4), false, 0},
      {"28 octets, H 4", reply(28, 0xC6, 0, 4), true, 24},
      {"H 10", reply(40, 0xC6, 0, 10), true, 30},
      {"H below 4", reply(28, 0xC6, 0, 2), false, 0},
      {"H 0", reply(28, 0xC6, 0, 0), false, 0},
      {"size equals H", reply(28, 0xC6, 0, 28), false, 0},
      {"size below H", reply(28, 0xC6, 0, 300), false, 0},
      {"octet 0", reply(28, 0xC7, 0, 4), false, 0},
      {"octet 1", reply(28, 0xC6, 1, 4), false, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> kcp;
    EXPECT_EQ(c.accepted, kcp_access::UnwrapReply(c.datagram.data(),
                                                  c.datagram.size(), &kcp))
        << c.name;
    if (c.accepted) {
      EXPECT_EQ(c.kcp_size, kcp.size()) << c.name;
    }
  }
  std::vector<char> kcp;
  EXPECT_FALSE(kcp_access::UnwrapReply(nullptr, 100, &kcp));
}

TEST(KcpAccessWireTest, CipherMatchesNistCounterModeVector) {
  // NIST SP 800-38A, F.5.1 CTR-AES128.Encrypt.
  std::string key = Unhex(kKeyHex);
  std::string iv = Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  std::string plain = Unhex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  std::string expected =
      "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
      "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee";
  std::string out;
  ASSERT_TRUE(kcp_access::Crypt(key,
                                reinterpret_cast<const uint8_t*>(iv.data()),
                                plain.data(), plain.size(), &out));
  EXPECT_EQ(expected, Hex(out));
  EXPECT_FALSE(kcp_access::Crypt("short",
                                 reinterpret_cast<const uint8_t*>(iv.data()),
                                 plain.data(), plain.size(), &out));
}

TEST(KcpAccessWireTest, KeyMustBeSixteenOctetsOfStrictBase64) {
  std::string key;
  EXPECT_TRUE(kcp_access::DecodeKey(KeyBase64(std::string(16, 'k')), &key));
  EXPECT_EQ(16u, key.size());
  EXPECT_FALSE(kcp_access::DecodeKey(KeyBase64(std::string(15, 'k')), &key));
  EXPECT_FALSE(kcp_access::DecodeKey(KeyBase64(std::string(17, 'k')), &key));
  EXPECT_FALSE(kcp_access::DecodeKey("not base64!", &key));
  EXPECT_FALSE(kcp_access::DecodeKey("", &key));
  std::string unpadded = KeyBase64(std::string(16, 'k'));
  unpadded.pop_back();
  EXPECT_FALSE(kcp_access::DecodeKey(unpadded, &key));
}

TEST_F(KcpGetAccessClientTest, ExchangeReportsTheDecryptedAnswer) {
  node_ = std::make_unique<vexo_test::KcpAccessNode>(NodeConfig());
  ASSERT_TRUE(node_->ok());
  std::string body = "{\"connectSessionID\":\"s\",\"queryIndex\":1}\n";
  StartClient(TargetFor(*node_), body, 10000);
  ASSERT_TRUE(reports_.WaitFirst());
  auto calls = reports_.Get();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(kKcpAccessOk, calls[0].first);
  EXPECT_EQ("{\"answer\":" + body + "}", calls[0].second);
  EXPECT_EQ(body, node_->last_request());
  EXPECT_EQ("abcd", node_->last_request_id());
  EXPECT_EQ(0, node_->bad_token_datagrams());
}

TEST_F(KcpGetAccessClientTest, FixedIvCiphertextEqualsOpensslEnc) {
  if (std::system("command -v openssl > /dev/null 2>&1") != 0)
    GTEST_FAIL() << "openssl is missing (scripts/install_deps.sh installs it)";
  node_ = std::make_unique<vexo_test::KcpAccessNode>(NodeConfig());
  fixed_iv_.assign(16, 0);
  for (int i = 0; i < 16; ++i)
    fixed_iv_[i] = static_cast<uint8_t>(0xf0 + i);
  std::string body = "{\"appID\":\"test\",\"queryIndex\":3}\n";
  StartClient(TargetFor(*node_), body, 10000);
  ASSERT_TRUE(reports_.WaitFirst());
  EXPECT_EQ(std::string(fixed_iv_.begin(), fixed_iv_.end()), node_->last_iv());

  std::string in_path = ::testing::TempDir() + "kcp_access_plain_" +
                        std::to_string(getpid()) + ".bin";
  std::string out_path = ::testing::TempDir() + "kcp_access_cipher_" +
                         std::to_string(getpid()) + ".bin";
  {
    std::ofstream out(in_path, std::ios::binary);
    out << body;
  }
  std::string command = std::string("openssl enc -aes-128-ctr -K ") + kKeyHex +
                        " -iv f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff -in " + in_path +
                        " -out " + out_path;
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream in(out_path, std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  EXPECT_EQ(Hex(expected), Hex(node_->last_ciphertext()));
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
}

TEST_F(KcpGetAccessClientTest, IvSourcesNeverRepeat) {
  for (auto source : {KcpGetAccessClient::IvSource::kSecureRandom,
                      KcpGetAccessClient::IvSource::kClock}) {
    iv_source_ = source;
    std::vector<std::string> ivs;
    for (int i = 0; i < 2; ++i) {
      node_ = std::make_unique<vexo_test::KcpAccessNode>(NodeConfig());
      StartClient(TargetFor(*node_), "{}", 10000);
      ASSERT_TRUE(reports_.WaitFirst());
      ivs.push_back(node_->last_iv());
      client_.reset();
      reports_.calls.clear();
    }
    EXPECT_NE(ivs[0], ivs[1]);
    if (source == KcpGetAccessClient::IvSource::kClock) {
      EXPECT_EQ(ivs[0].substr(0, 8), ivs[0].substr(8, 8));
    }
  }
}

struct FailureCase {
  const char* name;
  std::function<void(vexo_test::KcpAccessNodeConfig*,
                     KcpGetAccessClient::Target*)>
      setup;
  int32_t code;
  bool node_sees_request;
};

TEST_F(KcpGetAccessClientTest, FailuresReportOnce) {
  const FailureCase cases[] = {
      {"15-octet key",
       [](vexo_test::KcpAccessNodeConfig*, KcpGetAccessClient::Target* t) {
         t->msg_key = KeyBase64(std::string(15, 'k'));
       },
       kKcpAccessTimeout, false},
      {"17-octet key",
       [](vexo_test::KcpAccessNodeConfig*, KcpGetAccessClient::Target* t) {
         t->msg_key = KeyBase64(std::string(17, 'k'));
       },
       kKcpAccessTimeout, false},
      {"wrong key",
       [](vexo_test::KcpAccessNodeConfig*, KcpGetAccessClient::Target* t) {
         t->msg_key = KeyBase64(std::string(16, 'w'));
       },
       kKcpAccessTimeout, true},
      {"short reply",
       [](vexo_test::KcpAccessNodeConfig* n, KcpGetAccessClient::Target*) {
         n->short_reply = true;
       },
       kKcpAccessDecryptFailed, true},
      {"reply header below 4",
       [](vexo_test::KcpAccessNodeConfig* n, KcpGetAccessClient::Target*) {
         n->reply_header_length = 2;
       },
       kKcpAccessTimeout, true},
      {"foreign sender",
       [](vexo_test::KcpAccessNodeConfig* n, KcpGetAccessClient::Target*) {
         n->foreign_sender = true;
       },
       kKcpAccessTimeout, true},
  };
  for (const FailureCase& c : cases) {
    vexo_test::KcpAccessNodeConfig config = NodeConfig();
    KcpGetAccessClient::Target target;
    c.setup(&config, &target);
    node_ = std::make_unique<vexo_test::KcpAccessNode>(config);
    std::string key = target.msg_key;
    target = TargetFor(*node_);
    if (!key.empty())
      target.msg_key = key;
    // Failures other than the timeout get a long timeout, so a loaded
    // machine cannot turn them into one.
    StartClient(target, "{\"q\":1}\n",
                c.code == kKcpAccessTimeout ? 400 : 20000);
    ASSERT_TRUE(reports_.WaitFirst()) << c.name;
    auto calls = reports_.Get();
    ASSERT_EQ(1u, calls.size()) << c.name;
    EXPECT_EQ(c.code, calls[0].first) << c.name;
    if (c.code == kKcpAccessTimeout) {
      EXPECT_EQ("kcp getaccess timeout", calls[0].second) << c.name;
    }
    if (c.code == kKcpAccessDecryptFailed) {
      EXPECT_EQ("decrypt message failed", calls[0].second) << c.name;
    }
    if (c.node_sees_request) {
      // The node's thread may count the datagram after the client's timeout.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (node_->requests() == 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    EXPECT_EQ(c.node_sees_request, node_->requests() > 0) << c.name;
    client_.reset();
    reports_.calls.clear();
  }
}

TEST_F(KcpGetAccessClientTest, LateReplyAfterTimeoutGivesNoSecondReport) {
  vexo_test::KcpAccessNodeConfig config = NodeConfig();
  config.reply_delay_ms = 600;
  node_ = std::make_unique<vexo_test::KcpAccessNode>(config);
  StartClient(TargetFor(*node_), "{\"late\":true}\n", 100);
  ASSERT_TRUE(reports_.WaitFirst());
  // Give the late reply its chance to arrive; only absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  owner_->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  auto calls = reports_.Get();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(kKcpAccessTimeout, calls[0].first);
}

TEST_F(KcpGetAccessClientTest,
       ResetBeforeStartDoesNothingAndResetStopsReports) {
  client_ = KcpGetAccessClientFactory().Create(owner_, session_.get(),
                                               network_.get());
  client_->ResetClient();
  EXPECT_FALSE(client_->started());

  node_ = std::make_unique<vexo_test::KcpAccessNode>(NodeConfig());
  StartClient(TargetFor(*node_), "{}", 100);
  client_->ResetClient();
  EXPECT_FALSE(client_->started());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  owner_->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  EXPECT_TRUE(reports_.Get().empty());
}

}  // namespace kcp_get_access_client_test
}  // namespace vexo
