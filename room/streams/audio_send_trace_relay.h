// The audio half of a published stream's send frame trace in the room's
// media path: the session mux's audio send observer of the stream. It hands
// the media engine's audio send track the event-session id of the stream's
// current audio frame cycle (the encoded frames carry it into the packets)
// and takes the track's first-frame events (encoding started, first frame
// encoded, first packet, frame cycle sent) to the stream's send frame trace.
//
// Threads: OnPrepareTrack, OnTrackReady and OnTrackRemove come on the media
// engine's thread, the track's events on its event thread; SetEventSessionId
// and the trace calls run on the worker queue. The track, its event relay
// and the id sit under one mutex. Events reach the trace through tasks
// posted to the worker queue, which do nothing once the relay is gone; the
// destructor detaches the relay from the track's events first.
#ifndef ROOM_STREAMS_AUDIO_SEND_TRACE_RELAY_H_
#define ROOM_STREAMS_AUDIO_SEND_TRACE_RELAY_H_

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
class NBRAudioSendTrackInterface;
}

namespace vexo {

class SendFrameTrace;

class AudioSendTraceRelay : public TrackObserver,
                            public nbr::NBRTrackEventObserver {
 public:
  // `find_trace` gives the stream's send frame trace on the worker queue
  // (null: none).
  AudioSendTraceRelay(const EngineContextRef& engine,
                      std::function<SendFrameTrace*()> find_trace);
  ~AudioSendTraceRelay() override;
  AudioSendTraceRelay(const AudioSendTraceRelay&) = delete;
  AudioSendTraceRelay& operator=(const AudioSendTraceRelay&) = delete;

  // The id of the stream's current audio frame cycle (0: the cycle ended).
  // Handed to the send track when there is one, which the trace then
  // learns as acknowledged. Worker queue.
  void SetEventSessionId(uint16_t id);
  uint16_t event_session_id() const;
  // Told on the worker queue of every event that says the stream's audio
  // went out (first packet sent, a frame cycle sent), while the relay
  // lives; set once, before the relay is handed to the mux. Empty: none.
  void SetAudioSentListener(std::function<void()> listener) {
    audio_sent_listener_ = std::move(listener);
  }

  // TrackObserver (media engine thread): the track's event relay comes
  // with its parameters, the track when it is ready.
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override;
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override;
  void OnTrackRemove(const std::string& stream_id) override;

  // nbr::NBRTrackEventObserver (the track's event thread): kind 0
  // encoding started, 1 first frame encoded, 2 first packet sent, 8 the
  // frames of a cycle went out; the short value is the cycle's id.
  void OnEvent(int32_t number, std::unique_ptr<nbr::NBRTrackEvent> e) override;

  // Worker queue: what one event does to the trace.
  void HandleEvent(int32_t kind, uint16_t id);

 private:
  void Detach();

  SharedObserver self_;
  EngineContextRef engine_;
  std::function<SendFrameTrace*()> find_trace_;
  std::function<void()> audio_sent_listener_;
  mutable std::mutex mutex_;
  std::shared_ptr<nbr::NBRSendTrackEventRelay> relay_;
  nbr::NBRAudioSendTrackInterface* track_ = nullptr;
  uint16_t id_ = 0;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_AUDIO_SEND_TRACE_RELAY_H_
