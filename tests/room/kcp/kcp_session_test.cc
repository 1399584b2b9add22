#include "room/kcp/kcp_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {
namespace kcp_session_test {

// A manual-tick session on a virtual clock.
KcpSessionConfig ManualConfig(std::atomic<uint32_t>* now) {
  KcpSessionConfig config;
  config.manual_tick = true;
  config.clock = [now] { return now->load(); };
  return config;
}

// Records completion calls.
struct Completions {
  std::mutex mutex;
  std::vector<bool> calls;
  KcpSession::CompletionFunction Make() {
    return [this](bool acknowledged, int32_t, int32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(acknowledged);
    };
  }
  std::vector<bool> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

struct Received {
  std::mutex mutex;
  std::vector<std::string> messages;
  void Add(const char* data, size_t len) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(data, len);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
};

// Two conversations of one session wired back to back through a transport
// double; `drop_a` loses everything A sends.
class KcpSessionPairTest : public ::testing::Test {
 protected:
  void Open(const KcpOptions& options, bool drop_a = false) {
    session_ = std::make_unique<KcpSession>(ManualConfig(&now_));
    b_ = session_->CreateKcp(
        [this](const char* data, size_t len) {
          session_->InputData(a_, std::vector<char>(data, data + len));
        },
        [this](const char* data, size_t len) { received_b_.Add(data, len); },
        options);
    a_ = session_->CreateKcp(
        [this, drop_a](const char* data, size_t len) {
          ++datagrams_from_a_;
          if (!drop_a)
            session_->InputData(b_, std::vector<char>(data, data + len));
        },
        [](const char*, size_t) {}, options);
    ASSERT_NE(nullptr, a_);
    ASSERT_NE(nullptr, b_);
    // Nothing leaves a conversation before its first update.
    Tick(20);
  }
  // Lets every posted send, input and their answers run.
  void Settle() {
    for (int i = 0; i < 8; ++i)
      session_->RunOnWorkerForTesting([] {});
  }
  void Tick(uint32_t advance_ms) {
    now_ += advance_ms;
    session_->RunTickForTesting();
    Settle();
  }

