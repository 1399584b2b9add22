// The common base of the two stream objects the stream manager keeps outside
// rooms: RtcPublisher (pushes the local media under a stream key) and
// RtcSubscriber (plays a public stream). It holds the stream's description
// and session id, follows the signaling connection (bus type 0x1000e),
// carries the negotiation state, turns a ready local offer into the start
// request and an answer into the remote description, retries start requests
// answered 500-599, and builds the "Authorization" value and the client
// "params" of the start requests.
//
// Threads: every operation runs on the engine's worker queue except the bus
// handlers, which run on the publishing thread and only post guarded tasks.
// The liveness guard is the only lock: a subclass destructor closes it first,
// so a running handler or task finishes before destruction goes on and later
// ones do nothing.
#ifndef ROOM_STREAM_MANAGER_RTC_BASE_STREAM_H_
#define ROOM_STREAM_MANAGER_RTC_BASE_STREAM_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"
#include "room/signaling/signaling_message.h"
#include "room/stream_manager/rtc_stream_media.h"

namespace vexo {

class PCSessionMux;
class SignalingRequest;

// The guard of the stream manager and the stream objects.
using LivenessGuard = SharedObserver;

// Bus types the stream objects use.
enum RtcStreamBusType : int32_t {
  kStreamCallbackType = 0x10002,
  kStreamRequestType = 0x1000c,
  kStreamAckType = 0x1000d,
  kStreamNoticeType = 0x1000e,
  kStreamPushType = 0x1000f,
  kStreamConnectRequestType = 0x1002a,
};

// "sig_name" values of the signaling manager's connection notices.
enum RtcStreamNotice : int32_t {
  kStreamNoticeConnected = 2,
  kStreamNoticeReconnected = 3,
  kStreamNoticeInterrupted = 4,
};

// Negotiation states.
enum RtcStreamState : int32_t {
  kStreamIdle = 0,
  kStreamStarting = 1,
  kStreamAnswered = 3,
};

// The masked text of a request or message body for telemetry and logs:
// authorization values, tokens, signatures and SDP secrets become "******".
std::string MaskedStreamJsonText(const Json::Value& body);

class RtcBaseStream {
 public:
  // Direction 0 publisher, 1 subscriber.
  RtcBaseStream(const EngineContextRef& engine,
                int32_t direction,
                std::shared_ptr<MediaStreamDescription> description,
                std::weak_ptr<PCSessionMux> session_mux);
  virtual ~RtcBaseStream();
  RtcBaseStream(const RtcBaseStream&) = delete;
  RtcBaseStream& operator=(const RtcBaseStream&) = delete;

  // Session mux callbacks (worker queue). The offer is taken only when
  // `session_key` is the current pc session id.
  virtual void OnLocalOfferReady(const std::string& stream_key,
                                 const std::string& sdp,
                                 int error,
                                 const std::string& message,
                                 const std::string& session_key);
  virtual void OnCreateOfferResult(const std::string& stream_key,
                                   int failed,
                                   const std::string& message);
  virtual void OnSetDescriptionResult(int local,
                                      const std::string& stream_key,
                                      int failed,
                                      const std::string& message);

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SendStartRequest(const std::string& sdp) = 0;
  virtual void SendStopRequest() = 0;
  virtual void SendUpdateRequest() = 0;
  // Start requests answered 500-599: repeated after 100 ms, then after
  // doubled delays of at most 5000 ms, until more than 60000 ms were spent.
  virtual void RetryStartRequest(const std::string& sdp);
  virtual void ScheduleStartRequest(int delay_ms, const std::string& sdp);
  virtual void ResetRetry();

  void SetConnection(const std::string& connection_id, uint32_t no_connection);

  // "Bearer <token>", or for an empty token "Basic " and the Base64 of the
  // application id, "::" and the stream key.
  std::string BuildAuthorization(const std::string& token,
                                 const std::string& stream_key) const;
  ClientDeviceInfo BuildClientParams() const;
  // Hands an "answer" or "incranswer" relay message to the session mux as
  // the remote description of this stream; other types are ignored. False
  // when nothing was applied: other type, empty SDP, no session mux, or an
  // answer the mux refuses (a stale sequence id), which also comes back as
  // a failed remote description (OnSetDescriptionResult).
  bool ApplyAnswer(const SignalingSdp& relay_message);

