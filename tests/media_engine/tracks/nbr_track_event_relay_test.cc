#include "media_engine/tracks/nbr_track_event_relay.h"

#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace nbr_track_event_relay_test {

class SendEvents : public NBRTrackEventObserver {
 public:
  void OnEvent(int32_t id, std::unique_ptr<NBRTrackEvent> event) override {
    seen.push_back({id, event->kind, event->value});
  }
  struct Seen {
    int32_t id;
    int32_t kind;
    int64_t value;
  };
  std::vector<Seen> seen;
};

class ReceiveEvents : public NBRTrackEventObserver {
 public:
  void OnEvent(int32_t kind, std::unique_ptr<NBRTrackEvent> event) override {
    kinds.push_back(kind);
    values.push_back(event->value);
    taken.push_back(std::move(event));
  }
  std::vector<int32_t> kinds;
  std::vector<int64_t> values;
  std::vector<std::unique_ptr<NBRTrackEvent>> taken;
};

class FirstPackets : public NBRReceiverObserver {
 public:
  void OnFirstPacketReceived(int32_t media_type) override {
    calls.push_back(media_type);
  }
  std::vector<int32_t> calls;
};

std::unique_ptr<NBRTrackEvent> SendEvent(int32_t kind, int64_t value) {
  auto event = std::make_unique<NBRTrackEvent>();
  event->kind = kind;
  event->value = value;
  return event;
}

TEST(NbrTrackEventRelayTest, QueuedEventsReplayInOrderWithStoredId) {
  NBRSendTrackEventRelay relay(7);
  relay.OnEvent(1, SendEvent(1, 10));
  relay.OnEvent(2, SendEvent(2, 20));
  SendEvents observer;
  relay.set_event_observer(&observer);
  ASSERT_EQ(2u, observer.seen.size());
  EXPECT_EQ(7, observer.seen[0].id);
  EXPECT_EQ(10, observer.seen[0].value);
  EXPECT_EQ(20, observer.seen[1].value);
  relay.OnEvent(3, SendEvent(1, 30));
  ASSERT_EQ(3u, observer.seen.size());
  EXPECT_EQ(3, observer.seen[2].id);
  EXPECT_EQ(&observer, relay.event_observer());
  relay.set_event_observer(nullptr);
  relay.OnEvent(4, SendEvent(1, 40));
  EXPECT_EQ(3u, observer.seen.size());
}

TEST(NbrTrackEventRelayTest, SendRelayLatchesEveryKindThreeValue) {
  NBRSendTrackEventRelay relay;
  std::vector<int64_t> values;
  relay.set_first_packet_callback([&](int64_t v) { values.push_back(v); });
  EXPECT_TRUE(values.empty());  // Latched value 0: not reported.
  relay.OnEvent(0, SendEvent(3, 5));
  relay.OnEvent(0, SendEvent(2, 6));
  relay.OnEvent(0, SendEvent(3, 8));
  EXPECT_EQ((std::vector<int64_t>{5, 8}), values);
  std::vector<int64_t> late;
  relay.set_first_packet_callback([&](int64_t v) { late.push_back(v); });
  EXPECT_EQ((std::vector<int64_t>{8}), late);
}

TEST(NbrTrackEventRelayTest, ReceiveRelayLatchesFirstKindZeroOnly) {
  NBRReceiveTrackEventRelay relay(2);
  FirstPackets receiver;
  std::vector<int64_t> values;
  relay.set_first_packet_callback([&](int64_t v) { values.push_back(v); });
  relay.set_observer(&receiver);
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(receiver.calls.empty());
  relay.OnEvent(9, std::make_unique<NBRTrackEvent>(3, 41));  // Not kind 0.
  relay.OnEvent(9, std::make_unique<NBRTrackEvent>(0, 42));
  relay.OnEvent(9, std::make_unique<NBRTrackEvent>(0, 43));
  EXPECT_EQ((std::vector<int64_t>{42}), values);
  // A video relay (kind 2) reports media type 1, once.
  EXPECT_EQ((std::vector<int32_t>{1}), receiver.calls);

  ReceiveEvents observer;
  relay.set_event_observer(&observer);
  EXPECT_EQ((std::vector<int32_t>{2, 2, 2}), observer.kinds);
  EXPECT_EQ((std::vector<int64_t>{41, 42, 43}), observer.values);
  EXPECT_EQ(3u, observer.taken.size());
}

// A receiver observer set after the first packet is told at once; an audio
// relay (kind 1) reports media type 0.
TEST(NbrTrackEventRelayTest, LateReceiverObserverIsToldAtOnce) {
  NBRReceiveTrackEventRelay audio(1);
  FirstPackets early;
  audio.set_observer(&early);
  audio.set_observer(nullptr);
  audio.OnEvent(0, std::make_unique<NBRTrackEvent>(0, 5));
  EXPECT_TRUE(early.calls.empty());
  FirstPackets late;
  audio.set_observer(&late);
  EXPECT_EQ((std::vector<int32_t>{0}), late.calls);

  // A first packet at time 0 is latched but not reported (value not above 0).
  NBRReceiveTrackEventRelay zero(2);
  zero.OnEvent(0, std::make_unique<NBRTrackEvent>(0, 0));
  FirstPackets never;
  zero.set_observer(&never);
  EXPECT_TRUE(never.calls.empty());
}

// A relay is an event observer: one chained behind another receives every
// event with the number the first was given and passes it on in turn.
TEST(NbrTrackEventRelayTest, RelaysChain) {
  NBRReceiveTrackEventRelay track_relay(1);
  NBRReceiveTrackEventRelay own(1);
  ReceiveEvents observer;
  track_relay.set_event_observer(&own);
  own.set_event_observer(&observer);
  FirstPackets receiver;
  own.set_observer(&receiver);
  track_relay.OnEvent(1, std::make_unique<NBRTrackEvent>(0, 70));
  track_relay.OnEvent(1, std::make_unique<NBRTrackEvent>(3, 80));
  EXPECT_EQ((std::vector<int64_t>{70, 80}), observer.values);
  EXPECT_EQ((std::vector<int32_t>{0}), receiver.calls);
  EXPECT_EQ(&own, track_relay.event_observer());
}

// Events from a media thread while the observer is attached from another:
// each event is delivered exactly once, in arrival order.
TEST(NbrTrackEventRelayTest, ConcurrentEventsAndObserver) {
  NBRSendTrackEventRelay relay(1);
  SendEvents observer;
  std::thread producer([&] {
    for (int i = 0; i < 2000; ++i)
      relay.OnEvent(1, SendEvent(1, i));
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