  std::atomic<uint32_t> now_{1000};
  std::unique_ptr<KcpSession> session_;
  KcpHandle a_ = nullptr;
  KcpHandle b_ = nullptr;
  Received received_b_;
  std::atomic<int> datagrams_from_a_{0};
};

TEST(KcpSessionTest, ConfigurationDefaults) {
  KcpSessionConfig config;
  config.loop_interval_ms = 0;
  config.mtu = -1;
  KcpSession session(config);
  EXPECT_EQ(20, session.loop_interval());
  EXPECT_EQ(1192, session.GetMtu());
  config.loop_interval_ms = 35;
  config.mtu = 900;
  KcpSession custom(config);
  EXPECT_EQ(35, custom.loop_interval());
  EXPECT_EQ(900, custom.GetMtu());
}

TEST_F(KcpSessionPairTest, CompletionsReportSentThenAcknowledgedOnTheTick) {
  Open(KcpOptions());
  Completions first, second;
  session_->SendData(a_, std::vector<char>(10, 'a'), first.Make());
  session_->SendData(a_, std::vector<char>(3000, 'b'), second.Make());
  Settle();
  // Sent, and the acknowledgements are back, but no tick ran yet.
  EXPECT_EQ(std::vector<bool>({false}), first.Get());
  EXPECT_EQ(std::vector<bool>({false}), second.Get());
  EXPECT_EQ(2u, received_b_.Get().size());
  Tick(20);
  EXPECT_EQ(std::vector<bool>({false, true}), first.Get());
  EXPECT_EQ(std::vector<bool>({false, true}), second.Get());
  Tick(20);
  EXPECT_EQ(2u, first.Get().size());
  std::vector<std::string> got = received_b_.Get();
  EXPECT_EQ(std::string(10, 'a'), got[0]);
  EXPECT_EQ(std::string(3000, 'b'), got[1]);
}

TEST_F(KcpSessionPairTest, LargeMessagesUseTheSharedOrAnOwnBuffer) {
  Open(KcpOptions());
  std::string exact(KcpSession::kReceiveBufferSize, 'x');
  exact[0] = 'A';
  exact.back() = 'Z';
  std::string larger(KcpSession::kReceiveBufferSize + 1, 'y');
  larger.back() = 'Q';
  session_->SendData(a_, std::vector<char>(exact.begin(), exact.end()),
                     nullptr);
  session_->SendData(a_, std::vector<char>(larger.begin(), larger.end()),
                     nullptr);
  for (int i = 0; i < 50 && received_b_.Get().size() < 2; ++i)
    Tick(20);
  std::vector<std::string> got = received_b_.Get();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(exact, got[0]);
  EXPECT_EQ(larger, got[1]);
}

TEST_F(KcpSessionPairTest, ClosedHandleNeitherSendsNorCompletes) {
  Open(KcpOptions());
  KcpHandle closed = a_;
  session_->CloseKcp(a_);
  a_ = nullptr;
  Completions completions;
  session_->SendData(closed, std::vector<char>(5, 'z'), completions.Make());
  Tick(20);
  EXPECT_TRUE(completions.Get().empty());
  EXPECT_EQ(0, datagrams_from_a_.load());
  // A datagram for the closed conversation is ignored.
  session_->InputData(closed, std::vector<char>(30, '\0'));
  Settle();
  EXPECT_TRUE(received_b_.Get().empty());
}

TEST_F(KcpSessionPairTest, ReceiverMayCloseItsConversationOnTheWorker) {
  session_ = std::make_unique<KcpSession>(ManualConfig(&now_));
  std::atomic<int> calls{0};
  b_ = session_->CreateKcp(
      [](const char*, size_t) {},
      [this, &calls](const char*, size_t) {
        ++calls;
        session_->CloseKcp(b_);  // Runs inline on the worker.
      },
      KcpOptions());
  a_ = session_->CreateKcp(
      [this](const char* data, size_t len) {
        session_->InputData(b_, std::vector<char>(data, data + len));
      },
      [](const char*, size_t) {}, KcpOptions());
  Tick(20);
  session_->SendData(a_, std::vector<char>(4, 'm'), nullptr);
  session_->SendData(a_, std::vector<char>(4, 'n'), nullptr);
  Settle();
  EXPECT_EQ(1, calls.load());
}

TEST_F(KcpSessionPairTest, GivenUpUnreliableMessageEndsUnacknowledged) {
  KcpOptions options;
  options.reliable = false;
  options.max_transmit = 3;
  Open(options, /*drop_a=*/true);
  Completions completions;
  session_->SendData(a_, std::vector<char>(100, 'u'), completions.Make());
  // (A's datagrams are counted from here.)
  Settle();
  EXPECT_EQ(std::vector<bool>({false}), completions.Get());
  for (int i = 0; i < 20 && completions.Get().size() < 2; ++i)
    Tick(1000);
  EXPECT_EQ(std::vector<bool>({false, false}), completions.Get());
  EXPECT_EQ(3, datagrams_from_a_.load());
}

TEST_F(KcpSessionPairTest, FailedSendCompletesAtOnceAndKeepsThePrevious) {
  Open(KcpOptions());
  Completions previous, failed;
  session_->SendData(a_, std::vector<char>(10, 'p'), previous.Make());
  // More than 32767 fragments of the session's mtu.
  size_t too_big = static_cast<size_t>(kKcpMaxFragments) *
                       (session_->GetMtu() - kKcpHeaderSize) +
                   1;
  session_->SendData(a_, std::vector<char>(too_big, 'f'), failed.Make());
  Settle();
  EXPECT_EQ(std::vector<bool>({false}), failed.Get());
  EXPECT_EQ(std::vector<bool>({false}), previous.Get());
  // The previous message still completes on its own.
  Tick(20);
  EXPECT_EQ(std::vector<bool>({false, true}), previous.Get());
  EXPECT_EQ(1u, failed.Get().size());
}

TEST(KcpSessionTest, DestructionReleasesOpenConversations) {
  std::atomic<uint32_t> now{0};
  auto session = std::make_unique<KcpSession>(ManualConfig(&now));
  KcpHandle handle = session->CreateKcp(
      [](const char*, size_t) {}, [](const char*, size_t) {}, KcpOptions());
  ASSERT_NE(nullptr, handle);
  session->SendData(handle, std::vector<char>(5000, 'q'), nullptr);
  session.reset();  // LeakSanitizer checks the blocks went with it.
}

TEST(KcpSessionTest, TicksByItselfOnTheLoopInterval) {
  KcpSessionConfig config;
  config.loop_interval_ms = 10;
  KcpSession session(config);
  std::mutex mutex;
  std::vector<bool> calls;
  std::atomic<bool> done{false};
  std::condition_variable done_cond;
  KcpHandle b = nullptr;
  KcpHandle a = nullptr;
  b = session.CreateKcp(
      [&](const char* d, size_t n) {
        session.InputData(a, std::vector<char>(d, d + n));
      },
      [](const char*, size_t) {}, KcpOptions());
  a = session.CreateKcp(
      [&](const char* d, size_t n) {
        session.InputData(b, std::vector<char>(d, d + n));
      },
      [](const char*, size_t) {}, KcpOptions());
  session.SendData(a, std::vector<char>(8, 't'),
                   [&](bool acknowledged, int32_t, int32_t) {
                     std::lock_guard<std::mutex> lock(mutex);
                     calls.push_back(acknowledged);
                     if (acknowledged) {
                       done = true;
                       done_cond.notify_all();
                     }
                   });
  // Waits for the acknowledgement report of a tick (no timing asserted).
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done_cond.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return done.load(); }));
    EXPECT_EQ(std::vector<bool>({false, true}), calls);
  }
  session.CloseKcp(a);
  session.CloseKcp(b);
}

}  // namespace kcp_session_test
}  // namespace vexo
