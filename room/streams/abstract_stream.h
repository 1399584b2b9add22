// The common base of the room's stream publisher (direction "up") and stream
// subscriber ("down"): the stream's identity, its link to the session mux,
// the negotiation state (0 idle, 1 creating the offer, 2 local SDP ready,
// 3 request sent, 4 acknowledged, 5 applying the answer, 6 answer applied),
// the retry of the publish or subscribe request with growing delays, the
// reaction to the server's stream-failed event and one telemetry event per
// step. The room owns every stream and calls it on the worker queue; retry
// tasks reach the stream only through its SharedObserver.
#ifndef ROOM_STREAMS_ABSTRACT_STREAM_H_
#define ROOM_STREAMS_ABSTRACT_STREAM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/session_mux/pc_session_mux_observers.h"
#include "room/shared_observer.h"

namespace vexo {

class FailReportManager;
class PCSessionMux;
class RTCRoomEventSender;

// The identity of a published or subscribed stream, made by the room and
// shared with the stream.
struct StreamIdentity {
  std::string media_stream_id;
  std::string stream_id;
  std::string event_session_id;
  std::string audio_session_id;
  std::string user_id;
  std::string room_id;
  std::string local_user_id;
  std::string room_session_id;
  int32_t stream_index = 0;
};

// The room API's name of the stream identity.
using StreamSessionInfo = StreamIdentity;

// The answer of a publish or subscribe acknowledgement.
struct RemoteAnswer {
  std::string type;
  std::string sdp;
  std::string text;
  int32_t value = 0;
};

// The server's stream-failed event.
struct StreamFailEvent {
  std::string event_session_id;
  int32_t code = 0;
  std::string reason;
};

class AbstractStream {
 public:
  AbstractStream(const EngineContextRef& engine,
                 std::shared_ptr<StreamIdentity> info,
                 const std::string& direction,
                 int32_t kind,
                 std::weak_ptr<PCSessionMux> mux,
                 std::weak_ptr<RTCRoomEventSender> sender,
                 const std::string& text);
  virtual ~AbstractStream();
  AbstractStream(const AbstractStream&) = delete;
  AbstractStream& operator=(const AbstractStream&) = delete;

  // Session mux callbacks.
  virtual void OnLocalSdp(const std::string& media_stream_id,
                          const std::string& sdp,
                          int32_t unused1,
                          int32_t unused2,
                          int32_t unused3,
                          const std::string& event_session_id,
                          const std::string& mux_session);
  virtual void OnCreateSessionDescription(const std::string& unused,
                                          int code,
                                          const std::string& message);
  virtual void OnSetSessionDescription(bool is_local,
                                       const std::string& unused,
                                       int code,
                                       const std::string& message);

  virtual int StopIfActive();
  const std::string& GetStreamId() const { return info_->stream_id; }
  const std::string& GetEventSessionId() const {
    return info_->event_session_id;
  }
  virtual void SetFailReportManager(std::weak_ptr<FailReportManager> manager);
  virtual void SetJoined(bool joined) { joined_ = joined; }
  void SetTexts(const std::string& a,
                const std::string& b,
                const std::string& c);
  void SetIpFamily(int32_t family) { ip_family_ = family; }

  virtual void AttachToMux() = 0;
  virtual void SendSignalingRequest() = 0;
  virtual void EnsureEventSessionId(const std::string& ignored);
  virtual void DetachFromMux();
  virtual void OnSignalingAckCode(int32_t code);
  virtual bool IsActive();
  // A 5xx answer to the publish or subscribe request: back to state 2 and,
  // while the delays used so far stay within 60000 ms, the request goes out
  // again after a delay that doubles from 200 ms up to 5000 ms; every third
  // retry hands the code to OnSignalingAckCode again. Nothing without a
  // local SDP.
  virtual void OnSignalingRequestFailed(int32_t code);
  virtual void ScheduleRetry(uint32_t interval_ms);
  virtual void ResetRetry();
  virtual void OnNegotiationFailed() = 0;
  // After a failed offer or a failed local description: the publisher goes
  // back to state 0 so that Start works again; others keep their state.
  virtual void OnLocalDescriptionFailed() {}
  virtual void RestartNegotiation() = 0;
  // Signaling telemetry of a request as it is sent ("call-publish" ...) or
  // of a server event ("on-streamFailed"): the code and the body as given,
  // `elapsed_ms` as the event's time. Secrets in the body are masked.
  virtual void ReportSignalingRequest(int32_t code,
                                      const std::string& operation,
                                      const std::string& body,
                                      int64_t elapsed_ms);
  // Signaling telemetry of an acknowledgement: code 0 becomes 9999, 200
  // becomes 0 (9993 for a "publish" answer that brought no stream id), other
  // codes stay; a non-empty body is recorded masked with ", code: " and the
  // code; the time is the milliseconds since `sent_ns`.
  virtual void ReportSignalingResponse(int32_t code,
                                       const std::string& stream_id,
                                       const std::string& body,
                                       const std::string& operation,
                                       int64_t sent_ns);
  virtual void ApplyRemoteSDP(const RemoteAnswer& answer,
                              int32_t value_a,
                              uint8_t value_b);
  virtual void OnSignalingStreamFailEvent(const StreamFailEvent& event);
  void OnIceFailed();
  void StartCreateSessionDescription();

