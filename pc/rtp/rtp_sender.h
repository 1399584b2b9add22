// The RTP senders: AudioRtpSender and VideoRtpSender bind one local track to
// one send track of the media engine, known only by its 32-bit track id
// (0 = none; `SetSsrc` sets it). Every call into the send track runs on the
// worker thread inside a blocking Invoke and looks the track up by id at
// that moment; a missing track is logged and the operation yields its
// default result. Everything else runs on the signaling thread (callers go
// through the sender proxy); the senders take no lock of their own.
//
// The send track's first-packet value arrives on the media engine's event
// thread; the sender posts it to the signaling thread, where it reaches the
// local track unless the sender has been stopped or destroyed meanwhile.
#ifndef PC_RTP_RTP_SENDER_H_
#define PC_RTP_RTP_SENDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/frame_encryptor.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "pc/dtls_srtp/dtls_transport_handle.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "pc/rtp/rtp_sender_interface.h"
#include "pc/rtp/sender_encryptor_adaptor.h"

namespace nbr {
class NBRMediaEngine;
class NBRSendTrackEventRelay;
}  // namespace nbr

namespace vexo {

// The sender operations the transmission manager, the transceivers and the
// peer connection use besides the public ones.
class RtpSenderInternal : public RtpSenderInterface {
 public:
  // Sets the media engine track id (the name is kept from the SSRC it
  // replaced); 0 unbinds.
  virtual void SetSsrc(uint32_t track_id) = 0;
  virtual uint32_t track_id() const = 0;
  virtual void set_stream_ids(const std::vector<std::string>& stream_ids) = 0;
  virtual void set_init_send_encodings(
      const std::vector<RtpEncodingParameters>& encodings) = 0;
  virtual void set_init_second_encodings(
      const std::vector<RtpEncodingParameters>& encodings) = 0;
  virtual void set_transport(
      rtc::scoped_refptr<DtlsTransportHandle> transport) = 0;
  // One way: detaches from the track's notifications and unbinds.
  virtual void Stop() = 0;
  virtual bool stopped() const = 0;
  // Distinguishes successive attachments of tracks (0 without a track).
  virtual int attachment_number() const = 0;
  // Fills the parameter record the peer connection hands the media engine
  // when it adds the send track. False for the other kind's record.
  virtual bool FillSendTrackParams(nbr::AudioSendTrackParams* params) = 0;
  virtual bool FillSendTrackParams(nbr::VideoSendTrackParams* params) = 0;
  // The adaptor made by the last SetFrameEncryptor that found a track id.
  virtual std::shared_ptr<StreamCryptoHandler> encryptor_adaptor() const = 0;

