// The room's subscriber of one remote stream, in its thin form: it
// negotiates through the session mux, sends the "subscribe" request with its
// local SDP and applies the acknowledgement. The room owns it and calls it on
// the worker queue.
#ifndef ROOM_STREAM_SUBSCRIBER_H_
#define ROOM_STREAM_SUBSCRIBER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/abstract_stream.h"
#include "room/signaling_message.h"

namespace vexo {

class SignalingRequest;

class StreamSubscriber : public AbstractStream {
 public:
  StreamSubscriber(const EngineContextRef& engine,
                   std::shared_ptr<StreamIdentity> info,
                   std::weak_ptr<PCSessionMux> mux,
                   std::weak_ptr<RTCRoomEventSender> sender,
                   const SignalingStreamRecord& stream);
  ~StreamSubscriber() override;

  void Start();
  void Stop(int32_t reason);
  void UpdateStreamRecord(const SignalingStreamRecord& stream) {
    stream_ = stream;
  }
  const SignalingStreamRecord& stream() const { return stream_; }
  void SetAudioPlaybackVolume(int32_t volume) { volume_ = volume; }
  int32_t audio_playback_volume() const { return volume_; }
  void SetWantedMedia(bool audio, bool video);
  const std::vector<int32_t>& states() const { return states_; }
  int32_t failures() const { return failures_; }

  void OnSignalingSubscribeAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUpdateSubAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUnSubscribeAck(const SignalingAck& ack,
                                 const SignalingRequest& request);

  void AttachToMux() override;
  void SendSignalingRequest() override;
  void OnNegotiationFailed() override { ++failures_; }
  void RestartNegotiation() override;

 protected:
  void NotifyInit() override {}
  void NotifySetRemoteAnswerSdpFailed() override {}
  void NotifySuccess() override {}
  void NotifyIceFailed() override {}
  void NotifyStreamFailed() override {}
  void NotifyStreamStateChange(int32_t state) override;

 private:
  SignalingStreamRecord stream_;
  bool want_audio_ = true;
  bool want_video_ = true;
  int32_t volume_ = 100;
  std::vector<int32_t> states_;
  int32_t failures_ = 0;
};

}  // namespace vexo

#endif  // ROOM_STREAM_SUBSCRIBER_H_
