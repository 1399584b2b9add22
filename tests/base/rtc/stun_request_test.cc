#include "base/rtc/stun_request.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace stun_request_test {

// A monotonic clock that moves only when the test says so.
class RequestTestClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return nanos_; }
  void AdvanceMs(int64_t ms) { nanos_ += ms * 1000000; }

 private:
  int64_t nanos_ = 1000000000000;
};

// Records what happens to its request in a shared log.
struct RequestEvents {
  int responses = 0;
  int error_responses = 0;
  int timeouts = 0;
  int destroyed = 0;
};

class RecordingRequest : public StunRequest {
 public:
  explicit RecordingRequest(RequestEvents* events, int type = 0)
      : events_(events), type_(type) {}
  ~RecordingRequest() override { ++events_->destroyed; }

 protected:
  void Prepare(StunMessage* request) override {
    request->SetType(type_ ? type_ : STUN_BINDING_REQUEST);
  }
  void OnResponse(StunMessage*) override { ++events_->responses; }
  void OnErrorResponse(StunMessage*) override { ++events_->error_responses; }
  void OnTimeout() override { ++events_->timeouts; }

 private:
  RequestEvents* events_;
  int type_;
};

class StunRequestTest : public ::testing::Test, public rtc::SignalReceiver {
 protected:
  StunRequestTest()
      : previous_clock_(rtc::SetInjectedClock(&clock_)),
        thread_(rtc::Thread::Current()),
        start_ms_(rtc::TimeMillis()),
        manager_(thread_) {
    manager_.SignalSendPacket.Connect(this, &StunRequestTest::OnSendPacket);
  }
  ~StunRequestTest() override {
    manager_.Clear();
    thread_->ProcessMessages(0);
    rtc::SetInjectedClock(previous_clock_);
  }

  void OnSendPacket(const void* data, size_t size, StunRequest*) {
    send_times_.push_back(rtc::TimeMillis() - start_ms_);
    last_packet_.assign(static_cast<const char*>(data), size);
  }

  // Moves the clock forward 1 ms at a time, running what falls due.
  void RunFor(int64_t ms) {
    thread_->ProcessMessages(0);
    for (int64_t i = 0; i < ms; ++i) {
      clock_.AdvanceMs(1);
      thread_->ProcessMessages(0);
    }
  }

  std::string MakeResponse(const StunRequest* request, int type) {
    StunMessage response;
    response.SetType(type);
    response.SetTransactionID(request->id());
    rtc::BufferWriter writer;
    EXPECT_TRUE(response.Write(&writer));
    return std::string(writer.Data(), writer.Length());
  }

  RequestTestClock clock_;
  // Outlive the requests the fixture's destructor clears.
  RequestEvents events_;
  RequestEvents dup_events_;
  rtc::ClockInterface* previous_clock_;
  rtc::Thread* thread_;
  int64_t start_ms_;
  StunRequestManager manager_;
  std::vector<int64_t> send_times_;
  std::string last_packet_;
};

TEST_F(StunRequestTest, FirstSendHappensBeforeSendReturns) {
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events);
  manager_.Send(request);
  EXPECT_EQ(1, request->count());
  ASSERT_EQ(1u, send_times_.size());
  EXPECT_TRUE(manager_.HasRequest(STUN_BINDING_REQUEST));
  EXPECT_FALSE(manager_.HasRequest(STUN_ALLOCATE_REQUEST));
  EXPECT_TRUE(manager_.HasRequest(0));
}

TEST_F(StunRequestTest, UnansweredRequestSends21TimesThenTimesOut) {
  RequestEvents& events = events_;
  manager_.Send(new RecordingRequest(&events));
  RunFor(42749);
  EXPECT_EQ(0, events.timeouts);
  RunFor(1);
  EXPECT_EQ(1, events.timeouts);
  EXPECT_EQ(1, events.destroyed);
  EXPECT_FALSE(manager_.HasRequest(0));

  std::vector<int64_t> expected;
  for (int i = 0; i < 13; ++i)
    expected.push_back(i * 250);
  for (int64_t t : {3250, 3750, 4750, 6750, 10750, 18750, 26750, 34750})
    expected.push_back(t);
  EXPECT_EQ(expected, send_times_);
  RunFor(20000);
  EXPECT_EQ(21u, send_times_.size());
}

