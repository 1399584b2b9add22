// The engine's session mux (slot 30), in its least form: streams register
// with it to be negotiated on a shared peer connection; it records
// what the streams hand it (remote answers, listener events, screen stream
// ids, the volume indication interval) and lets its owner drive the three SDP
// callbacks of a registered stream. No peer connection stands behind it yet.
// Used on the engine's worker queue; the stream list has its own lock.
#ifndef ROOM_PC_SESSION_MUX_H_
#define ROOM_PC_SESSION_MUX_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class AbstractStream;
class MediaStreamTrackInterface;
class RtcBaseStream;
class StreamReceiveSink;
struct MediaStreamDescription;
struct StreamIdentity;
using StreamSessionInfo = StreamIdentity;

class PCSessionMux : public std::enable_shared_from_this<PCSessionMux> {
 public:
  PCSessionMux();
  virtual ~PCSessionMux();

  // Started and stopped by the component manager.
  void Start() { running_ = true; }
  void Stop() { running_ = false; }
  bool running() const { return running_.load(); }

  // A stream asks to be negotiated; the offer is made by the peer
  // connection, which reports through the Fire operations below.
  void AttachStream(AbstractStream* stream);
  void DetachStream(AbstractStream* stream);
  bool HasStream(const AbstractStream* stream);
  std::vector<AbstractStream*> streams();

  // Calls the stream's callback; false when the stream is not registered.
  bool FireCreateSessionDescription(AbstractStream* stream,
                                    int code,
                                    const std::string& message);
  bool FireLocalSdp(AbstractStream* stream,
                    const std::string& media_stream_id,
                    const std::string& sdp,
                    const std::string& event_session_id,
                    const std::string& mux_session);
  bool FireSetSessionDescription(AbstractStream* stream,
                                 bool is_local,
                                 int code,
                                 const std::string& message);

  struct RemoteSdpCall {
    std::string sdp;
    std::string media_stream_id;
    int32_t answer_int = 0;
    std::string answer_text;
    bool incremental = false;
    uint8_t value_b = 0;
    int32_t value_a = 0;
  };
  void SetRemoteSdp(const std::string& sdp,
                    const StreamIdentity& info,
                    int32_t answer_int,
                    const std::string& answer_text,
                    bool incremental,
                    uint8_t value_b,
                    int32_t value_a);
  std::vector<RemoteSdpCall> remote_sdp_calls();

  // Streams outside rooms (the stream manager's publishers and
  // subscribers), keyed by their description. The stream is the observer of
  // its negotiation: the mux reports the offer through its
  // OnCreateOfferResult, OnSetDescriptionResult and OnLocalOfferReady from
  // tasks on the worker queue, with `session_key` as given here. Without a
  // peer connection Publish and Subscribe make no offer and return -1.
  virtual int32_t Publish(const std::string& stream_key,
                          RtcBaseStream* observer,
                          MediaStreamTrackInterface* audio_track,
                          MediaStreamTrackInterface* video_track,
                          const std::string& session_key,
                          int32_t value);
  virtual void Unpublish(const MediaStreamDescription& description);
  virtual int32_t Subscribe(const MediaStreamDescription& description,
                            RtcBaseStream* observer,
                            StreamReceiveSink* audio_sink,
                            StreamReceiveSink* video_sink,
                            const std::string& session_key);
  virtual void GetExistingRtpReceiver(const MediaStreamDescription& description,
                                      StreamReceiveSink* audio_sink,
                                      StreamReceiveSink* video_sink);
  virtual void Unsubscribe(const MediaStreamDescription& description);
  // Applies an answer (or, with `incremental`, an incremental answer) to the
  // session of the described stream.
  virtual void SetRemoteSdp(const std::string& sdp,
                            const MediaStreamDescription& description,
                            uint32_t sequence_id,
                            const std::string& peer_connection_id,
                            bool incremental,
                            int32_t value_a,
                            int32_t value_b);

  // Hands (event, value) to the listener (the room manager).
  void RaiseListenerEvent(int32_t event, int32_t value);
  std::vector<std::pair<int32_t, int32_t>> listener_events();

  void SetScreenPublishMediaStreamId(const std::string& id);
  void SetScreenSubscribeMediaStreamId(const std::string& id);
  void SetAudioVolumeIndicationInterval(int32_t interval_ms);
  int32_t audio_volume_indication_interval();
  // 0: no connection and no transport yet.
  int32_t HalfRoundTrip() const { return 0; }
  int32_t GetTransportDelay() const { return 0; }
  int32_t CurrentValue() const { return 0; }

 private:
  std::mutex mutex_;
  std::vector<AbstractStream*> streams_;
  std::vector<RemoteSdpCall> remote_sdp_calls_;
  std::vector<std::pair<int32_t, int32_t>> listener_events_;
  std::string screen_publish_id_;
  std::string screen_subscribe_id_;
  int32_t volume_interval_ = 0;
  std::atomic<bool> running_{false};
};

// The session mux of an engine's slot 30; empty when none is there.
std::shared_ptr<PCSessionMux> GetPCSessionMux(const EngineContextRef& engine);
// Puts `mux` in slot 30, or empties the slot for null.
void SetPCSessionMux(const EngineContextRef& engine,
                     std::shared_ptr<PCSessionMux> mux);

// The component manager's steps for slot 30. Start hands the mux to the peer
// connection factory wrapper as its track observer; Stop takes it back.
void CreateSessionMuxComponent(const EngineContextRef& engine);
void StartSessionMuxComponent(const EngineContextRef& engine);
void StopSessionMuxComponent(const EngineContextRef& engine);
void DestroySessionMuxComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_PC_SESSION_MUX_H_
