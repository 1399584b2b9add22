#include "pc/rtp/rtp_receiver.h"

#include <atomic>
#include <cmath>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/trace_event.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "pc/media_stream/media_stream_proxy.h"
#include "pc/media_stream/video_track_source_proxy.h"

#define RTP_RECEIVER_HERE(name) ::rtc::Location(name, "rtp_receiver", __LINE__)

namespace vexo {

namespace rtp_receiver_impl {

// Shared by both receiver classes and by every engine of the process (each
// engine makes its receivers on its own signaling thread).
std::atomic<int> g_attachment_counter{0};

bool HasStreamWithId(
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    const std::string& id) {
  for (const auto& stream : streams) {
    if (stream->id() == id)
      return true;
  }
  return false;
}

// The track's configuration flag (its config_flag). Read from the
// configuration record, which the track's thread proxy forwards, because the
// proxy's own config_flag does not reach the track and always answers true.
bool ConfigFlag(nbr::NBRTrack* track) {
  const nbr::NBRTrackConfig* config = track->get_config();
  return config ? config->params_flag : true;
}

}  // namespace rtp_receiver_impl

// ---------------------------------------------------------------------------
// AudioReceiverEventRelay

AudioReceiverEventRelay::AudioReceiverEventRelay(
    rtc::scoped_refptr<RemoteAudioSource> source)
    : nbr::NBRReceiveTrackEventRelay(1), source_(std::move(source)) {}

AudioReceiverEventRelay::~AudioReceiverEventRelay() {
  if (source_)
    source_->OnAudioChannelGone();
}

void AudioReceiverEventRelay::OnEvent(
    int32_t id,
    std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (event && event->kind == 3 && source_) {
    AudioSinkData data;
    data.samples = nullptr;
    data.samples_per_channel = 1024;
    data.sample_rate = 16000;
    data.channels = 1;
    source_->OnData(data);
  }
  nbr::NBRReceiveTrackEventRelay::OnEvent(id, std::move(event));
}

// ---------------------------------------------------------------------------
// RtpReceiverBase

RtpReceiverBase::RtpReceiverBase(rtc::Thread* worker_thread,
                                 const std::string& id,
                                 nbr::NBRMediaEngine* media_engine)
    : signaling_thread_(rtc::Thread::Current()),
      worker_thread_(worker_thread),
      id_(id),
      attachment_number_(NextAttachmentNumber()),
      media_engine_(media_engine) {}

RtpReceiverBase::~RtpReceiverBase() = default;

int RtpReceiverBase::NextAttachmentNumber() {
  return ++rtp_receiver_impl::g_attachment_counter;
}

std::vector<rtc::scoped_refptr<MediaStreamInterface>>
RtpReceiverBase::MakeStreams(const std::vector<std::string>& ids) {
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
  for (const std::string& id : ids) {
    streams.push_back(MediaStreamProxyWithInternal::Create(
        rtc::Thread::Current(), MediaStream::Create(id)));
  }
  return streams;
}

std::vector<std::string> RtpReceiverBase::stream_ids() const {
  std::vector<std::string> ids;
  for (const auto& stream : streams_)
    ids.push_back(stream->id());
  return ids;
}

RtpParameters RtpReceiverBase::GetParameters() const {
  if (track_id_ == 0 || stopped_)
    return RtpParameters();
  return GetTrackParameters();
}

bool RtpReceiverBase::SetParameters(const RtpParameters& parameters) {
  TRACE_EVENT0("webrtc", SetParametersTraceName());
  (void)parameters;
  return false;
}

std::vector<RtpSource> RtpReceiverBase::GetSources() const {
  std::vector<RtpSource> sources;
  if (track_id_ != 0 && !stopped_) {
    worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("GetSources"),
                                 [&sources] { sources.clear(); });
  }
  return sources;
}

void RtpReceiverBase::SetFrameDecryptor(
    rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor) {
  frame_decryptor_ = std::move(frame_decryptor);
  if (track_id_ == 0 || stopped_)
    return;
  decryptor_adaptor_ = MakeDecryptorAdaptor();
}

void RtpReceiverBase::set_subscribe_event_session_id(uint16_t session_id) {
  subscribe_event_session_id_ = session_id;
  if (track_id_ != 0)
    PostSubscribeSessionId();
}

void RtpReceiverBase::set_stream_ids(std::vector<std::string> stream_ids) {
  SetStreams(MakeStreams(stream_ids));
}