TEST_F(StunRequestTest, SuccessResponseEndsRetransmissions) {
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events);
  manager_.Send(request);
  RunFor(600);  // Sends at 0, 250 and 500.
  const std::string response = MakeResponse(request, STUN_BINDING_RESPONSE);
  EXPECT_TRUE(manager_.CheckResponse(response.data(), response.size()));
  EXPECT_EQ(1, events.responses);
  EXPECT_EQ(1, events.destroyed);
  // A second copy of the same response finds no request.
  EXPECT_FALSE(manager_.CheckResponse(response.data(), response.size()));
  RunFor(5000);
  EXPECT_EQ(3u, send_times_.size());
  EXPECT_EQ(1, events.responses);
}

TEST_F(StunRequestTest, ErrorResponseCallsErrorHandler) {
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events, STUN_ALLOCATE_REQUEST);
  manager_.Send(request);
  const std::string response =
      MakeResponse(request, STUN_ALLOCATE_ERROR_RESPONSE);
  EXPECT_TRUE(manager_.CheckResponse(response.data(), response.size()));
  EXPECT_EQ(0, events.responses);
  EXPECT_EQ(1, events.error_responses);
}

TEST_F(StunRequestTest, WrongTypeIsRefusedAndRequestKeepsRunning) {
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events);
  manager_.Send(request);
  rtc::test::CapturingLogSink sink;
  const std::string indication = MakeResponse(request, STUN_BINDING_INDICATION);
  EXPECT_FALSE(manager_.CheckResponse(indication.data(), indication.size()));
  EXPECT_TRUE(
      sink.Contains("Received response with wrong type: 17 (expecting 257)"));
  EXPECT_EQ(0, events.destroyed);
  RunFor(250);
  EXPECT_EQ(2u, send_times_.size());
}

TEST_F(StunRequestTest, UnparsableOrShortResponsesAreRefused) {
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events);
  manager_.Send(request);
  std::string response = MakeResponse(request, STUN_BINDING_RESPONSE);
  EXPECT_FALSE(manager_.CheckResponse(response.data(), 19));
  rtc::test::CapturingLogSink sink;
  response.push_back('\0');  // One octet beyond the declared length.
  EXPECT_FALSE(manager_.CheckResponse(response.data(), response.size()));
  EXPECT_TRUE(sink.Contains("Failed to read STUN response "));
  EXPECT_TRUE(manager_.HasRequest(0));
  EXPECT_EQ(0, events.responses);
}

TEST_F(StunRequestTest, FlushSendsAtOnceAndReschedulesFromThere) {
  RequestEvents& events = events_;
  manager_.Send(new RecordingRequest(&events));
  manager_.Send(new RecordingRequest(&events, STUN_ALLOCATE_REQUEST));
  RunFor(100);
  manager_.Flush(0);
  ASSERT_EQ(4u, send_times_.size());
  EXPECT_EQ(100, send_times_[2]);
  EXPECT_EQ(100, send_times_[3]);
  RunFor(249);
  EXPECT_EQ(4u, send_times_.size());
  RunFor(1);
  EXPECT_EQ(6u, send_times_.size());
  manager_.Flush(STUN_ALLOCATE_REQUEST);
  EXPECT_EQ(7u, send_times_.size());
}

