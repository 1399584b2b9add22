// The audio halves of the frame traces: the send relay's track events end
// the stream's audio send session and the receive relay's end the receive
// session of the id pair; the ids of the frame cycles are kept for the
// tracks that come later.
#include "room/streams/audio_recv_trace_relay.h"
#include "room/streams/audio_send_trace_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace audio_trace_relays_test {

class AudioTraceRelaysTest : public ::testing::Test {
 protected:
  AudioTraceRelaysTest()
      : manager_(std::make_shared<FailReportManager>(env_.engine())) {}

  // A trace whose audio session is in flight with id 1.
  SendFrameTrace* LiveSendTrace() {
    SendFrameTrace trace(env_.engine(), "room", "sess", "alice", false);
    trace.SetLogin(true).SetAudioEnabled(true);
    manager_->AddSendFrameTrace(trace);
    SendFrameTrace* live =
        manager_->FindSendFrameTrace("room", "sess", "alice", false);
    live->Build();
    return live;
  }
  RecvFrameTrace* LiveRecvTrace() {
    RecvFrameTrace trace(env_.engine(), "room", "sess", "bob", false);
    trace.SetLogin(true).SetAudioEnabled(true);
    manager_->AddRecvFrameTrace(trace);
    RecvFrameTrace* live =
        manager_->FindRecvFrameTrace("room", "sess", "bob", false);
    live->Build(RecvFrameTrace::kBeginSubscribe);
    return live;
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<FailReportManager> manager_;
};

// Kind 8 with the cycle's id is the success; an id of 0 or the milestone
// kinds end nothing.
TEST_F(AudioTraceRelaysTest, SendEventsOfTheCycleEndItWithSuccess) {
  SendFrameTrace* trace = LiveSendTrace();
  ASSERT_TRUE(trace->IsAudioInFlight());
  AudioSendTraceRelay relay(env_.engine(), [this] {
    return manager_->FindSendFrameTrace("room", "sess", "alice", false);
  });
  relay.HandleEvent(0, 1);
  relay.HandleEvent(1, 1);
  relay.HandleEvent(2, 1);
  EXPECT_TRUE(trace->IsAudioInFlight());
  relay.HandleEvent(8, 1);
  EXPECT_FALSE(trace->IsAudioInFlight());
}

// Without a send track the id is kept (and not acknowledged to the trace):
// the track that comes later gets it.
TEST_F(AudioTraceRelaysTest, SendIdWaitsForTheTrack) {
  SendFrameTrace* trace = LiveSendTrace();
  AudioSendTraceRelay relay(env_.engine(), [this] {
    return manager_->FindSendFrameTrace("room", "sess", "alice", false);
  });
  relay.SetEventSessionId(1);
  EXPECT_EQ(1, relay.event_session_id());
  EXPECT_EQ(0, trace->track_session_id(1));
  relay.SetEventSessionId(0);
  EXPECT_EQ(0, relay.event_session_id());
}

// The first decoded frame names the local and the sender's ids: the pair
// ends the receive session once; a pair with a zero id only drops the
// in-flight state.
TEST_F(AudioTraceRelaysTest, ReceiveFirstFrameEndsTheSessionOfThePair) {
  RecvFrameTrace* trace = LiveRecvTrace();
  ASSERT_TRUE(trace->IsAudioInFlight());
  AudioRecvTraceRelay relay(env_.engine(), [this] {
    return manager_->FindRecvFrameTrace("room", "sess", "bob", false);
  });
  relay.HandleEvent(0, 1, 7);  // first packet: a milestone only
  EXPECT_TRUE(trace->IsAudioInFlight());
  relay.HandleEvent(3, 1, 7);
  EXPECT_FALSE(trace->IsAudioInFlight());
  EXPECT_EQ(7, trace->RemoteId(1));
}

// Events of other kinds and events that are no engine records are dropped
// before they reach the worker queue.
TEST_F(AudioTraceRelaysTest, ReceiveRelayIgnoresForeignEvents) {
  RecvFrameTrace* trace = LiveRecvTrace();
  AudioRecvTraceRelay relay(env_.engine(), [this] {
    return manager_->FindRecvFrameTrace("room", "sess", "bob", false);
  });
  relay.OnEvent(1, std::make_unique<nbr::NBRTrackEvent>(3, 0));
  nbr::NBRReceiveEventRecord record;
  record.kind = 5;
  record.width16 = 7;
  record.height16 = 1;
  relay.OnEvent(1, std::make_unique<nbr::NBRReceiveHubEvent>(record));
  env_.Drain();
  EXPECT_TRUE(trace->IsAudioInFlight());
  record.kind = 3;
  relay.OnEvent(1, std::make_unique<nbr::NBRReceiveHubEvent>(record));
  env_.Drain();
  EXPECT_FALSE(trace->IsAudioInFlight());
}

// The observer behind the relay (the engine's remote audio track) gets the
// stream's tracks and every event, also those the relay reads itself: the
// receive track has one event observer, the relay.
class NextObserver : public TrackObserver, public nbr::NBRTrackEventObserver {
 public:
  void OnPrepareTrack(const std::string& stream_id, const MuxTrack&) override {
    calls.push_back("prepare " + stream_id);
  }
  void OnTrackReady(const std::string& stream_id, const MuxTrack&) override {
    calls.push_back("ready " + stream_id);
  }
  void OnTrackRemove(const std::string& stream_id) override {
    calls.push_back("remove " + stream_id);
  }
  void OnEvent(int32_t number,
               std::unique_ptr<nbr::NBRTrackEvent> event) override {
    calls.push_back("event " + std::to_string(number) + " " +
                    std::to_string(event ? event->kind : -1));
  }
  std::vector<std::string> calls;
};

TEST_F(AudioTraceRelaysTest, ReceiveRelayPassesTracksAndEventsOn) {
  RecvFrameTrace* trace = LiveRecvTrace();
  AudioRecvTraceRelay relay(env_.engine(), [this] {
    return manager_->FindRecvFrameTrace("room", "sess", "bob", false);
  });
  NextObserver next;
  relay.SetNext(&next);
  MuxTrack no_track;
  relay.OnPrepareTrack("s1", no_track);
  relay.OnTrackReady("s1", no_track);
  relay.OnEvent(1, std::make_unique<nbr::NBRTrackEvent>(2, 0));
  nbr::NBRReceiveEventRecord record;
  record.kind = 3;
  record.width16 = 7;
  record.height16 = 1;
  relay.OnEvent(1, std::make_unique<nbr::NBRReceiveHubEvent>(record));
  relay.OnTrackRemove("s1");
  env_.Drain();
  EXPECT_FALSE(trace->IsAudioInFlight());  // the relay read the record too
  EXPECT_EQ(next.calls,
            (std::vector<std::string>{"prepare s1", "ready s1", "event 1 2",
                                      "event 1 3", "remove s1"}));
}

// The relays' listeners hear of the stream's audio leaving (send kinds 2
// and 8) and arriving (receive kinds 0 and 3), also without a trace; the
// other kinds tell them nothing.
TEST_F(AudioTraceRelaysTest, ListenersHearOfSentAndReceivedAudio) {
  std::vector<int32_t> sent;
  AudioSendTraceRelay send(env_.engine(), [] { return nullptr; });
  int32_t kind = -1;
  send.SetAudioSentListener([&] { sent.push_back(kind); });
  for (kind = 0; kind <= 8; ++kind)
    send.HandleEvent(kind, 1);
  EXPECT_EQ(sent, (std::vector<int32_t>{2, 8}));

  std::vector<int32_t> received;
  AudioRecvTraceRelay recv(env_.engine(), [] { return nullptr; });
  recv.SetAudioReceivedListener([&] { received.push_back(kind); });
  for (kind = 0; kind <= 8; ++kind)
    recv.HandleEvent(kind, 1, 7);
  EXPECT_EQ(received, (std::vector<int32_t>{0, 3}));
}

// An event the media engine's thread hands a relay posts its work to the
// worker queue; when the relay is gone by the time it runs, the work calls
// no listener (the relay's owner, a stream, went with it).
TEST_F(AudioTraceRelaysTest, GoneRelaysCallNoListener) {
  int32_t calls = 0;
  env_.OnWorker([&] {
    auto send = std::make_unique<AudioSendTraceRelay>(env_.engine(),
                                                      [] { return nullptr; });
    send->SetAudioSentListener([&] { ++calls; });
    send->OnEvent(1, std::make_unique<nbr::NBRTrackEvent>(2, 0));
    send.reset();
    auto recv = std::make_unique<AudioRecvTraceRelay>(env_.engine(),
                                                      [] { return nullptr; });
    recv->SetAudioReceivedListener([&] { ++calls; });
    nbr::NBRReceiveEventRecord record;
    record.kind = 3;
    recv->OnEvent(1, std::make_unique<nbr::NBRReceiveHubEvent>(record));
    recv.reset();
  });
  env_.Drain();
  EXPECT_EQ(calls, 0);
  // Alive, the same events reach the listeners.
  AudioSendTraceRelay send(env_.engine(), [] { return nullptr; });
  send.SetAudioSentListener([&] { ++calls; });
  send.OnEvent(1, std::make_unique<nbr::NBRTrackEvent>(2, 0));
  env_.Drain();
  EXPECT_EQ(calls, 1);
}

}  // namespace audio_trace_relays_test
}  // namespace vexo
