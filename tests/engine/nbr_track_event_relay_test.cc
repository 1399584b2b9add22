#include "engine/nbr_track_event_relay.h"

#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace nbr_track_event_relay_test {

class SendEvents : public NBRSendTrackEventObserver {
 public:
  void on_event(int32_t id, std::unique_ptr<NBRSendTrackEvent> event) override {
    seen.push_back({id, event->kind, event->value});
  }
  struct Seen {
    int32_t id;
    int32_t kind;
    int64_t value;
  };
  std::vector<Seen> seen;
};

class ReceiveEvents : public NBRReceiveTrackEventObserver {
 public:
  void on_event(int32_t kind,
                std::unique_ptr<NBRReceiveTrackEvent>* event) override {
    kinds.push_back(kind);
    values.push_back((*event)->value);
    if (take)
      taken.push_back(std::move(*event));
  }
  bool take = false;
  std::vector<int32_t> kinds;
  std::vector<int64_t> values;
  std::vector<std::unique_ptr<NBRReceiveTrackEvent>> taken;
};

class ReceiveValue : public NBRReceiveTrackValueObserver {
 public:
  void on_value(bool video) override { calls.push_back(video); }
  std::vector<bool> calls;
};

std::unique_ptr<NBRSendTrackEvent> SendEvent(int32_t kind, int64_t value) {
  auto event = std::make_unique<NBRSendTrackEvent>();
  event->kind = kind;
  event->value = value;
  return event;
}

TEST(NbrTrackEventRelayTest, QueuedEventsReplayInOrderWithStoredId) {
  NBRSendTrackEventRelay relay(7);
  relay.on_event(1, SendEvent(1, 10));
  relay.on_event(2, SendEvent(2, 20));
  SendEvents observer;
  relay.set_event_observer(&observer);
  ASSERT_EQ(2u, observer.seen.size());
  EXPECT_EQ(7, observer.seen[0].id);
  EXPECT_EQ(10, observer.seen[0].value);
  EXPECT_EQ(20, observer.seen[1].value);
  relay.on_event(3, SendEvent(1, 30));
  ASSERT_EQ(3u, observer.seen.size());
  EXPECT_EQ(3, observer.seen[2].id);
  EXPECT_EQ(&observer, relay.observer());
  relay.set_event_observer(nullptr);
  relay.on_event(4, SendEvent(1, 40));
  EXPECT_EQ(3u, observer.seen.size());
}

TEST(NbrTrackEventRelayTest, SendRelayLatchesEveryKindThreeValue) {
  NBRSendTrackEventRelay relay;
  std::vector<int64_t> values;
  relay.set_first_packet_callback([&](int64_t v) { values.push_back(v); });
  EXPECT_TRUE(values.empty());  // Latched value 0: not reported.
  relay.on_event(0, SendEvent(3, 5));
  relay.on_event(0, SendEvent(2, 6));
  relay.on_event(0, SendEvent(3, 8));
  EXPECT_EQ((std::vector<int64_t>{5, 8}), values);
  std::vector<int64_t> late;
  relay.set_first_packet_callback([&](int64_t v) { late.push_back(v); });
  EXPECT_EQ((std::vector<int64_t>{8}), late);
}

TEST(NbrTrackEventRelayTest, ReceiveRelayLatchesFirstKindZeroOnly) {
  NBRReceiveTrackEventRelay relay(2);
  ReceiveValue value_observer;
  std::vector<int64_t> values;
  relay.set_first_packet_callback([&](int64_t v) { values.push_back(v); });
  relay.set_value_observer(&value_observer);
  EXPECT_TRUE(values.empty());
  relay.on_event(9, std::make_unique<NBRReceiveTrackEvent>(0, 42));
  relay.on_event(9, std::make_unique<NBRReceiveTrackEvent>(0, 43));
  EXPECT_EQ((std::vector<int64_t>{42}), values);
  EXPECT_EQ((std::vector<bool>{true}), value_observer.calls);

  ReceiveEvents observer;
  observer.take = true;
  relay.set_event_observer(&observer);
  EXPECT_EQ((std::vector<int32_t>{2, 2}), observer.kinds);
  EXPECT_EQ((std::vector<int64_t>{42, 43}), observer.values);
  EXPECT_EQ(2u, observer.taken.size());

  NBRReceiveTrackEventRelay audio(1);
  ReceiveValue audio_value;
  audio.on_event(0, std::make_unique<NBRReceiveTrackEvent>(0, 5));
  audio.set_value_observer(&audio_value);
  EXPECT_EQ((std::vector<bool>{false}), audio_value.calls);
}

// Events from a media thread while the observer is attached from another:
// each event is delivered exactly once, in arrival order.
TEST(NbrTrackEventRelayTest, ConcurrentEventsAndObserver) {
  NBRSendTrackEventRelay relay(1);
  SendEvents observer;
  std::thread producer([&] {
    for (int i = 0; i < 2000; ++i)
      relay.on_event(1, SendEvent(1, i));
  });
  relay.set_event_observer(&observer);
  producer.join();
  relay.set_event_observer(&observer);
  ASSERT_EQ(2000u, observer.seen.size());
  for (int i = 0; i < 2000; ++i)
    EXPECT_EQ(i, observer.seen[i].value);
}

}  // namespace nbr_track_event_relay_test
}  // namespace nbr
