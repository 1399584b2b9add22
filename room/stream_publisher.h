// The room's publisher of one local stream (main or screen), in its thin
// form: it negotiates through the session mux, sends the "publish" request
// with its local SDP and applies the acknowledgement. The room owns it and
// calls it on the worker queue.
#ifndef ROOM_STREAM_PUBLISHER_H_
#define ROOM_STREAM_PUBLISHER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/abstract_stream.h"

namespace vexo {

class SignalingRequest;
class SignalingAck;
struct SignalingSdp;

// Posts one request object on the engine's bus (type 0x1000c).
void PostRoomRequest(const EngineContextRef& engine,
                     const std::shared_ptr<SignalingRequest>& request);
// The answer record of a publish or subscribe acknowledgement ("answer":
// {"type", "sdp", "text", "value"}).
RemoteAnswer ParseRemoteAnswer(const SignalingAck& ack);
// The answer record of a relayed SDP ("type", "sdp", "sequenceId").
RemoteAnswer ParseRemoteAnswer(const SignalingSdp& relay);

// What a publisher asks of its room when it has finished.
class RoomPublisherOwner {
 public:
  virtual ~RoomPublisherOwner() = default;
  virtual void OnMainPublisherFinished() = 0;
  virtual void OnScreenPublisherFinished() = 0;
};

class StreamPublisher : public AbstractStream {
 public:
  StreamPublisher(const EngineContextRef& engine,
                  std::shared_ptr<StreamIdentity> info,
                  std::weak_ptr<PCSessionMux> mux,
                  std::weak_ptr<RTCRoomEventSender> sender,
                  RoomPublisherOwner* owner);
  ~StreamPublisher() override;

  void Start();
  // Ends the publication: leaves the mux and, once published, sends
  // "unpublish". `reason` 1 for API calls and leave, 0 for the owner's tasks.
  void Stop(int32_t reason);
  void SetStreamFlags(bool audio, bool video);
  bool audio_enabled() const { return audio_; }
  bool video_enabled() const { return video_; }
  void SetChannelName(const std::string& name) { channel_name_ = name; }
  void SetAVSyncAudioUser(const std::string& user) { av_sync_user_ = user; }
  const std::string& av_sync_audio_user() const { return av_sync_user_; }
  const std::vector<int32_t>& states() const { return states_; }
  int32_t stop_reason() const { return stop_reason_; }

  void OnSignalingPublishAck(const SignalingAck& ack,
                             const SignalingRequest& request);
  void OnSignalingUnPublishAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUpdateStreamAttrAck(const SignalingAck& ack,
                                      const SignalingRequest& request);

  void AttachToMux() override;
  void SendSignalingRequest() override;
  // Stays empty: the 5xx retry and ICE-failure paths rely on that.
  void OnNegotiationFailed() override {}
  // A failed offer or local description would otherwise leave the publisher
  // in state 1 for ever (Start only starts from 0): back to 0 with a report.
  void OnLocalDescriptionFailed() override {
    if (state_ >= 1 && state_ <= 2)
      SetState(0);
  }
  void RestartNegotiation() override;

 protected:
  void NotifyInit() override {}
  void NotifySetRemoteAnswerSdpFailed() override {}
  void NotifySuccess() override {}
  void NotifyIceFailed() override {}
  void NotifyStreamFailed() override {}
  void NotifyStreamStateChange(int32_t state) override;

 private:
  RoomPublisherOwner* owner_;
  bool audio_ = true;
  bool video_ = true;
  std::string channel_name_;
  std::string av_sync_user_;
  std::vector<int32_t> states_;
  int32_t stop_reason_ = -1;
};

}  // namespace vexo

#endif  // ROOM_STREAM_PUBLISHER_H_
