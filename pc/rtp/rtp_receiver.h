// The RTP receivers: AudioRtpReceiver and VideoRtpReceiver make and hold the
// remote track the application sees and bind it, by a 32-bit track id
// (0 = unbound; `SetTrackId` sets it), to one receive track of the media
// engine. Every call into the receive track runs on the worker thread inside
// a blocking Invoke and looks the track up by id at that moment; a missing
// track is logged and the operation yields its failure value. Everything
// else runs on the signaling thread (callers go through the receiver proxy);
// the receivers take no lock of their own.
//
// The first-packet value arrives on the media engine's event thread; the
// receiver posts it to the signaling thread, where it reaches the track
// unless the receiver has been stopped or destroyed meanwhile. The video
// receiver also removes its callback from the track's relay when it unbinds
// or stops.
#ifndef PC_RTP_RTP_RECEIVER_H_
#define PC_RTP_RTP_RECEIVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/frame_decryptor.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "media_engine/video/video_broadcaster.h"
#include "pc/dtls_srtp/dtls_transport_handle.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/media_stream.h"
#include "pc/media_stream/remote_audio_source.h"
#include "pc/media_stream/video_track.h"
#include "pc/rtp/receiver_decryptor_adaptor.h"
#include "pc/rtp/rtp_receiver_interface.h"

namespace nbr {
class NBRMediaEngine;
}

namespace vexo {

// The receiver operations the transmission manager and the transceivers use
// besides the public ones.
class RtpReceiverInternal : public RtpReceiverInterface {
 public:
  // One way: see the classes.
  virtual void Stop() = 0;
  virtual bool stopped() const = 0;
  // Binds to the media engine's receive track `track_id`; 0 unbinds.
  virtual void SetTrackId(uint32_t track_id) = 0;
  virtual uint32_t track_id() const = 0;
  virtual void set_transport(
      rtc::scoped_refptr<DtlsTransportHandle> transport) = 0;
  // One new media stream per id, then SetStreams.
  virtual void set_stream_ids(std::vector<std::string> stream_ids) = 0;
  // Removes the track from streams no longer listed and adds it to new
  // ones (streams are matched by id).
  virtual void SetStreams(
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) = 0;
  // From the process-wide sequence both receiver classes share (1 first).
  virtual int attachment_number() const = 0;
  // The adaptor made by the last SetFrameDecryptor on a bound receiver.
  virtual std::shared_ptr<StreamCryptoHandler> decryptor_adaptor() const = 0;

 protected:
  ~RtpReceiverInternal() override = default;
};

// The audio receiver's own relay and the tap that feeds its remote audio
// source: chained behind the receive track's relay, it hands the source one
// empty record (1024 samples per channel, 16 kHz, mono) on the track's
// first decoded frame (event kind 3), passes every event on, and ends the
// source when it is destroyed.
class AudioReceiverEventRelay : public nbr::NBRReceiveTrackEventRelay {
 public:
  explicit AudioReceiverEventRelay(
      rtc::scoped_refptr<RemoteAudioSource> source);
  ~AudioReceiverEventRelay() override;

  // Also as the track relay's event observer.
  void OnEvent(int32_t id, std::unique_ptr<nbr::NBRTrackEvent> event) override;

 private:
  rtc::scoped_refptr<RemoteAudioSource> source_;
};

// The common parts of both receivers.
class RtpReceiverBase : public RtpReceiverInternal {
 public:
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    return dtls_transport_;
  }
  void set_transport(
      rtc::scoped_refptr<DtlsTransportHandle> transport) override {
    dtls_transport_ = std::move(transport);
  }
  std::vector<std::string> stream_ids() const override;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams()
      const override {
    return streams_;
  }
  std::string id() const override { return id_; }
  RtpParameters GetParameters() const override;
  bool SetParameters(const RtpParameters& parameters) override;
  std::vector<RtpSource> GetSources() const override;
  void SetFrameDecryptor(
      rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor) override;
  rtc::scoped_refptr<rtc::FrameDecryptor> GetFrameDecryptor() const override {
    return frame_decryptor_;
  }
  std::shared_ptr<StreamCryptoHandler> decryptor_adaptor() const override {
    return decryptor_adaptor_;
  }
  void set_subscribe_event_session_id(uint16_t session_id) override;
  uint32_t track_id() const override { return track_id_; }
  bool stopped() const override { return stopped_; }
  int attachment_number() const override { return attachment_number_; }
  void set_stream_ids(std::vector<std::string> stream_ids) override;
  void SetStreams(const std::vector<rtc::scoped_refptr<MediaStreamInterface>>&
                      streams) override;
  void SetJitterBufferMinimumDelay(std::optional<double> delay_ms) override;