void RtpReceiverBase::SetStreams(
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) {
  for (const auto& existing : streams_) {
    if (!rtp_receiver_impl::HasStreamWithId(streams, existing->id()))
      RemoveTrackFrom(existing.get());
  }
  for (const auto& stream : streams) {
    if (!rtp_receiver_impl::HasStreamWithId(streams_, stream->id()))
      AddTrackTo(stream.get());
  }
  if (&streams != &streams_)
    streams_ = streams;
}

void RtpReceiverBase::SetJitterBufferMinimumDelay(
    std::optional<double> delay_ms) {
  if (stopped_)
    return;
  // Without a value the track keeps its delay.
  if (!delay_ms)
    return;
  // Truncated toward zero; the track takes the low 16 bits. Values a 32-bit
  // integer cannot hold (and NaN) are clamped first, so the conversion is
  // defined.
  double value = *delay_ms;
  int32_t whole = 0;
  if (std::isnan(value))
    whole = 0;
  else if (value >= 2147483647.0)
    whole = 2147483647;
  else if (value <= -2147483648.0)
    whole = -2147483647 - 1;
  else
    whole = static_cast<int32_t>(value);
  SetTrackJitterDelay(static_cast<uint16_t>(static_cast<uint32_t>(whole)));
}

std::function<void(int64_t)> RtpReceiverBase::MakeFirstPacketCallback() {
  std::weak_ptr<int> alive = alive_;
  rtc::Thread* signaling = signaling_thread_;
  return [this, alive, signaling](int64_t value) {
    if (!signaling)
      return;
    signaling->PostTask(RTP_RECEIVER_HERE("OnFirstPacket"),
                        [this, alive, value] {
                          if (alive.lock())
                            OnFirstPacketValue(value);
                        });
  };
}

void RtpReceiverBase::OnFirstPacketValue(int64_t value) {
  MediaStreamTrackInterface* track = track_internal();
  if (stopped_ || !track)
    return;
  track->OnFristPacketReceived(value);
}

// ---------------------------------------------------------------------------
// AudioRtpReceiver

rtc::scoped_refptr<AudioRtpReceiver> AudioRtpReceiver::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<std::string>& stream_ids,
    nbr::NBRMediaEngine* media_engine) {
  return Create(worker_thread, id, MakeStreams(stream_ids), media_engine);
}

rtc::scoped_refptr<AudioRtpReceiver> AudioRtpReceiver::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    nbr::NBRMediaEngine* media_engine) {
  return rtc::make_ref_counted<AudioRtpReceiver>(worker_thread, id, streams,
                                                 media_engine);
}

AudioRtpReceiver::AudioRtpReceiver(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    nbr::NBRMediaEngine* media_engine)
    : RtpReceiverBase(worker_thread, id, media_engine),
      source_(RemoteAudioSource::Create(worker_thread)),
      track_(AudioTrack::Create(id, source_)) {
  cached_track_enabled_ = track_->enabled();
  track_->RegisterObserver(this);
  source_->RegisterAudioObserver(this);
  SetStreams(streams);
}

AudioRtpReceiver::~AudioRtpReceiver() {
  source_->UnregisterAudioObserver(this);
  track_->UnregisterObserver(this);
  Stop();
  decryptor_adaptor_.reset();
  if (track_id_ != 0)
    UnhookTrackRelay();
  event_relay_.reset();
  streams_.clear();
}

void AudioRtpReceiver::OnChanged() {
  if (cached_track_enabled_ == track_->enabled())
    return;
  cached_track_enabled_ = track_->enabled();
  Reconfigure();
}

void AudioRtpReceiver::Reconfigure() {
  if (track_id_ == 0) {
    PC_LOG("rtp_receiver", LS_ERROR)
        << "AudioRtpReceiver::Reconfigure: No audio channel exists.";
    return;
  }
  SetOutputVolume(track_->enabled() ? cached_volume_ : 0.0);
}

void AudioRtpReceiver::OnSetVolume(double volume) {
  cached_volume_ = volume;
  if (track_id_ == 0) {
    PC_LOG("rtp_receiver", LS_ERROR)
        << "AudioRtpReceiver::OnSetVolume: No audio channel exists.";
    return;
  }
  if (!stopped_ && track_->enabled())
    SetOutputVolume(cached_volume_);
}

