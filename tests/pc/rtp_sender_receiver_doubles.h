// Sender and receiver doubles that record the thread of every call, for
// the proxy and stats collector tests.
#ifndef TESTS_PC_RTP_SENDER_RECEIVER_DOUBLES_H_
#define TESTS_PC_RTP_SENDER_RECEIVER_DOUBLES_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "pc/rtp/rtp_receiver.h"
#include "pc/rtp/rtp_sender.h"

namespace vexo {
namespace rtp_test_doubles {

// A sender that records the thread of every call.
class RecordingSender : public RtpSenderInternal {
 public:
  explicit RecordingSender(MediaType type) : type_(type) {}
  ~RecordingSender() override { destroyed_on = rtc::Thread::Current(); }

  bool SetTrack(MediaStreamTrackInterface*) override { return Note(true); }
  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    Note(0);
    return nullptr;
  }
  bool SetVideoEncodedSource(
      std::shared_ptr<VideoEncodedSourceInterface>) override {
    return Note(false);
  }
  void SetVideoSource(std::shared_ptr<void>) override { Note(0); }
  void SetVideoEncoder(std::shared_ptr<void> encoder) override {
    Note(0);
    kept_encoder = std::move(encoder);
  }
  void SetHWDeviceContext(std::shared_ptr<void>) override { Note(0); }
  void SetAudioSource(
      const std::shared_ptr<VexoAudioInputStream>& source) override {
    Note(0);
    audio_source = source;
  }
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    Note(0);
    return nullptr;
  }
  void SetObserver(nbr::NBRSendTrackValueObserver*) override { Note(0); }
  uint32_t ssrc() const override { return Note(77u); }
  MediaType media_type() const override { return Note(type_); }
  std::string id() const override { return Note(std::string("sender-1")); }
  std::vector<std::string> stream_ids() const override {
    return Note(std::vector<std::string>{"s"});
  }
  std::vector<RtpEncodingParameters> init_send_encodings() const override {
    return Note(std::vector<RtpEncodingParameters>{});
  }
  void SetEventObserver(nbr::NBRTrackEventObserver*) override { Note(0); }
  RtpParameters GetParameters() override { return Note(parameters); }
  RTCError SetParameters(const RtpParameters& p) override {
    Note(0);
    received_parameters = &p;
    parameters = p;
    return RTCError::OK();
  }
  rtc::scoped_refptr<DtmfSenderInterface> GetDtmfSender() const override {
    return Note(dtmf);
  }
  void SetFrameEncryptor(rtc::scoped_refptr<rtc::FrameEncryptor>) override {
    Note(0);
  }
  rtc::scoped_refptr<rtc::FrameEncryptor> GetFrameEncryptor() const override {
    Note(0);
    return nullptr;
  }
  void set_publish_event_session_id(uint16_t) override { Note(0); }
  bool UpdateVideoSendState(int32_t, int32_t, bool) override {
    return Note(true);
  }
  bool UpdateVideoEncodingMode(int32_t) override { return Note(true); }

  void SetSsrc(uint32_t) override {}
  uint32_t track_id() const override { return 0; }
  void set_stream_ids(const std::vector<std::string>&) override {}
  void set_init_send_encodings(
      const std::vector<RtpEncodingParameters>&) override {}
  void set_init_second_encodings(
      const std::vector<RtpEncodingParameters>&) override {}
  void set_transport(rtc::scoped_refptr<DtlsTransportHandle>) override {}
  void Stop() override {}
  bool stopped() const override { return false; }
  int attachment_number() const override { return number; }
  bool FillSendTrackParams(nbr::AudioSendTrackParams*) override {
    return false;
  }
  bool FillSendTrackParams(nbr::VideoSendTrackParams*) override {
    return false;
  }
  std::shared_ptr<StreamCryptoHandler> encryptor_adaptor() const override {
    return nullptr;
  }