 protected:
  ~RtpSenderInternal() override = default;
};

// True when `parameters` set something the senders do not implement: a mid,
// and per encoding a codec payload type, FEC, RTX, DTX, packet time, rid,
// scale-down factors or dependency rids; after the first encoding, also a
// bitrate or network priority other than exactly 1.0.
bool HasUnimplementedRtpParameter(const RtpParameters& parameters);
// The checks of a write against the parameters in force (encoding count,
// RTCP, header extensions, SSRCs, priorities, bitrates, temporal layers).
// Failures are logged as "<message> (<TYPE>)".
RTCError CheckRtpParametersChange(const RtpParameters& initial,
                                  const RtpParameters& parameters);

// The parts both senders share: ids, stream ids, initial parameters, the
// transaction protocol, the transport and encryptor, the first-packet relay.
class RtpSenderBase : public RtpSenderInternal, public ObserverInterface {
 public:
  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    return track_;
  }
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    return dtls_transport_;
  }
  void set_transport(
      rtc::scoped_refptr<DtlsTransportHandle> transport) override {
    dtls_transport_ = std::move(transport);
  }
  std::string id() const override { return id_; }
  std::vector<std::string> stream_ids() const override { return stream_ids_; }
  void set_stream_ids(const std::vector<std::string>& stream_ids) override {
    stream_ids_ = stream_ids;
  }
  std::vector<RtpEncodingParameters> init_send_encodings() const override {
    return init_parameters_.encodings;
  }
  void set_init_send_encodings(
      const std::vector<RtpEncodingParameters>& encodings) override {
    init_parameters_.encodings = encodings;
  }
  void set_init_second_encodings(
      const std::vector<RtpEncodingParameters>& encodings) override {
    init_parameters_.substream_encodings = encodings;
  }
  rtc::scoped_refptr<rtc::FrameEncryptor> GetFrameEncryptor() const override {
    return frame_encryptor_;
  }
  void SetFrameEncryptor(
      rtc::scoped_refptr<rtc::FrameEncryptor> frame_encryptor) override;
  std::shared_ptr<StreamCryptoHandler> encryptor_adaptor() const override {
    return encryptor_adaptor_;
  }
  uint32_t track_id() const override { return track_id_; }
  int attachment_number() const override { return attachment_number_; }
  bool stopped() const override { return stopped_; }
  void SetObserver(nbr::NBRSendTrackValueObserver* observer) override;
  void SetEventObserver(nbr::NBRTrackEventObserver* observer) override;
  bool UpdateVideoSendState(int32_t, int32_t, bool) override { return false; }
  RtpParameters GetParameters() override;
  RTCError SetParameters(const RtpParameters& parameters) override;

  // The relay the send track reports its events to.
  const std::shared_ptr<nbr::NBRSendTrackEventRelay>& event_relay() const {
    return event_relay_;
  }
  // The last transaction id handed out by GetParameters, if any.
  const std::optional<std::string>& last_transaction_id() const {
    return last_transaction_id_;
  }

 protected:
  RtpSenderBase(rtc::Thread* worker_thread,
                const std::string& id,
                nbr::NBRMediaEngine* media_engine,
                int32_t relay_kind);
  ~RtpSenderBase() override;

  // Worker steps of the kind.
  virtual RtpParameters GetTrackParameters() = 0;
  // The result starts as INTERNAL_ERROR: a step that did not run (worker
  // quitting) does not report success.
  virtual RTCError SetTrackParameters(const RtpParameters& parameters) = 0;
  virtual std::shared_ptr<StreamCryptoHandler> MakeEncryptorAdaptor() = 0;
  virtual const char* SetParametersTraceName() const = 0;

  // Next value of the process-wide attachment sequence (signaling thread).
  static int NextAttachmentNumber();
  // Drops the first-packet callback and the observers from the relay.
  void DetachRelay();
  // Runs on the signaling thread with the send track's first-packet value.
  virtual void OnFirstPacketValue(int64_t value);

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const worker_thread_;
  const std::string id_;
  std::vector<std::string> stream_ids_;
  RtpParameters init_parameters_;
  uint32_t track_id_ = 0;
  rtc::scoped_refptr<MediaStreamTrackInterface> track_;
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport_;
  std::optional<std::string> last_transaction_id_;
  bool stopped_ = false;
  int attachment_number_ = 0;
  rtc::scoped_refptr<rtc::FrameEncryptor> frame_encryptor_;
  nbr::NBRMediaEngine* const media_engine_;
  std::shared_ptr<nbr::NBRSendTrackEventRelay> event_relay_;
  std::shared_ptr<StreamCryptoHandler> encryptor_adaptor_;

 private:
  // Alive while the sender is: posted first-packet work checks it on the
  // signaling thread, where the sender is also destroyed.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Forwards audio from the local track to one sink (not owned), under a
// mutex: OnData arrives on the track's audio thread.
class AudioSenderSinkAdapter : public AudioTrackSink {
 public:
  ~AudioSenderSinkAdapter() override;
  void OnData(const void* audio_data,
              int bits_per_sample,
              int sample_rate,
              size_t number_of_channels,
              size_t number_of_frames) override;
  void SetSink(AudioTrackSink* sink);

 private:
  std::mutex mutex_;
  AudioTrackSink* sink_ = nullptr;
};