void AudioRtpReceiver::OnSetDirection(float a, float b, float c, float d) {
  if (track_id_ == 0) {
    PC_LOG("rtp_receiver", LS_ERROR)
        << "AudioRtpReceiver::OnSetVolume: No audio channel exists.";
    return;
  }
  if (stopped_ || !track_->enabled())
    return;
  nbr::NBRAudioOutputDirection direction;
  direction.x = b;
  direction.y = d;
  direction.z = a;
  direction.w = c;
  SetOutputDirection(direction);
}

bool AudioRtpReceiver::SetOutputVolume(double volume) {
  bool result = false;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetOutputVolume"), [&] {
    auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_WARNING)
          << "audio receive track not found, id:" << track_id_;
      return;
    }
    result = track->set_output_volume(volume);
  });
  return result;
}

bool AudioRtpReceiver::SetOutputDirection(
    const nbr::NBRAudioOutputDirection& direction) {
  bool result = false;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetOutputDirection"), [&] {
    auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_WARNING)
          << "audio receive track not found, id:" << track_id_;
      return;
    }
    result = track->set_output_direction(direction);
  });
  return result;
}

void AudioRtpReceiver::SetObserver(nbr::NBRReceiverObserver* observer) {
  if (event_relay_)
    event_relay_->set_observer(observer);
}

void AudioRtpReceiver::SetEventObserver(nbr::NBRTrackEventObserver* observer) {
  if (event_relay_)
    event_relay_->set_event_observer(observer);
}

void AudioRtpReceiver::Stop() {
  if (stopped_)
    return;
  if (track_id_ != 0)
    SetOutputVolume(0.0);
  stopped_ = true;
}

void AudioRtpReceiver::UnhookTrackRelay() {
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetTrackId"), [&] {
    auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_WARNING)
          << "audio receive track not found, id:" << track_id_;
      return;
    }
    auto* config =
        static_cast<nbr::NBRAudioReceiveTrackConfig*>(track->get_config());
    if (config && config->event_relay)
      config->event_relay->set_event_observer(nullptr);
  });
}

void AudioRtpReceiver::SetTrackId(uint32_t track_id) {
  if (track_id == track_id_)
    return;
  if (track_id_ != 0) {
    UnhookTrackRelay();
    event_relay_.reset();
  }
  track_id_ = track_id;
  if (track_id_ == 0)
    return;
  event_relay_ = std::make_unique<AudioReceiverEventRelay>(source_);
  event_relay_->set_first_packet_callback(MakeFirstPacketCallback());
  bool proceed = true;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetTrackId"), [&] {
    auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_WARNING)
          << "audio receive track not found, id:" << track_id_;
      return;
    }
    proceed = !rtp_receiver_impl::ConfigFlag(track);
    auto* config =
        static_cast<nbr::NBRAudioReceiveTrackConfig*>(track->get_config());
    nbr::NBRReceiveTrackEventRelay* relay =
        config ? config->event_relay : nullptr;
    if (!relay)
      return;
    nbr::NBRTrackEventObserver* previous = relay->event_observer();
    relay->set_event_observer(event_relay_.get());
    if (previous)
      event_relay_->set_event_observer(previous);
  });
  if (!proceed)
    return;
  Reconfigure();
  if (track_id_ != 0)
    PostSubscribeSessionId();
}

RtpParameters AudioRtpReceiver::GetTrackParameters() const {
  nbr::AudioReceiveTrackParams record;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("GetParameters"), [&] {
    auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_WARNING)
          << "audio receive track not found, id:" << track_id_;
      return;
    }
    track->get_parameters(record);
  });
  return record.rtp_parameters;
}

void AudioRtpReceiver::PostSubscribeSessionId() {
  worker_thread_->Invoke<void>(
      RTP_RECEIVER_HERE("post_subscribe_session_id"), [&] {
        auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
        if (!track) {
          PC_LOG("rtp_receiver", LS_WARNING)
              << "audio receive track not found, id:" << track_id_;
          return;
        }
        track->set_subscribe_event_session_id(subscribe_event_session_id_);
      });
}

void AudioRtpReceiver::SetTrackJitterDelay(uint16_t delay_ms) {
  worker_thread_->Invoke<void>(
      RTP_RECEIVER_HERE("SetJitterBufferMinimumDelay"), [&] {
        auto* track = media_engine_->GetAudioReceiveTrack(track_id_);
        if (!track) {
          PC_LOG("rtp_receiver", LS_WARNING)
              << "audio receive track not found, id:" << track_id_;
          return;
        }
        track->set_jitter_buffer_minimum_delay(delay_ms);
      });
}