  const std::string& user_id() const { return info_->user_id; }
  const std::string& direction() const { return direction_; }
  int32_t kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int32_t state() const { return state_; }
  const std::string& local_sdp() const { return local_sdp_; }
  const std::string& mux_session() const { return mux_session_; }
  std::shared_ptr<StreamIdentity> info() const { return info_; }
  uint32_t retry_interval() const { return retry_interval_; }
  uint32_t retry_elapsed() const { return retry_elapsed_; }
  uint32_t retry_count() const { return retry_count_; }
  bool joined() const { return joined_; }
  bool is_screen() const { return info_->stream_index == 1; }

  // The signaling event number of an operation text ("call-publish" 4 ...).
  static int32_t SignalingEventNumber(const std::string& operation);

  // The negotiation observer that this stream hands to the session mux's
  // Publish, Subscribe and AttachStream: it turns the mux's reports into
  // the steps above (OnCreateSessionDescription, OnLocalSdp,
  // OnSetSessionDescription).
  StreamSdpObserver* sdp_observer() { return &sdp_observer_; }

 protected:
  // Sets the state and announces it.
  void SetState(int32_t state);
  virtual void NotifyInit() = 0;
  virtual void NotifySetRemoteAnswerSdpFailed() = 0;
  virtual void NotifySuccess() = 0;
  virtual void NotifyIceFailed() = 0;
  virtual void NotifyStreamFailed() = 0;
  virtual void NotifyStreamStateChange(int32_t state) = 0;
  // The mux when it is alive, else null.
  std::shared_ptr<PCSessionMux> LockMux();
  // Takes this stream out of the mux's streams and pending operations (a
  // publication through Unpublish, a subscription through Unsubscribe), so
  // that the mux keeps no pointer to it; nothing when the mux carries
  // nothing of it.
  void ReleaseFromMux(PCSessionMux* mux);
  std::string RoomKey() const;
  const char* LogTag() const;

  SharedObserver observer_;
  EngineContextRef engine_;
  const std::string direction_;
  const int32_t kind_;
  std::weak_ptr<PCSessionMux> mux_;
  bool has_mux_ = false;
  std::shared_ptr<StreamIdentity> info_;
  std::weak_ptr<RTCRoomEventSender> sender_;
  int32_t state_ = 0;
  const std::string text_;
  std::string local_sdp_;
  int64_t offer_start_ns_ = 0;
  int64_t offer_done_ns_ = 0;
  int64_t answer_ns_ = 0;
  int64_t request_ns_ = 0;
  int32_t ip_family_ = 0;
  uint32_t retry_interval_ = 0;
  uint32_t retry_elapsed_ = 0;
  uint32_t retry_count_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  bool joined_ = false;
  bool answer_applied_ = false;
  std::string mux_session_;
  std::string text_a_;
  std::string text_b_;
  std::string text_c_;

 private:
  class SdpObserver : public StreamSdpObserver {
   public:
    explicit SdpObserver(AbstractStream* stream) : stream_(stream) {}
    void OnLocalSdp(const std::string& stream_id,
                    const std::string& sdp,
                    int32_t code,
                    const std::string& message,
                    const std::string& pc_session_id,
                    const std::string& event_session_id,
                    const std::string& conn_id) override;
    void OnCreateSessionDescription(const std::string& stream_id,
                                    int32_t code,
                                    const std::string& message,
                                    const std::string& pc_session_id,
                                    const std::string& event_session_id,
                                    const std::string& conn_id) override;
    void OnSetSessionDescription(bool is_local,
                                 const std::string& stream_id,
                                 int32_t code,
                                 const std::string& message,
                                 const std::string& pc_session_id,
                                 const std::string& event_session_id,
                                 const std::string& conn_id) override;

   private:
    AbstractStream* stream_;
  };
  SdpObserver sdp_observer_{this};
};

}  // namespace vexo

#endif  // ROOM_STREAMS_ABSTRACT_STREAM_H_