class AudioRtpSender : public DtmfProviderInterface, public RtpSenderBase {
 public:
  static rtc::scoped_refptr<AudioRtpSender> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      nbr::NBRMediaEngine* media_engine);

  // Track changes: unmute or mute the send track as `enabled` changes.
  void OnChanged() override;

  // DtmfProviderInterface: DTMF cannot be sent through these senders.
  bool CanInsertDtmf() override;
  bool InsertDtmf(int code, int duration) override;
  rtc::Signal<>* GetOnDestroyedSignal() override { return &destroyed_signal_; }

  bool SetTrack(MediaStreamTrackInterface* track) override;
  bool SetVideoEncodedSource(
      std::shared_ptr<VideoEncodedSourceInterface>) override {
    return false;
  }
  void SetVideoSource(std::shared_ptr<void>) override {}
  void SetVideoEncoder(std::shared_ptr<void>) override {}
  void SetHWDeviceContext(std::shared_ptr<void>) override {}
  void SetAudioSource(
      const std::shared_ptr<VexoAudioInputStream>& source) override {
    audio_source_ = source;
  }
  uint32_t ssrc() const override;
  MediaType media_type() const override { return MEDIA_TYPE_AUDIO; }
  rtc::scoped_refptr<DtmfSenderInterface> GetDtmfSender() const override {
    return dtmf_sender_;
  }
  void set_publish_event_session_id(uint16_t) override {}
  bool UpdateVideoEncodingMode(int32_t) override { return false; }
  void SetSsrc(uint32_t track_id) override;
  void Stop() override;
  bool FillSendTrackParams(nbr::AudioSendTrackParams* params) override;
  bool FillSendTrackParams(nbr::VideoSendTrackParams*) override {
    return false;
  }

  // The DTMF sender GetDtmfSender hands out (its proxy), set by the code
  // that creates the sender's DTMF sender.
  void set_dtmf_sender(rtc::scoped_refptr<DtmfSenderInterface> dtmf_sender) {
    dtmf_sender_ = std::move(dtmf_sender);
  }
  AudioSenderSinkAdapter* sink_adapter() { return &sink_adapter_; }

 protected:
  AudioRtpSender(rtc::Thread* worker_thread,
                 const std::string& id,
                 nbr::NBRMediaEngine* media_engine);
  ~AudioRtpSender() override;

  RtpParameters GetTrackParameters() override;
  RTCError SetTrackParameters(const RtpParameters& parameters) override;
  std::shared_ptr<StreamCryptoHandler> MakeEncryptorAdaptor() override;
  const char* SetParametersTraceName() const override;

 private:
  AudioTrackInterface* audio_track() const {
    return static_cast<AudioTrackInterface*>(track_.get());
  }
  void SetAudioSend();
  void ClearAudioSend();

  rtc::Signal<> destroyed_signal_;
  rtc::scoped_refptr<DtmfSenderInterface> dtmf_sender_;
  bool cached_track_enabled_ = false;
  AudioSenderSinkAdapter sink_adapter_;
  std::shared_ptr<VexoAudioInputStream> audio_source_;
};

class VideoRtpSender : public RtpSenderBase {
 public:
  static rtc::scoped_refptr<VideoRtpSender> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      nbr::NBRMediaEngine* media_engine);

  // Track changes: the content hint is cached, the send track's mute state
  // follows `enabled`.
  void OnChanged() override;

  bool SetTrack(MediaStreamTrackInterface* track) override;
  bool SetVideoEncodedSource(
      std::shared_ptr<VideoEncodedSourceInterface> source) override;
  void SetVideoSource(std::shared_ptr<void> source) override {
    video_source_ = std::move(source);
  }
  void SetVideoEncoder(std::shared_ptr<void> encoder) override {
    video_encoder_ = std::move(encoder);
  }
  void SetHWDeviceContext(std::shared_ptr<void> context) override {
    hw_device_context_ = std::move(context);
  }
  void SetAudioSource(const std::shared_ptr<VexoAudioInputStream>&) override {}
  uint32_t ssrc() const override;
  MediaType media_type() const override { return MEDIA_TYPE_VIDEO; }
  rtc::scoped_refptr<DtmfSenderInterface> GetDtmfSender() const override;
  void set_publish_event_session_id(uint16_t session_id) override;
  bool UpdateVideoEncodingMode(int32_t mode) override;
  void SetSsrc(uint32_t track_id) override;
  void Stop() override;
  bool FillSendTrackParams(nbr::AudioSendTrackParams*) override {
    return false;
  }
  bool FillSendTrackParams(nbr::VideoSendTrackParams* params) override;

 protected:
  VideoRtpSender(rtc::Thread* worker_thread,
                 const std::string& id,
                 nbr::NBRMediaEngine* media_engine);
  ~VideoRtpSender() override;

  RtpParameters GetTrackParameters() override;
  RTCError SetTrackParameters(const RtpParameters& parameters) override;
  std::shared_ptr<StreamCryptoHandler> MakeEncryptorAdaptor() override;
  const char* SetParametersTraceName() const override;
  void OnFirstPacketValue(int64_t value) override;

 private:
  VideoTrackInterface* video_track() const {
    return static_cast<VideoTrackInterface*>(track_.get());
  }
  void SetVideoSend();
  void ClearVideoSend();
  void PostPublishSessionId();

  VideoTrackSourceInterface* track_source_ = nullptr;
  ContentHint cached_content_hint_ = ContentHint::kNone;
  std::shared_ptr<void> video_source_;
  std::shared_ptr<void> video_encoder_;
  std::shared_ptr<void> hw_device_context_;
  uint16_t publish_event_session_id_ = 0;
  std::shared_ptr<VideoEncodedSourceInterface> encoded_source_;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_SENDER_H_