TEST_F(StunRequestTest, DuplicateIdIsDestroyedWithoutSending) {
  RequestEvents& events = events_;
  auto* first = new RecordingRequest(&events);
  manager_.Send(first);
  RequestEvents& dup_events = dup_events_;
  auto* second = new RecordingRequest(&dup_events);
  // Gives the second request the first one's id.
  const_cast<StunMessage*>(second->msg())->SetTransactionID(first->id());
  manager_.SendDelayed(second, 0);
  EXPECT_EQ(1, dup_events.destroyed);
  EXPECT_EQ(1u, send_times_.size());
  EXPECT_EQ(0, events.destroyed);
  EXPECT_EQ(1, first->count());
}

TEST_F(StunRequestTest, DelayedSendAndOriginAttribute) {
  manager_.set_origin("http://example.org");
  RequestEvents& events = events_;
  auto* request = new RecordingRequest(&events);
  manager_.SendDelayed(request, 100);
  EXPECT_TRUE(send_times_.empty());
  RunFor(100);
  ASSERT_EQ(1u, send_times_.size());
  EXPECT_EQ(100, send_times_[0]);
  StunMessage sent;
  rtc::BufferReader reader(last_packet_.data(), last_packet_.size());
  ASSERT_TRUE(sent.Read(&reader));
  EXPECT_EQ(STUN_BINDING_REQUEST, sent.type());
  ASSERT_NE(nullptr, sent.GetByteString(STUN_ATTR_ORIGIN));
  EXPECT_EQ("http://example.org",
            sent.GetByteString(STUN_ATTR_ORIGIN)->GetString());
}

TEST_F(StunRequestTest, PreparedMessageIsSentUnchangedWithFreshId) {
  manager_.set_origin("origin");
  auto* msg = new TurnMessage();
  msg->SetType(TURN_REFRESH_REQUEST);
  ASSERT_TRUE(msg->SetTransactionID("abcdefghijkl"));
  class PlainRequest : public StunRequest {
   public:
    explicit PlainRequest(StunMessage* m) : StunRequest(m) {}
  };
  auto* plain = new PlainRequest(msg);
  EXPECT_NE("abcdefghijkl", plain->id());
  EXPECT_EQ(12u, plain->id().size());
  manager_.Send(plain);
  StunMessage sent;
  rtc::BufferReader reader(last_packet_.data(), last_packet_.size());
  ASSERT_TRUE(sent.Read(&reader));
  EXPECT_EQ(TURN_REFRESH_REQUEST, sent.type());
  EXPECT_EQ(nullptr, sent.GetByteString(STUN_ATTR_ORIGIN));
}

TEST_F(StunRequestTest, HandlerMayHandOverANewRequest) {
  RequestEvents& events = events_;
  class ChainingRequest : public StunRequest {
   public:
    ChainingRequest(StunRequestManager* m, RequestEvents* e)
        : manager_ref_(m), events_(e) {}

   protected:
    void Prepare(StunMessage* r) override { r->SetType(STUN_BINDING_REQUEST); }
    void OnResponse(StunMessage*) override {
      manager_ref_->Send(new RecordingRequest(events_));
    }

   private:
    StunRequestManager* manager_ref_;
    RequestEvents* events_;
  };
  auto* first = new ChainingRequest(&manager_, &events);
  manager_.Send(first);
  const std::string response = MakeResponse(first, STUN_BINDING_RESPONSE);
  EXPECT_TRUE(manager_.CheckResponse(response.data(), response.size()));
  EXPECT_TRUE(manager_.HasRequest(STUN_BINDING_REQUEST));
  EXPECT_EQ(2u, send_times_.size());
}

TEST_F(StunRequestTest, RemoveAndClearDestroyRequests) {
  RequestEvents& events = events_;
  auto* a = new RecordingRequest(&events);
  manager_.Send(a);
  manager_.Send(new RecordingRequest(&events));
  manager_.Remove(a);
  EXPECT_EQ(1, events.destroyed);
  manager_.Clear();
  EXPECT_EQ(2, events.destroyed);
  RunFor(1000);
  EXPECT_EQ(2u, send_times_.size());
}

}  // namespace stun_request_test
}  // namespace vexo
