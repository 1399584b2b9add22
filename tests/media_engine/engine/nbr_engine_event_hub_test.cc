#include "media_engine/engine/nbr_engine_event_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/engine/engine_clock.h"
#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

struct SendCollector : NBRSendEventObserver {
  void on_event(uint32_t media_type,
                std::unique_ptr<NBRSendEventRecord> record) override {
    media_types.push_back(media_type);
    records.push_back(std::move(record));
  }
  std::vector<uint32_t> media_types;
  std::vector<std::unique_ptr<NBRSendEventRecord>> records;
};

struct ReceiveCollector : NBRReceiveEventObserver {
  void on_event(uint32_t media_type,
                std::unique_ptr<NBRReceiveEventRecord> record) override {
    media_types.push_back(media_type);
    records.push_back(std::move(record));
  }
  std::vector<uint32_t> media_types;
  std::vector<std::unique_ptr<NBRReceiveEventRecord>> records;
};

class EventHubTest : public ::testing::Test {
 protected:
  EventHubTest() : thread_(rtc::Thread::Create()) {
    thread_->SetName("hub_event_thread", nullptr);
    thread_->Start();
    hub_ = std::make_unique<NBREngineEventHub>(thread_.get());
    send_ = std::make_shared<SendCollector>();
    hub_->set_send_observer(3, 2, send_);
    hub_->set_receive_observer(4, 2, &receive_);
  }
  ~EventHubTest() override {
    hub_.reset();
    thread_->Stop();
  }
  // Returns after every delivery posted so far has run (posted tasks run in
  // order; a synchronous invoke would overtake them).
  void Flush() {
    rtc::Event done;
    thread_->PostTask(RTC_FROM_HERE, [&done] { done.Set(); });
    done.Wait(rtc::Event::kForever);
  }

  NBRMessage Message(int32_t type, uint32_t track) {
    NBRMessage message(type);
    message.fields().set(3, NbrMessageValue::FromUint32(track));
    message.fields().set(8, NbrMessageValue::FromUint32(2));
    return message;
  }
  static void SetInt(NBRMessage& m, int32_t id, int32_t v) {
    m.fields().set(id, NbrMessageValue::FromInt32(v));
  }

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<NBREngineEventHub> hub_;
  std::shared_ptr<SendCollector> send_;
  ReceiveCollector receive_;
};

TEST_F(EventHubTest, SendKindTable) {
  struct Case {
    int32_t type;
    int32_t kind;
  } cases[] = {{2000, 0}, {3000, 0}, {2003, 1}, {3001, 1}, {1008, 2},
               {1006, 3}, {2001, 4}, {3002, 4}, {1015, 8}};
  for (const Case& c : cases) {
    NBRMessage m = Message(c.type, 3);
    m.fields().set(10, NbrMessageValue::FromUint16(640));
    EXPECT_TRUE(hub_->on_message(m)) << c.type;
  }
  Flush();
  ASSERT_EQ(9u, send_->records.size());
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(cases[i].kind, send_->records[i]->kind) << cases[i].type;
    EXPECT_EQ(2u, send_->media_types[i]);
  }
  EXPECT_EQ(640, send_->records[0]->value);
  // Kinds that need field 10 drop a message without it.
  EXPECT_FALSE(hub_->on_message(Message(2000, 3)));
}

// The entry for the media engine's own messages answers 0 for a message
// that made an event and 1 for one that was dropped.
TEST_F(EventHubTest, HandleMessageTakesOwnedMessages) {
  auto volume = std::make_unique<NBRMessage>(Message(2000, 3));
  volume->fields().set(10, NbrMessageValue::FromUint16(42));
  EXPECT_EQ(0, hub_->handle_message(std::move(volume)));
  // Field 10 missing, a type of no table, and no message at all.
  EXPECT_EQ(
      1, hub_->handle_message(std::make_unique<NBRMessage>(Message(2003, 3))));
  EXPECT_EQ(
      1, hub_->handle_message(std::make_unique<NBRMessage>(Message(1016, 3))));
  EXPECT_EQ(1, hub_->handle_message(nullptr));
  Flush();
  ASSERT_EQ(1u, send_->records.size());
  EXPECT_EQ(0, send_->records[0]->kind);
  EXPECT_EQ(42, send_->records[0]->value);
}

TEST_F(EventHubTest, DeliveredTimeIsWallClock) {
  NBRMessage m = Message(2000, 3);
  m.fields().set(10, NbrMessageValue::FromUint16(1));
  // Field 5: one minute ago on the steady clock, in microseconds.
  m.fields().set(
      5, NbrMessageValue::FromInt64((vexo::SteadyNowMs() - 60000) * 1000));
  EXPECT_TRUE(hub_->on_message(m));
  Flush();
  ASSERT_EQ(1u, send_->records.size());
  const int64_t expected = vexo::WallClockNowMs() - 60000;
  EXPECT_NEAR(static_cast<double>(expected),
              static_cast<double>(send_->records[0]->time_ms), 10000.0);
}

