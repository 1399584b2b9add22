// Two usrsctp transports joined by a pair of linked DTLS stand-ins on one
// network thread: what their callers are refused before and after the
// association, how each message type (empty ones included) and a message
// larger than a packet arrive, and how a stream closes from either side.
// Every wait is for an event, bounded only so that a broken run ends.
#include "pc/data_channel/sctp_transport.h"

#include <gtest/gtest.h>
#include <usrsctp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"

namespace vexo {
namespace sctp_transport_test {

// A DTLS transport that hands what is sent to its peer's read signal.
class LinkedDtls : public DtlsTransportInternal {
 public:
  ~LinkedDtls() override { SignalDestroyed(this); }
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return writable_; }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  bool GetOption(rtc::Socket::Option, int*) override { return false; }
  int GetError() override { return 0; }
  std::optional<NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    ++packets_sent;
    if (!peer || !writable_)
      return -1;
    peer->SignalReadPacket(peer, data, len, 0, 0);
    return static_cast<int>(len);
  }
  const CryptoOptions& crypto_options() const override { return options_; }
  int32_t dtls_state() const override { return writable_ ? 2 : 0; }
  bool strong_writable() const override { return writable_; }
  int component() const override { return 1; }
  bool IsDtlsActive() const override { return true; }
  bool GetDtlsRole(int32_t*) const override { return false; }
  bool SetDtlsRole(int32_t) override { return true; }
  bool GetSrtpCryptoSuite(int*) override { return false; }
  bool GetSslCipherSuite(int*) override { return false; }
  rtc::scoped_refptr<rtc::RTCCertificate> GetLocalCertificate() const override {
    return nullptr;
  }
  bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>&) override {
    return true;
  }
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain() const override {
    return nullptr;
  }
  bool ExportKeyingMaterial(const std::string&,
                            const uint8_t*,
                            size_t,
                            bool,
                            uint8_t*,
                            size_t) override {
    return false;
  }
  bool SetRemoteFingerprint(const std::string&,
                            const uint8_t*,
                            size_t) override {
    return true;
  }
  bool SetSslMaxProtocolVersion(int32_t) override { return true; }
  IceTransportInternal* ice_transport() override { return nullptr; }
  int32_t client_hello_count() const override { return 0; }
  int32_t server_hello_count() const override { return 0; }
  int32_t client_key_exchange_count() const override { return 0; }
  int32_t server_key_exchange_count() const override { return 0; }
  int32_t session_ticket_count() const override { return 0; }
  void EnableExternalSrtpKeys(bool) override {}
  bool HasExternalSrtpKeys() const override { return false; }
  void SetExternalSrtpKeys(int32_t,
                           const std::vector<uint8_t>&,
                           const std::vector<uint8_t>&) override {}
  bool GetExternalSrtpKeys(int32_t*,
                           std::vector<uint8_t>*,
                           std::vector<uint8_t>*) const override {
    return false;
  }
  void RequestDtlsTransportSwitch(
      std::shared_ptr<DtlsTransportInternal>) override {}
  void NotifyRtpTransportSwitched(int32_t) override {}
  void SetInUse(bool) override {}
  bool in_use() const override { return false; }

  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
  }

  LinkedDtls* peer = nullptr;
  int packets_sent = 0;

 private:
  std::string name_ = "data";
  bool writable_ = false;
  CryptoOptions options_;
};

// What one transport raised, guarded by the fixture's mutex.
struct Events {
  int ready = 0;
  std::vector<std::string> messages;  // "sid type payload"
  std::vector<int> closing_started;
  std::vector<int> closing_complete;
};

class SctpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    On([this] {
      dtls_a_ = std::make_unique<LinkedDtls>();
      dtls_b_ = std::make_unique<LinkedDtls>();
      dtls_a_->peer = dtls_b_.get();
      dtls_b_->peer = dtls_a_.get();
      a_ = Make(dtls_a_.get(), &events_a_);
      b_ = Make(dtls_b_.get(), &events_b_);
    });
  }
  void TearDown() override {
    On([this] {
      a_.reset();
      b_.reset();
      dtls_a_.reset();
      dtls_b_.reset();
    });
    network_->Stop();
  }

  // The receiving side records with a small helper object per transport.
  class Recorder : public rtc::SignalReceiver {
   public:
    Recorder(SctpTransportTest* test, Events* events)
        : test_(test), events_(events) {}
    void OnReady() {
      Record([this] { ++events_->ready; });
    }
    void OnData(const DataReceiveParams& params,
                const rtc::CopyOnWriteBuffer& payload) {
      std::string text(reinterpret_cast<const char*>(payload.data()),
                       payload.size());
      Record([&] {
        events_->messages.push_back(
            std::to_string(params.sid) + " " +
            std::to_string(static_cast<int>(params.type)) + " " + text);
      });
    }
    void OnClosingStarted(int sid) {
      Record([&] { events_->closing_started.push_back(sid); });
    }
    void OnClosingComplete(int sid) {
      Record([&] { events_->closing_complete.push_back(sid); });
    }

   private:
    template <typename F>
    void Record(F f) {
      std::lock_guard<std::mutex> lock(test_->mutex_);
      f();
      test_->changed_.notify_all();
    }
    SctpTransportTest* test_;
    Events* events_;
  };

  std::unique_ptr<UsrsctpTransport> Make(LinkedDtls* dtls, Events* events) {
    auto transport = std::make_unique<UsrsctpTransport>(network_.get(), dtls);
    recorders_.push_back(std::make_unique<Recorder>(this, events));
    Recorder* r = recorders_.back().get();
    transport->SignalReadyToSendData.Connect(r, &Recorder::OnReady);
    transport->SignalDataReceived.Connect(r, &Recorder::OnData);
    transport->SignalClosingProcedureStartedRemotely.Connect(
        r, &Recorder::OnClosingStarted);
    transport->SignalClosingProcedureComplete.Connect(
        r, &Recorder::OnClosingComplete);
    return transport;
  }

  template <typename F>
  void On(F f) {
    network_->Invoke<void>(RTC_FROM_HERE, f);
  }
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), done);
  }

  // Starts both on port 5000, opens `sids` on both and makes the DTLS
  // transports writable; waits for both ready signals.
  void Connect(const std::vector<int>& sids) {
    On([&] {
      ASSERT_TRUE(a_->Start(5000, 5000));
      ASSERT_TRUE(b_->Start(5000, 5000));
      for (int sid : sids) {
        ASSERT_TRUE(a_->OpenStream(sid));
        ASSERT_TRUE(b_->OpenStream(sid));
      }
      dtls_a_->SetWritable(true);
      dtls_b_->SetWritable(true);
    });
    ASSERT_TRUE(
        WaitFor([this] { return events_a_.ready > 0 && events_b_.ready > 0; }));
  }

  bool Send(UsrsctpTransport* from,
            int sid,
            DataMessageType type,
            const std::string& text,
            DataSendResult* result) {
    bool sent = false;
    On([&] {
      DataSendParams params;
      params.sid = sid;
      params.type = type;
      params.ordered = true;
      params.max_rtx_count = -1;
      params.max_rtx_ms = -1;
      sent = from->SendData(params, rtc::CopyOnWriteBuffer(text), result);
    });
    return sent;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<LinkedDtls> dtls_a_;
  std::unique_ptr<LinkedDtls> dtls_b_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
  std::unique_ptr<UsrsctpTransport> a_;
  std::unique_ptr<UsrsctpTransport> b_;
  Events events_a_;
  Events events_b_;
};

TEST_F(SctpTransportTest, RefusesBadPortsStreamsAndEarlySends) {
  On([this] {
    EXPECT_FALSE(a_->Start(0, 5000));
    EXPECT_FALSE(a_->Start(5000, 65536));
    EXPECT_FALSE(a_->OpenStream(-1));
    EXPECT_FALSE(a_->OpenStream(UsrsctpTransport::kMaxSid + 1));
    EXPECT_TRUE(a_->OpenStream(UsrsctpTransport::kMaxSid));
    EXPECT_FALSE(a_->ResetStream(3));
    EXPECT_TRUE(a_->Start(5000, 5001));
    // The ports of a started association stay.
    EXPECT_FALSE(a_->Start(5000, 5002));
    EXPECT_TRUE(a_->Start(5000, 5001));
  });
  // Not up yet (the DTLS transport is not writable): blocked, nothing sent.
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(Send(a_.get(), UsrsctpTransport::kMaxSid, DataMessageType::kText,
                    "early", &result));
  EXPECT_EQ(DataSendResult::kBlocked, result);
  On([this] { EXPECT_FALSE(a_->association_up()); });
  EXPECT_EQ(0, dtls_a_->packets_sent);
}

