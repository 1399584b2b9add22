// Pushes the local audio and video of the engine to the server as one stream
// named by a stream key, outside any room ("startPushStream" and
// "stopPushStream"). Made and driven by the stream manager on the worker
// queue; the acknowledgement (0x1000d) and pushed-event (0x1000f) handlers
// run on the signaling thread and only post guarded tasks. Reports to
// telemetry only; the application hears nothing from this object.
#ifndef ROOM_STREAM_MANAGER_RTC_PUBLISHER_H_
#define ROOM_STREAM_MANAGER_RTC_PUBLISHER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_stream_media.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class SignalingAck;
class SignalingRequest;
class StreamPushedByOtherEvent;

// What a publisher tells the stream manager.
class RtcStreamEventSink {
 public:
  virtual ~RtcStreamEventSink() = default;
  // Another client pushed the same stream.
  virtual void OnStreamPushedByOther() = 0;
};

class RtcPublisher : public RtcBaseStream, public StreamMediaObserver {
 public:
  RtcPublisher(const EngineContextRef& engine,
               std::shared_ptr<MediaStreamDescription> description,
               std::weak_ptr<PCSessionMux> session_mux);
  ~RtcPublisher() override;

  void Start() override;
  void Stop() override;
  void SendStartRequest(const std::string& sdp) override;
  void SendStopRequest() override;
  // A pushed stream has no update request.
  void SendUpdateRequest() override {}

  void OnMediaStateReport(int32_t state) override;
  void OnFirstFrame(int32_t media_kind) override;

  void SetMediaStream(std::shared_ptr<LocalMediaStream> media_stream);
  void SetEventSink(RtcStreamEventSink* sink) { event_sink_ = sink; }
  // Keeps the pair and starts, unless a pair is kept already.
  void SetPublishInfo(const std::string& stream_key, const std::string& token);
  // Drops the pair and stops.
  void ClearPublishInfo();
  // Adds this stream's entry under the stream key unless the map has one.
  void FillStats(StreamStatsMap* stats);

  bool has_publish_info() const { return publish_info_ != nullptr; }
  uint16_t cycle() const { return cycle_; }

 private:
  struct PublishInfo {
    std::string stream_key;
    std::string token;
  };

  void OnSignalingAck(const BusMessage& message);
  void OnSignalingPush(const BusMessage& message);
  void OnStartPushStreamAck(const SignalingAck& ack,
                            const SignalingRequest& request);
  void OnStopPushStreamAck(const SignalingAck& ack,
                           const SignalingRequest& request);
  void OnStreamPushedByOtherEvent(const StreamPushedByOtherEvent& event);
  void BeginFirstFrameCycle();
  void EndFirstFrameCycle();
  // One first-frame event: `event_type`, `media_type`, the 7th time and the
  // optional 8th flag and 15th pc session id.
  void ReportFirstFrame(int32_t event_type,
                        int32_t media_type,
                        int64_t time_ms,
                        const bool* flag8,
                        bool with_pc_session);

  std::shared_ptr<LocalMediaStream> media_stream_;
  std::shared_ptr<LocalMediaStreamPart> audio_;
  std::shared_ptr<LocalMediaStreamPart> video_;
  std::unique_ptr<PublishInfo> publish_info_;
  RtcStreamEventSink* event_sink_ = nullptr;
  uint16_t cycle_ = 0;
  bool audio_pending_ = false;
  bool video_pending_ = false;
  int64_t cycle_start_ms_ = 0;
};

}  // namespace vexo

#endif  // ROOM_STREAM_MANAGER_RTC_PUBLISHER_H_