TEST_F(EventHubTest, StreamStateOfMessage3006) {
  struct Case {
    int has_3010;  // -1 absent, 0 false, 1 true
    int32_t f3009;
    uint32_t state;
  } cases[] = {{-1, 5, 1}, {-1, 0, 0}, {1, 0, 2}, {0, 7, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    NBRMessage m = Message(3006, 3);
    for (int32_t id : {3000, 3001, 3002, 3003, 3012})
      SetInt(m, id, id);
    SetInt(m, 3009, c.f3009);
    if (c.has_3010 >= 0)
      m.fields().set(3010, NbrMessageValue::FromBool(c.has_3010 == 1));
    EXPECT_TRUE(hub_->on_message(m));
  }
  Flush();
  ASSERT_EQ(5u, send_->records.size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(5, send_->records[i]->kind);
    EXPECT_EQ(cases[i].state, send_->records[i]->state) << i;
  }
  EXPECT_EQ(3003, send_->records[0]->f3003);
  NBRMessage missing = Message(3006, 3);
  SetInt(missing, 3000, 1);
  EXPECT_FALSE(hub_->on_message(missing));
}

TEST_F(EventHubTest, MessagesMissingFieldsAreDropped) {
  NBRMessage report = Message(3009, 3);
  SetInt(report, 3000, 1);
  SetInt(report, 3001, 1);
  SetInt(report, 3004, 1);
  EXPECT_FALSE(hub_->on_message(report));  // no 3006
  SetInt(report, 3006, 9);
  EXPECT_TRUE(hub_->on_message(report));
  NBRMessage size = Message(3007, 4);
  SetInt(size, 3000, 640);
  EXPECT_FALSE(hub_->on_message(size));
  for (int32_t type : {1016, 1017, 999})
    EXPECT_FALSE(hub_->on_message(Message(type, 4)));
  Flush();
  ASSERT_EQ(1u, send_->records.size());
  EXPECT_EQ(6, send_->records[0]->kind);
  EXPECT_EQ(9, send_->records[0]->f3006);
  EXPECT_TRUE(receive_.records.empty());
}

TEST_F(EventHubTest, ReceiveKinds) {
  test::LogCapture log;
  for (int32_t type : {1009, 3005, 3003, 2002, 3004}) {
    NBRMessage m = Message(type, 4);
    m.fields().set(10, NbrMessageValue::FromUint16(320));
    m.fields().set(11, NbrMessageValue::FromUint16(180));
    m.fields().set(5, NbrMessageValue::FromInt64(7000000));
    EXPECT_TRUE(hub_->on_message(m));
  }
  NBRMessage rotated = Message(3007, 4);
  SetInt(rotated, 3000, 1280);
  SetInt(rotated, 3001, 720);
  SetInt(rotated, 3008, 45);
  EXPECT_TRUE(hub_->on_message(rotated));
  Flush();
  ASSERT_EQ(6u, receive_.records.size());
  const int32_t kinds[] = {0, 1, 2, 3, 3, 5};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(kinds[i], receive_.records[i]->kind);
  EXPECT_EQ(320, receive_.records[0]->width16);
  EXPECT_EQ(180, receive_.records[0]->height16);
  EXPECT_EQ(45, receive_.records[5]->rotation);
  EXPECT_EQ(1, log.Count("report event: first frame decoded.pipeline_id:4"));
  EXPECT_TRUE(
      log.Contains("reported rotation is illegal value. current rotation:45"));
}

TEST_F(EventHubTest, DecoderInfoNeedsTrackId) {
  NBRMessage m = Message(1011, 0);
  for (int32_t id : {1005, 1008, 1009, 1010, 1011})
    SetInt(m, id, 1);
  EXPECT_FALSE(hub_->on_message(m));
  m.fields().set(3, NbrMessageValue::FromUint32(4));
  EXPECT_TRUE(hub_->on_message(m));
  Flush();
  ASSERT_EQ(1u, receive_.records.size());
  EXPECT_EQ(4, receive_.records[0]->kind);
  EXPECT_TRUE(receive_.records[0]->f1005);
}

TEST_F(EventHubTest, TextEventDeliveredAtOnceAndNonStringDropped) {
  NBRMessage m = Message(12, 4);
  m.fields().set(14, NbrMessageValue::FromObject(
                         std::make_shared<NbrStringMessageObject>("hello"), 5));
  EXPECT_TRUE(hub_->on_message(m));
  // No flush: delivered on this thread.
  ASSERT_EQ(1u, receive_.records.size());
  EXPECT_EQ(10, receive_.records[0]->kind);
  EXPECT_EQ("hello", receive_.records[0]->text);

  test::LogCapture log;
  NBRMessage wrong = Message(12, 4);
  SetInt(wrong, 14, 5);
  EXPECT_FALSE(hub_->on_message(wrong));
  EXPECT_TRUE(log.Contains("field 14 is not a string"));
  EXPECT_FALSE(hub_->on_message(Message(12, 4)));
}

TEST_F(EventHubTest, DegradeTransitionNamed) {
  NBRMessage m = Message(3202, 4);
  for (int32_t id : {3203, 3204, 3206})
    SetInt(m, id, 0x1ff);
  m.fields().set(3205, NbrMessageValue::FromBool(true));
  SetInt(m, 3207, 14);
  EXPECT_TRUE(hub_->on_message(m));
  Flush();
  ASSERT_EQ(1u, receive_.records.size());
  EXPECT_EQ("kMainToMute", receive_.records[0]->text);
  EXPECT_EQ(0xffu, receive_.records[0]->f3206);
}

TEST_F(EventHubTest, RemovedObserverGetsNothing) {
  // The event thread is held busy: the delivery is queued, and the observer
  // is removed before it runs.
  rtc::Event hold;
  thread_->PostTask(RTC_FROM_HERE,
                    [&hold] { hold.Wait(rtc::Event::kForever); });
  EXPECT_TRUE(hub_->on_message(Message(3010, 4)));
  hub_->remove_receive_observer(4);
  hold.Set();
  Flush();
  EXPECT_TRUE(receive_.records.empty());
  hub_->remove_send_observer(3);
  EXPECT_TRUE(hub_->on_message(Message(1006, 3)));
  Flush();
  EXPECT_TRUE(send_->records.empty());
}

// An observer whose on_event blocks until released: removal must wait.
struct BlockingObserver : NBRReceiveEventObserver {
  void on_event(uint32_t, std::unique_ptr<NBRReceiveEventRecord>) override {
    entered.Set();
    release.Wait(rtc::Event::kForever);
    finished = true;
  }
  rtc::Event entered;
  rtc::Event release;
  std::atomic<bool> finished{false};
};

TEST_F(EventHubTest, RemoveWaitsForRunningDelivery) {
  BlockingObserver observer;
  hub_->set_receive_observer(9, 2, &observer);
  EXPECT_TRUE(hub_->on_message(Message(3011, 9)));
  ASSERT_TRUE(observer.entered.Wait(rtc::Event::kForever));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    hub_->remove_receive_observer(9);
    removed = true;
    EXPECT_TRUE(observer.finished);
  });
  observer.release.Set();
  remover.join();
  EXPECT_TRUE(removed);
}