bool AudioRtpReceiver::AddTrackTo(MediaStreamInterface* stream) {
  return stream->AddTrack(track_.get());
}

bool AudioRtpReceiver::RemoveTrackFrom(MediaStreamInterface* stream) {
  return stream->RemoveTrack(track_.get());
}

std::shared_ptr<StreamCryptoHandler> AudioRtpReceiver::MakeDecryptorAdaptor() {
  return std::make_shared<AudioReceiverDecryptorAdaptor>(
      stream_ids(), frame_decryptor_, this);
}

// ---------------------------------------------------------------------------
// VideoRtpTrackSource

VideoRtpTrackSource::VideoRtpTrackSource()
    : VideoTrackSource(/*remote=*/true) {}

VideoRtpTrackSource::~VideoRtpTrackSource() = default;

// ---------------------------------------------------------------------------
// VideoRtpReceiver

rtc::scoped_refptr<VideoRtpReceiver> VideoRtpReceiver::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<std::string>& stream_ids,
    nbr::NBRMediaEngine* media_engine) {
  return Create(worker_thread, id, MakeStreams(stream_ids), media_engine);
}

rtc::scoped_refptr<VideoRtpReceiver> VideoRtpReceiver::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    nbr::NBRMediaEngine* media_engine) {
  return rtc::make_ref_counted<VideoRtpReceiver>(worker_thread, id, streams,
                                                 media_engine);
}

VideoRtpReceiver::VideoRtpReceiver(
    rtc::Thread* worker_thread,
    const std::string& id,
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    nbr::NBRMediaEngine* media_engine)
    : RtpReceiverBase(worker_thread, id, media_engine),
      source_(rtc::make_ref_counted<VideoRtpTrackSource>()),
      track_(VideoTrack::Create(
          id,
          VideoTrackSourceProxyWithInternal::Create(rtc::Thread::Current(),
                                                    worker_thread,
                                                    source_),
          worker_thread)) {
  SetStreams(streams);
  source_->SetState(SourceState::kLive);
}

VideoRtpReceiver::~VideoRtpReceiver() {
  Stop();
  decryptor_adaptor_.reset();
  streams_.clear();
}

template <typename Use>
bool VideoRtpReceiver::WithVideoTrack(const rtc::Location& location,
                                      Use use) const {
  bool result = false;
  worker_thread_->Invoke<void>(location, [&] {
    auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_ERROR)
          << "video recv track not found, id: " << track_id_;
      return;
    }
    result = use(track);
  });
  return result;
}

bool VideoRtpReceiver::SetSink(VideoSinkInterface* sink) {
  bool result = false;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetSink"), [&] {
    auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_ERROR)
          << "video recv track not found, id: " << track_id_;
      return;
    }
    if (track->has_video_render()) {
      result = true;
      return;
    }
    int32_t code = track->set_video_sink(sink);
    if (code != 0) {
      PC_LOG("rtp_receiver", LS_ERROR)
          << "failed to set sink with error " << code;
      return;
    }
    result = true;
  });
  return result;
}

bool VideoRtpReceiver::SetVideoRender(
    std::shared_ptr<nbr::NBRVideoRender> render) {
  if (track_id_ == 0)
    return false;
  return WithVideoTrack(RTP_RECEIVER_HERE("SetVideoRender"), [&](auto* track) {
    int32_t code = track->set_video_render(std::move(render));
    if (code != 0) {
      PC_LOG("rtp_receiver", LS_ERROR)
          << "failed to set parameters with error " << code;
      return false;
    }
    return true;
  });
}

bool VideoRtpReceiver::SetVideoEncodedSink(
    std::shared_ptr<nbr::NBREncodedFrameSink> sink) {
  if (track_id_ == 0)
    return false;
  return WithVideoTrack(
      RTP_RECEIVER_HERE("SetVideoEncodedSink"), [&](auto* track) {
        int32_t code = track->set_video_encoded_sink(std::move(sink));
        if (code != 0) {
          PC_LOG("rtp_receiver", LS_ERROR)
              << "failed to set encoded sink error " << code;
          return false;
        }
        return true;
      });
}

bool VideoRtpReceiver::SetVideoDecodeController(
    std::shared_ptr<nbr::NBRVideoDecoderController> controller) {
  if (track_id_ == 0)
    return false;
  return WithVideoTrack(
      RTP_RECEIVER_HERE("SetVideoDecodeController"), [&](auto* track) {
        int32_t code =
            track->set_video_decoder_controller(std::move(controller));
        if (code != 0) {
          PC_LOG("rtp_receiver", LS_ERROR)
              << "failed to set video decoder controller error " << code;
          return false;
        }
        return true;
      });
}