  // Post `task` to the worker queue, run only while the stream lives. The
  // delayed form goes through the room layer's delay seam.
  void PostGuardedTask(std::function<void()> task,
                       const SourceLocation& location);
  void PostGuardedDelayedTask(int64_t delay_ms,
                              std::function<void()> task,
                              const SourceLocation& location);

  // The stream's liveness guard, for callers that report to it later:
  // a read lock on it yields the stream only while it lives.
  SharedObserverRef LivenessRef() const { return guard_.Share(); }

  int32_t direction() const { return direction_; }
  int32_t state() const { return state_; }
  uint32_t no_connection() const { return no_connection_; }
  const std::string& connection_id() const { return connection_id_; }
  const std::string& session_id() const { return session_id_; }
  const std::shared_ptr<MediaStreamDescription>& description() const {
    return description_;
  }
  uint32_t retry_delay_ms() const { return retry_delay_ms_; }
  uint32_t retry_total_ms() const { return retry_total_ms_; }
  // Telemetry key: the stream key and the session id joined by "_".
  const std::string& telemetry_key() const { return telemetry_key_; }

 protected:
  // Registers `body` for bus `type` under this stream's own subscriber name;
  // it runs on the publishing thread only while the stream lives.
  void SubscribeOwn(int32_t type, std::function<void(const BusMessage&)> body);
  // Removes this stream's own registrations of `type` only.
  void UnsubscribeOwn(int32_t type);
  // Closes the liveness guard; the first step of every destructor.
  void CloseGuard() { guard_.Reset(); }

  // Posts `request` as "request_obj" on bus type 0x1000c.
  void PostRequest(std::shared_ptr<SignalingRequest> request);
  // One RtcSignalingMessage event; the direction is the stream's.
  void ReportSignaling(int32_t code,
                       const std::string& message,
                       int32_t signaling_event,
                       const std::string& pc_session_id,
                       const std::string& stream_id);
  // Reports a request's masked body as a sent signaling message and posts
  // the request while the signaling connection is up.
  template <typename Request>
  void ReportAndPostRequest(std::shared_ptr<Request> request,
                            int32_t signaling_event) {
    ReportSignaling(0, MaskedStreamJsonText(request->ToJson()), signaling_event,
                    request->eventSessionId, request->streamId);
    if (no_connection_ == 0)
      PostRequest(std::move(request));
  }
  std::string app_id() const;
  std::shared_ptr<PCSessionMux> session_mux() const {
    return session_mux_.lock();
  }
  // Replaces the pc session id with a new random one.
  void NewPcSession();

  EngineContextRef engine_;
  int32_t state_ = kStreamIdle;
  uint32_t no_connection_ = 1;
  int64_t start_time_ns_ = 0;
  int64_t offer_time_ns_ = 0;
  int64_t local_offer_time_ns_ = 0;
  int64_t answer_time_ns_ = 0;

 private:
  void OnSignalingNotice(const BusMessage& message);

  LivenessGuard guard_;
  int32_t direction_;
  std::string session_id_;
  std::shared_ptr<MediaStreamDescription> description_;
  std::weak_ptr<PCSessionMux> session_mux_;
  uint32_t retry_delay_ms_ = 100;
  uint32_t retry_total_ms_ = 0;
  std::string connection_id_;
  std::string subscriber_name_;
  std::string telemetry_key_;
};

// Reads a typed value of a bus parameter; null when absent.
template <typename T>
std::shared_ptr<T> StreamBusParam(const BusMessage& message,
                                  const std::string& name) {
  return std::static_pointer_cast<T>(BusMessage::GetParam(message, name));
}

}  // namespace vexo

#endif  // ROOM_STREAM_MANAGER_RTC_BASE_STREAM_H_