 protected:
  RtpReceiverBase(rtc::Thread* worker_thread,
                  const std::string& id,
                  nbr::NBRMediaEngine* media_engine);
  ~RtpReceiverBase() override;

  static int NextAttachmentNumber();
  static std::vector<rtc::scoped_refptr<MediaStreamInterface>> MakeStreams(
      const std::vector<std::string>& ids);

  // Kind-specific worker work.
  virtual RtpParameters GetTrackParameters() const = 0;
  virtual void PostSubscribeSessionId() = 0;
  virtual void SetTrackJitterDelay(uint16_t delay_ms) = 0;
  virtual bool AddTrackTo(MediaStreamInterface* stream) = 0;
  virtual bool RemoveTrackFrom(MediaStreamInterface* stream) = 0;
  virtual std::shared_ptr<StreamCryptoHandler> MakeDecryptorAdaptor() = 0;
  virtual const char* SetParametersTraceName() const = 0;

  // A first-packet callback for a relay: posts the value to the signaling
  // thread, where it reaches the track while the receiver lives and runs.
  std::function<void(int64_t)> MakeFirstPacketCallback();
  void OnFirstPacketValue(int64_t value);
  virtual MediaStreamTrackInterface* track_internal() const = 0;

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const worker_thread_;
  const std::string id_;
  uint32_t track_id_ = 0;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams_;
  bool stopped_ = false;
  const int attachment_number_;
  rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor_;
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport_;
  nbr::NBRMediaEngine* const media_engine_;
  uint16_t subscribe_event_session_id_ = 0;
  std::shared_ptr<StreamCryptoHandler> decryptor_adaptor_;

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class AudioRtpReceiver : public ObserverInterface,
                         public AudioObserver,
                         public RtpReceiverBase {
 public:
  static rtc::scoped_refptr<AudioRtpReceiver> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<std::string>& stream_ids,
      nbr::NBRMediaEngine* media_engine);
  static rtc::scoped_refptr<AudioRtpReceiver> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
      nbr::NBRMediaEngine* media_engine);

  // The track changed: a change of `enabled` sets the output volume again.
  void OnChanged() override;
  // From the remote audio source.
  void OnSetVolume(double volume) override;
  void SetOutputDirection(float x1, float y1, float x2, float y2) override {
    OnSetDirection(x1, y1, x2, y2);
  }
  void OnSetDirection(float a, float b, float c, float d);

  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    return track_;
  }
  rtc::scoped_refptr<AudioTrack> audio_track() const { return track_; }
  RemoteAudioSource* source() const { return source_.get(); }
  bool SetVideoRender(std::shared_ptr<nbr::NBRVideoRender>) override {
    return false;
  }
  bool SetVideoEncodedSink(std::shared_ptr<nbr::NBREncodedFrameSink>) override {
    return false;
  }
  bool SetVideoDecodeController(
      std::shared_ptr<nbr::NBRVideoDecoderController>) override {
    return false;
  }
  MediaType media_type() const override { return MEDIA_TYPE_AUDIO; }
  void SetObserver(nbr::NBRReceiverObserver* observer) override;
  void SetEventObserver(nbr::NBRTrackEventObserver* observer) override;
  void Stop() override;
  void SetTrackId(uint32_t track_id) override;
  // The receiver's own relay; null while unbound.
  AudioReceiverEventRelay* event_relay() const { return event_relay_.get(); }

 protected:
  AudioRtpReceiver(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
      nbr::NBRMediaEngine* media_engine);
  ~AudioRtpReceiver() override;

  RtpParameters GetTrackParameters() const override;
  void PostSubscribeSessionId() override;
  void SetTrackJitterDelay(uint16_t delay_ms) override;
  bool AddTrackTo(MediaStreamInterface* stream) override;
  bool RemoveTrackFrom(MediaStreamInterface* stream) override;
  std::shared_ptr<StreamCryptoHandler> MakeDecryptorAdaptor() override;
  const char* SetParametersTraceName() const override {
    return "AudioRtpReceiver::SetParameters";
  }
  MediaStreamTrackInterface* track_internal() const override {
    return track_.get();
  }

 private:
  void Reconfigure();
  bool SetOutputVolume(double volume);
  bool SetOutputDirection(const nbr::NBRAudioOutputDirection& direction);
  // Clears the bound track relay's event observer (worker step).
  void UnhookTrackRelay();

  rtc::scoped_refptr<RemoteAudioSource> source_;
  rtc::scoped_refptr<AudioTrack> track_;
  bool cached_track_enabled_ = true;
  double cached_volume_ = 1.0;
  std::unique_ptr<AudioReceiverEventRelay> event_relay_;
};