void VideoRtpReceiver::SetObserver(nbr::NBRReceiverObserver* observer) {
  if (track_relay_)
    track_relay_->set_observer(observer);
}

void VideoRtpReceiver::SetEventObserver(nbr::NBRTrackEventObserver* observer) {
  if (track_relay_)
    track_relay_->set_event_observer(observer);
}

void VideoRtpReceiver::UpdateSubscribeParams(
    const nbr::NBRVideoSubscribeParams& params) {
  WithVideoTrack(RTP_RECEIVER_HERE("UpdateSubscribeParams"), [&](auto* track) {
    track->update_subscribe_params(params);
    return true;
  });
}

void VideoRtpReceiver::ReleaseTrackRelay() {
  if (!track_relay_)
    return;
  nbr::NBRReceiveTrackEventRelay* relay = track_relay_;
  track_relay_ = nullptr;
  if (track_id_ == 0)
    return;
  // The relay belongs to the receive track: touch it only while that track
  // is still in the media engine.
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("ReleaseTrackRelay"), [&] {
    auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
    if (!track)
      return;
    nbr::VideoReceiveTrackParams record;
    track->get_parameters(record);
    if (record.event_relay == relay)
      relay->set_first_packet_callback(nullptr);
  });
}

void VideoRtpReceiver::Stop() {
  if (stopped_)
    return;
  source_->SetState(SourceState::kEnded);
  if (track_id_ != 0) {
    SetVideoRender(nullptr);
    SetVideoEncodedSink(nullptr);
  } else {
    PC_LOG("rtp_receiver", LS_WARNING)
        << "VideoRtpReceiver::Stop: No video channel exists.";
  }
  ReleaseTrackRelay();
  stopped_ = true;
}

void VideoRtpReceiver::SetTrackId(uint32_t track_id) {
  ReleaseTrackRelay();
  track_id_ = track_id;
  if (track_id_ == 0)
    return;
  nbr::VideoReceiveTrackParams record;
  bool proceed = true;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("SetTrackId"), [&] {
    auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
    if (!track)
      return;
    track->get_parameters(record);
    proceed = !rtp_receiver_impl::ConfigFlag(track);
  });
  track_relay_ = record.event_relay;
  if (track_relay_)
    track_relay_->set_first_packet_callback(MakeFirstPacketCallback());
  SetSink(source_->frame_sink());
  if (proceed && track_id_ != 0)
    PostSubscribeSessionId();
}

RtpParameters VideoRtpReceiver::GetTrackParameters() const {
  nbr::VideoReceiveTrackParams record;
  worker_thread_->Invoke<void>(RTP_RECEIVER_HERE("GetParameters"), [&] {
    auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
    if (!track) {
      PC_LOG("rtp_receiver", LS_ERROR)
          << "video recv track not found, id: " << track_id_;
      return;
    }
    track->get_parameters(record);
  });
  return record.rtp_parameters;
}

void VideoRtpReceiver::PostSubscribeSessionId() {
  WithVideoTrack(
      RTP_RECEIVER_HERE("post_subscribe_session_id"), [&](auto* track) {
        track->set_subscribe_event_session_id(subscribe_event_session_id_);
        return true;
      });
}

void VideoRtpReceiver::SetTrackJitterDelay(uint16_t delay_ms) {
  worker_thread_->Invoke<void>(
      RTP_RECEIVER_HERE("SetJitterBufferMinimumDelay"), [&] {
        auto* track = media_engine_->GetVideoReceiveTrack(track_id_);
        if (!track) {
          PC_LOG("rtp_receiver", LS_WARNING)
              << "video receive track not found, id:" << track_id_;
          return;
        }
        track->set_jitter_buffer_minimum_delay(delay_ms);
      });
}

bool VideoRtpReceiver::AddTrackTo(MediaStreamInterface* stream) {
  return stream->AddTrack(track_.get());
}

bool VideoRtpReceiver::RemoveTrackFrom(MediaStreamInterface* stream) {
  return stream->RemoveTrack(track_.get());
}

std::shared_ptr<StreamCryptoHandler> VideoRtpReceiver::MakeDecryptorAdaptor() {
  return std::make_shared<VideoReceiverDecryptorAdaptor>(
      stream_ids(), frame_decryptor_, this);
}

}  // namespace vexo

#undef RTP_RECEIVER_HERE