TEST_F(SctpTransportTest, EveryMessageTypeArrivesWithItsType) {
  Connect({1});
  const std::string large(100 * 1024, 'L');
  const struct {
    DataMessageType type;
    std::string text;
  } cases[] = {
      {DataMessageType::kText, "hello"},
      {DataMessageType::kBinary, std::string("\x00\x01\xff", 3)},
      {DataMessageType::kControl, std::string("\x02", 1)},
      // Empty messages travel under their own payload ids and arrive empty.
      {DataMessageType::kText, ""},
      {DataMessageType::kBinary, ""},
      {DataMessageType::kText, large},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    DataSendResult result = DataSendResult::kError;
    ASSERT_TRUE(Send(a_.get(), 1, c.type, c.text, &result));
    EXPECT_EQ(DataSendResult::kSuccess, result);
    expected.push_back("1 " + std::to_string(static_cast<int>(c.type)) + " " +
                       c.text);
  }
  ASSERT_TRUE(
      WaitFor([&] { return events_b_.messages.size() >= expected.size(); }));
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(expected.size(), events_b_.messages.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i], events_b_.messages[i]) << i;
}

TEST_F(SctpTransportTest, UnopenedStreamIsAnError) {
  Connect({1});
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(Send(a_.get(), 2, DataMessageType::kText, "x", &result));
  EXPECT_EQ(DataSendResult::kError, result);
}

TEST_F(SctpTransportTest, StreamClosesFromEitherSide) {
  Connect({1, 3});
  // A closes stream 1: B learns it, answers with its own reset (as its
  // channel does), and both see the close complete.
  On([this] { EXPECT_TRUE(a_->ResetStream(1)); });
  ASSERT_TRUE(WaitFor([this] { return !events_b_.closing_started.empty(); }));
  On([this] { EXPECT_TRUE(b_->ResetStream(1)); });
  ASSERT_TRUE(WaitFor([this] {
    return !events_a_.closing_complete.empty() &&
           !events_b_.closing_complete.empty();
  }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(std::vector<int>{1}, events_b_.closing_started);
    EXPECT_TRUE(events_a_.closing_started.empty());
    EXPECT_EQ(std::vector<int>{1}, events_a_.closing_complete);
    EXPECT_EQ(std::vector<int>{1}, events_b_.closing_complete);
  }
  // The closed stream refuses data; the other one still carries it.
  DataSendResult result = DataSendResult::kSuccess;
  EXPECT_FALSE(Send(a_.get(), 1, DataMessageType::kText, "late", &result));
  EXPECT_EQ(DataSendResult::kError, result);
  ASSERT_TRUE(Send(b_.get(), 3, DataMessageType::kText, "still", &result));
  ASSERT_TRUE(WaitFor([this] { return !events_a_.messages.empty(); }));
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ("3 3 still", events_a_.messages[0]);
}

TEST_F(SctpTransportTest, GoneDtlsTransportStopsSendingWithoutHarm) {
  Connect({1});
  On([this] {
    dtls_a_->peer = nullptr;
    dtls_b_->peer = nullptr;
    dtls_a_.reset();
  });
  // The association's packets have nowhere to go; nothing breaks.
  DataSendResult result = DataSendResult::kError;
  Send(a_.get(), 1, DataMessageType::kText, "into the void", &result);
  On([] {});
}

// Pieces of a message the stack delivers in parts are joined; a message
// that grows past 16 MiB is dropped to its last piece, and the next one
// arrives again.
TEST_F(SctpTransportTest, JoinsPiecesAndDropsOversizedMessages) {
  const rtc::CopyOnWriteBuffer mebibyte(std::string(1024 * 1024, 'm'));
  On([&] {
    b_->OnInboundData_n(1, 51, 0, rtc::CopyOnWriteBuffer(std::string("ab")));
    b_->OnInboundData_n(1, 51, MSG_EOR,
                        rtc::CopyOnWriteBuffer(std::string("cd")));
    for (int i = 0; i < 17; ++i)
      b_->OnInboundData_n(1, 53, 0, mebibyte);
    b_->OnInboundData_n(1, 53, MSG_EOR, mebibyte);
    b_->OnInboundData_n(1, 51, MSG_EOR,
                        rtc::CopyOnWriteBuffer(std::string("next")));
    // An unknown payload protocol id is dropped.
    b_->OnInboundData_n(1, 99, MSG_EOR,
                        rtc::CopyOnWriteBuffer(std::string("odd")));
  });
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ((std::vector<std::string>{"1 3 abcd", "1 3 next"}),
            events_b_.messages);
}

}  // namespace sctp_transport_test
}  // namespace vexo
