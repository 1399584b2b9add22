// The audio half of a subscribed stream's receive frame trace in the room's
// media path: the session mux's audio receive observer of the stream. It
// hands the media engine's audio receive track the event-session id of the
// stream's current audio frame cycle (the subscribe id the received frames
// are marked with) and takes the track's first-packet and first-decoded
// events, which carry that id and the sender's, to the stream's receive
// frame trace.
//
// Threads: OnTrackReady and OnTrackRemove come on the media engine's thread,
// the track's events on its event thread; SetEventSessionId and the trace
// calls run on the worker queue. The track and the id sit under one mutex.
// Events reach the trace through tasks posted to the worker queue, which do
// nothing once the relay is gone; the destructor detaches the relay from the
// track's events first.
#ifndef ROOM_STREAMS_AUDIO_RECV_TRACE_RELAY_H_
#define ROOM_STREAMS_AUDIO_RECV_TRACE_RELAY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/engine/shared_observer.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "room/session_mux/pc_session_mux_observers.h"

namespace nbr {
class NBRAudioReceiveTrackInterface;
}

namespace vexo {

class RecvFrameTrace;

class AudioRecvTraceRelay : public TrackObserver,
                            public nbr::NBRTrackEventObserver {
 public:
  // `find_trace` gives the stream's receive frame trace on the worker queue
  // (null: none).
  AudioRecvTraceRelay(const EngineContextRef& engine,
                      std::function<RecvFrameTrace*()> find_trace);
  ~AudioRecvTraceRelay() override;
  AudioRecvTraceRelay(const AudioRecvTraceRelay&) = delete;
  AudioRecvTraceRelay& operator=(const AudioRecvTraceRelay&) = delete;

  // The id of the stream's current audio frame cycle (0: the cycle ended),
  // handed to the receive track when there is one. Worker queue.
  void SetEventSessionId(uint16_t id);
  uint16_t event_session_id() const;
  // Lets go of the receive track (the subscription ends or renegotiates).
  void Detach();
  // The observer the stream's tracks and, when it also observes track
  // events, the receive track's events are passed on to after the relay has
  // looked at them (the track takes one event observer: the relay). Set
  // once, before the relay is handed to the mux; null: none.
  void SetNext(TrackObserver* next);
  // Told on the worker queue of every event that says the stream's audio
  // arrived (first packet, first frame of a cycle), while the relay lives;
  // set once, before the relay is handed to the mux. Empty: none.
  void SetAudioReceivedListener(std::function<void()> listener) {
    audio_received_listener_ = std::move(listener);
  }

  // TrackObserver (media engine thread).
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override;
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override;
  void OnTrackRemove(const std::string& stream_id) override;

  // nbr::NBRTrackEventObserver (the track's event thread): kind 0 first
  // packet, 3 first frame decoded of a cycle.
  void OnEvent(int32_t number, std::unique_ptr<nbr::NBRTrackEvent> e) override;

  // Worker queue: what one event does to the trace; `local_id` is the id
  // the frames were marked with here, `remote_id` the sender's.
  void HandleEvent(int32_t kind, uint16_t local_id, uint16_t remote_id);

 private:
  SharedObserver self_;
  EngineContextRef engine_;
  std::function<RecvFrameTrace*()> find_trace_;
  std::function<void()> audio_received_listener_;
  mutable std::mutex mutex_;
  nbr::NBRAudioReceiveTrackInterface* track_ = nullptr;
  uint16_t id_ = 0;
  TrackObserver* next_ = nullptr;
  nbr::NBRTrackEventObserver* next_events_ = nullptr;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_AUDIO_RECV_TRACE_RELAY_H_