// The remote video track source of a video receiver: the media engine's
// receive track hands its frames (converted to media-base frames by the
// track's sink holder) to `frame_sink`, the broadcaster that the track's
// sinks are registered with.
class VideoRtpTrackSource : public VideoTrackSource {
 public:
  VideoRtpTrackSource();
  ~VideoRtpTrackSource() override;

  VideoSinkInterface* frame_sink() { return &broadcaster_; }
  VideoBroadcaster* broadcaster() { return &broadcaster_; }

 protected:
  VideoSourceBase* source() override { return &broadcaster_; }

 private:
  VideoBroadcaster broadcaster_;
};

class VideoRtpReceiver : public RtpReceiverBase {
 public:
  static rtc::scoped_refptr<VideoRtpReceiver> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<std::string>& stream_ids,
      nbr::NBRMediaEngine* media_engine);
  static rtc::scoped_refptr<VideoRtpReceiver> Create(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
      nbr::NBRMediaEngine* media_engine);

  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    return track_;
  }
  rtc::scoped_refptr<VideoTrack> video_track() const { return track_; }
  VideoRtpTrackSource* source() const { return source_.get(); }
  bool SetVideoRender(std::shared_ptr<nbr::NBRVideoRender> render) override;
  bool SetVideoEncodedSink(
      std::shared_ptr<nbr::NBREncodedFrameSink> sink) override;
  bool SetVideoDecodeController(
      std::shared_ptr<nbr::NBRVideoDecoderController> controller) override;
  MediaType media_type() const override { return MEDIA_TYPE_VIDEO; }
  void SetObserver(nbr::NBRReceiverObserver* observer) override;
  void SetEventObserver(nbr::NBRTrackEventObserver* observer) override;
  void UpdateSubscribeParams(
      const nbr::NBRVideoSubscribeParams& params) override;
  void Stop() override;
  void SetTrackId(uint32_t track_id) override;
  // The bound receive track's relay; null while unknown.
  nbr::NBRReceiveTrackEventRelay* track_relay() const { return track_relay_; }

 protected:
  VideoRtpReceiver(
      rtc::Thread* worker_thread,
      const std::string& id,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
      nbr::NBRMediaEngine* media_engine);
  ~VideoRtpReceiver() override;

  RtpParameters GetTrackParameters() const override;
  void PostSubscribeSessionId() override;
  void SetTrackJitterDelay(uint16_t delay_ms) override;
  bool AddTrackTo(MediaStreamInterface* stream) override;
  bool RemoveTrackFrom(MediaStreamInterface* stream) override;
  std::shared_ptr<StreamCryptoHandler> MakeDecryptorAdaptor() override;
  const char* SetParametersTraceName() const override {
    return "VideoRtpReceiver::SetParameters";
  }
  MediaStreamTrackInterface* track_internal() const override {
    return track_.get();
  }

 private:
  bool SetSink(VideoSinkInterface* sink);
  // Runs `use` with the media engine's receive track on the worker thread
  // and answers what it answers; false, with an error line, when the
  // engine has no such track.
  template <typename Use>
  bool WithVideoTrack(const rtc::Location& location, Use use) const;
  // Removes this receiver's first-packet callback from the track relay,
  // when the track is still there (worker step), and forgets the relay.
  void ReleaseTrackRelay();

  rtc::scoped_refptr<VideoRtpTrackSource> source_;
  rtc::scoped_refptr<VideoTrack> track_;
  nbr::NBRReceiveTrackEventRelay* track_relay_ = nullptr;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_RECEIVER_H_