  mutable std::vector<rtc::Thread*> call_threads;
  RtpParameters parameters;
  const RtpParameters* received_parameters = nullptr;
  std::shared_ptr<void> kept_encoder;
  std::shared_ptr<VexoAudioInputStream> audio_source;
  rtc::scoped_refptr<DtmfSenderInterface> dtmf;
  int number = 5;
  static rtc::Thread* destroyed_on;

 private:
  template <typename T>
  T Note(T value) const {
    call_threads.push_back(rtc::Thread::Current());
    return value;
  }
  MediaType type_;
};
inline rtc::Thread* RecordingSender::destroyed_on = nullptr;

// A receiver that records the thread of every call.
class RecordingReceiver : public RtpReceiverInternal {
 public:
  explicit RecordingReceiver(MediaType type) : type_(type) {}
  ~RecordingReceiver() override { destroyed_on = rtc::Thread::Current(); }

  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    Note(0);
    return nullptr;
  }
  bool SetVideoRender(std::shared_ptr<nbr::NBRVideoRender>) override {
    return Note(type_ == MEDIA_TYPE_VIDEO);
  }
  bool SetVideoEncodedSink(std::shared_ptr<nbr::NBREncodedFrameSink>) override {
    return Note(type_ == MEDIA_TYPE_VIDEO);
  }
  bool SetVideoDecodeController(
      std::shared_ptr<nbr::NBRVideoDecoderController>) override {
    return Note(type_ == MEDIA_TYPE_VIDEO);
  }
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    Note(0);
    return nullptr;
  }
  std::vector<std::string> stream_ids() const override {
    return Note(std::vector<std::string>{"s"});
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams()
      const override {
    return Note(std::vector<rtc::scoped_refptr<MediaStreamInterface>>{});
  }
  MediaType media_type() const override { return Note(type_); }
  std::string id() const override { return Note(std::string("receiver-1")); }
  RtpParameters GetParameters() const override { return Note(RtpParameters()); }
  bool SetParameters(const RtpParameters&) override { return Note(false); }
  void SetObserver(nbr::NBRReceiverObserver*) override { Note(0); }
  void SetJitterBufferMinimumDelay(std::optional<double>) override { Note(0); }
  std::vector<RtpSource> GetSources() const override {
    return Note(std::vector<RtpSource>{});
  }
  void SetFrameDecryptor(rtc::scoped_refptr<rtc::FrameDecryptor>) override {
    Note(0);
  }
  rtc::scoped_refptr<rtc::FrameDecryptor> GetFrameDecryptor() const override {
    Note(0);
    return nullptr;
  }
  void SetEventObserver(nbr::NBRTrackEventObserver*) override { Note(0); }
  void UpdateSubscribeParams(
      const nbr::NBRVideoSubscribeParams& params) override {
    Note(0);
    received_params = &params;
    params_text = params.text;
  }
  void set_subscribe_event_session_id(uint16_t) override { Note(0); }

  void Stop() override {}
  bool stopped() const override { return false; }
  void SetTrackId(uint32_t) override {}
  uint32_t track_id() const override { return 0; }
  void set_transport(rtc::scoped_refptr<DtlsTransportHandle>) override {}
  void set_stream_ids(std::vector<std::string>) override {}
  void SetStreams(
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>&) override {}
  int attachment_number() const override { return number; }
  std::shared_ptr<StreamCryptoHandler> decryptor_adaptor() const override {
    return nullptr;
  }

  mutable std::vector<rtc::Thread*> call_threads;
  const nbr::NBRVideoSubscribeParams* received_params = nullptr;
  std::string params_text;
  int number = 3;
  static rtc::Thread* destroyed_on;

 private:
  template <typename T>
  T Note(T value) const {
    call_threads.push_back(rtc::Thread::Current());
    return value;
  }
  MediaType type_;
};
inline rtc::Thread* RecordingReceiver::destroyed_on = nullptr;

}  // namespace rtp_test_doubles
}  // namespace vexo

#endif  // TESTS_PC_RTP_SENDER_RECEIVER_DOUBLES_H_