// Messages from one thread while another changes the registrations: every
// event reaches the observer registered at its delivery, intact, and none
// reaches an observer after its removal or a hub that is gone.
TEST_F(EventHubTest, ConcurrentMessagesAndRegistration) {
  constexpr size_t kRounds = 500;
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    for (size_t i = 0; i < kRounds; ++i) {
      EXPECT_TRUE(hub_->on_message(Message(3010, 4)));
      EXPECT_TRUE(hub_->on_message(Message(1006, 3)));
    }
    sending = false;
  });
  int changes = 0;
  while (sending || changes < 200) {
    hub_->remove_receive_observer(4);
    hub_->set_receive_observer(4, 2, &receive_);
    hub_->set_send_observer(3, 2, send_);
    ++changes;
  }
  sender.join();
  Flush();
  // The send observer was replaced by itself only: it heard every signal.
  ASSERT_EQ(kRounds, send_->records.size());
  for (size_t i = 0; i < kRounds; ++i) {
    EXPECT_EQ(3, send_->records[i]->kind);
    EXPECT_EQ(2u, send_->media_types[i]);
  }
  // The receive observer heard the events delivered while it was there.
  EXPECT_LE(receive_.records.size(), kRounds);
  for (size_t i = 0; i < receive_.records.size(); ++i) {
    EXPECT_EQ(7, receive_.records[i]->kind);
    EXPECT_EQ(2u, receive_.media_types[i]);
  }

  const size_t heard = receive_.records.size();
  hub_->remove_receive_observer(4);
  EXPECT_TRUE(hub_->on_message(Message(3010, 4)));
  Flush();
  EXPECT_EQ(heard, receive_.records.size());

  // Deliveries still queued when the hub is destroyed are dropped.
  hub_->set_receive_observer(4, 2, &receive_);
  rtc::Event hold;
  thread_->PostTask(RTC_FROM_HERE,
                    [&hold] { hold.Wait(rtc::Event::kForever); });
  EXPECT_TRUE(hub_->on_message(Message(3010, 4)));
  EXPECT_TRUE(hub_->on_message(Message(1006, 3)));
  hub_.reset();
  hold.Set();
  Flush();
  EXPECT_EQ(heard, receive_.records.size());
  EXPECT_EQ(kRounds, send_->records.size());
}

}  // namespace
}  // namespace nbr
