#include "room/kcp/kcp_data_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"

namespace vexo {
namespace kcp_data_channel_test {

// A DTLS transport double: packets sent on one are read on its peer, on the
// network thread, after an optional rewrite.
class LoopbackDtlsTransport : public DtlsTransport {
 public:
  LoopbackDtlsTransport() : DtlsTransport(nullptr) {}
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override {
    std::string packet(data, len);
    {
      std::lock_guard<std::mutex> lock(mutex);
      sent.push_back(packet);
      kinds.push_back(options.packet_kind);
    }
    (void)flags;
    if (rewrite)
      rewrite(&packet);
    if (peer && !packet.empty())
      peer->SignalReadPacket(peer, packet.data(), packet.size(), 0, 0);
    return static_cast<int>(len);
  }
  bool writable() const override { return true; }

  LoopbackDtlsTransport* peer = nullptr;
  std::function<void(std::string*)> rewrite;
  std::mutex mutex;
  std::vector<std::string> sent;
  std::vector<int> kinds;
};

struct Inbox {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> messages;
  KcpDataChannel::MessageCallback Make() {
    return [this](const char* data, size_t len) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.emplace_back(data, len);
      cond.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::seconds(20),
                         [&] { return messages.size() >= count; });
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
};

class KcpDataChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::Create();
    network_->Start();
    KcpSessionConfig config;
    config.loop_interval_ms = 10;
    session_ = std::make_unique<KcpSession>(config);
    a_transport_.peer = &b_transport_;
    b_transport_.peer = &a_transport_;
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      a_ = std::make_unique<KcpDataChannel>(session_.get(), network_.get(),
                                            &a_transport_, 100, 10);
      b_ = std::make_unique<KcpDataChannel>(session_.get(), network_.get(),
                                            &b_transport_, 100, 10);
      b_->SetMessageCallback(inbox_.Make());
    });
  }
  void TearDown() override {
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      a_.reset();
      b_.reset();
    });
    session_.reset();
    network_->Stop();
  }
  // Injects a packet as if read from B's transport.
  void Inject(const std::string& packet, int flags = 0) {
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      b_transport_.SignalReadPacket(&b_transport_, packet.data(), packet.size(),
                                    0, flags);
    });
  }

  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<KcpSession> session_;
  LoopbackDtlsTransport a_transport_;
  LoopbackDtlsTransport b_transport_;
  std::unique_ptr<KcpDataChannel> a_;
  std::unique_ptr<KcpDataChannel> b_;
  Inbox inbox_;
};

TEST_F(KcpDataChannelTest, EachPacketTypeUsesItsConversation) {
  struct Case {
    int32_t type;
    uint32_t conv;
  } cases[] = {{3, 0}, {1, 13}, {2, 11}};
  size_t expected = 0;
  for (const Case& c : cases) {
    std::string message = "type " + std::to_string(c.type);
    ASSERT_TRUE(a_->Send(std::vector<char>(message.begin(), message.end()),
                         c.type, nullptr));
    ++expected;
    ASSERT_TRUE(inbox_.WaitFor(expected));
    EXPECT_EQ(message, inbox_.Get().back());
    std::lock_guard<std::mutex> lock(a_transport_.mutex);
    const std::string& packet = a_transport_.sent.back();
    ASSERT_GE(packet.size(), 4u + 24u);
    EXPECT_EQ(std::string("\xC7\x00\x00\x04", 4), packet.substr(0, 4));
    // The data segment of this message carries the conversation id.
    bool found = false;
    for (const std::string& p : a_transport_.sent) {
      uint32_t conv =
          static_cast<uint8_t>(p[4]) | (static_cast<uint8_t>(p[5]) << 8);
      found = found || (conv == c.conv && static_cast<uint8_t>(p[7]) == 81);
    }
    EXPECT_TRUE(found) << c.type;
    EXPECT_EQ(KcpDataChannel::kKcpPacketKind, a_transport_.kinds.back());
  }
}

TEST_F(KcpDataChannelTest, OtherPacketTypesSendNothing) {
  for (int32_t type : {0, 4, -1}) {
    EXPECT_FALSE(a_->Send(std::vector<char>(3, 'x'), type, nullptr));
  }
  session_->RunOnWorkerForTesting([] {});
  std::lock_guard<std::mutex> lock(a_transport_.mutex);
  EXPECT_TRUE(a_transport_.sent.empty());
}

TEST_F(KcpDataChannelTest, CompletionReportsAcknowledgement) {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<bool> calls;
  ASSERT_TRUE(a_->Send(std::vector<char>(2000, 'c'), 3,
                       [&](bool acknowledged, int32_t, int32_t) {
                         std::lock_guard<std::mutex> lock(mutex);
                         calls.push_back(acknowledged);
                         cond.notify_all();
                       }));
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(20),
                            [&] { return calls.size() >= 2; }));
  EXPECT_EQ(std::vector<bool>({false, true}), calls);
}

TEST_F(KcpDataChannelTest, PrefixOctetsAfterTheFirstAreNotChecked) {
  a_transport_.rewrite = [](std::string* packet) {
    (*packet)[1] = 0x55;
    (*packet)[2] = 0x66;
    (*packet)[3] = 0x77;
  };
  ASSERT_TRUE(a_->Send(std::vector<char>(5, 'p'), 1, nullptr));
  ASSERT_TRUE(inbox_.WaitFor(1));
  EXPECT_EQ(std::string(5, 'p'), inbox_.Get()[0]);
}

TEST_F(KcpDataChannelTest, UnusablePacketsAreDropped) {
  // Captures one data packet of conversation 11 without delivering it.
  std::mutex mutex;
  std::condition_variable cond;
  std::string captured;
  a_transport_.rewrite = [&](std::string* packet) {
    std::lock_guard<std::mutex> lock(mutex);
    if (captured.empty() && packet->size() > 4 + 24)
      captured = *packet;
    packet->clear();
    cond.notify_all();
  };
  ASSERT_TRUE(a_->Send(std::vector<char>(4, 'u'), 2, nullptr));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(20),
                              [&] { return !captured.empty(); }));
  }

  std::string conv12 = captured;
  conv12[4] = 12;
  std::string wrong_magic = captured;
  wrong_magic[0] = static_cast<char>(0xC6);
  Inject(conv12);
  Inject(wrong_magic);
  Inject(captured, kPacketFlagSrtpBypass);
  Inject(captured.substr(0, 3));
  Inject(captured.substr(0, 5));  // Too short for a conversation id.
  session_->RunOnWorkerForTesting([] {});
  EXPECT_TRUE(inbox_.Get().empty());
  // The same packet unaltered creates conversation 11 on B and delivers.
  Inject(captured);
  ASSERT_TRUE(inbox_.WaitFor(1));
  EXPECT_EQ("uuuu", inbox_.Get()[0]);
}

TEST_F(KcpDataChannelTest, ReliableConversationExistsFromConstruction) {
  KcpDataChannel::Stats before = a_->GetStats();
  EXPECT_EQ(0u, before.snd_next);
  ASSERT_TRUE(a_->Send(std::vector<char>(10, 'r'), 3, nullptr));
  ASSERT_TRUE(a_->Send(std::vector<char>(10, 'o'), 1, nullptr));
  ASSERT_TRUE(inbox_.WaitFor(2));
  KcpDataChannel::Stats after = a_->GetStats();
  EXPECT_EQ(1u, after.snd_next);  // Only the type-3 message counts here.
  KcpDataChannel::Stats receiver = b_->GetStats();
  EXPECT_EQ(1u, receiver.rcv_next);
}

}  // namespace kcp_data_channel_test
}  // namespace vexo
