#include "pc/rtp/rtp_sender.h"

#include <cmath>
#include <utility>

#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/trace_event.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"
#include "pc/rtp/dtmf_sender.h"

#define RTP_SENDER_HERE(name) ::rtc::Location(name, "rtp_sender", __LINE__)

namespace vexo {

namespace rtp_sender_impl {

// The attachment sequence shared by both sender classes; changed only on the
// signaling thread.
int g_attachment_sequence = 0;

RTCError LogError(RTCError error) {
  PC_LOG("rtp_sender", LS_ERROR)
      << error.message() << " (" << ToString(error.type()) << ")";
  return error;
}

// The track's configuration flag (its config_flag). Read from the
// configuration record, which the track's thread proxy forwards, because the
// proxy's own config_flag does not reach the track and always answers true.
bool ConfigFlag(nbr::NBRTrack* track) {
  const nbr::NBRTrackConfig* config = track->get_config();
  return config ? config->params_flag : true;
}

}  // namespace rtp_sender_impl

bool HasUnimplementedRtpParameter(const RtpParameters& parameters) {
  // The mid is carried as the parameters' id text.
  if (!parameters.extra_id_text.empty())
    return true;
  for (size_t i = 0; i < parameters.encodings.size(); ++i) {
    const RtpEncodingParameters& e = parameters.encodings[i];
    // Codec payload type, FEC, RTX, DTX, packet time, rid, the two
    // scale-down factors and the dependency rids.
    if (e.extra_int_0 || e.fec || e.rtx || e.extra_int_1 || e.extra_int_2 ||
        !e.extra_text.empty() || e.extra_double_0 || e.extra_double_1 ||
        !e.extra_text_list.empty()) {
      return true;
    }
    // A NaN compares unequal and so counts as set.
    if (i > 0 && (!(e.bitrate_priority == 1.0) || !(e.extra_priority == 1.0)))
      return true;
  }
  return false;
}

RTCError CheckRtpParametersChange(const RtpParameters& initial,
                                  const RtpParameters& parameters) {
  using rtp_sender_impl::LogError;
  if (initial.encodings.size() != parameters.encodings.size()) {
    return LogError(
        RTCError(RTCErrorType::INVALID_MODIFICATION,
                 "Attempted to set RtpParameters with different encoding "
                 "count"));
  }
  if (initial.rtcp != parameters.rtcp) {
    return LogError(
        RTCError(RTCErrorType::INVALID_MODIFICATION,
                 "Attempted to set RtpParameters with modified RTCP "
                 "parameters"));
  }
  if (initial.header_extensions != parameters.header_extensions) {
    return LogError(
        RTCError(RTCErrorType::INVALID_MODIFICATION,
                 "Attempted to set RtpParameters with modified header "
                 "extensions"));
  }
  for (size_t i = 0; i < parameters.encodings.size(); ++i) {
    const RtpEncodingParameters& e = parameters.encodings[i];
    if (e.ssrc != initial.encodings[i].ssrc) {
      return LogError(RTCError(RTCErrorType::INVALID_MODIFICATION,
                               "Attempted to set RtpParameters with modified "
                               "SSRC"));
    }
    if (e.bitrate_priority <= 0) {
      return LogError(RTCError(
          RTCErrorType::INVALID_RANGE,
          "Attempted to set RtpParameters bitrate_priority to an invalid "
          "number. bitrate_priority must be > 0."));
    }
    if (e.min_bitrate_bps && e.max_bitrate_bps &&
        *e.max_bitrate_bps < *e.min_bitrate_bps) {
      return LogError(
          RTCError(RTCErrorType::INVALID_RANGE,
                   "Attempted to set RtpParameters min bitrate larger than max "
                   "bitrate."));
    }
    if (e.num_temporal_layers &&
        (*e.num_temporal_layers < 1 || *e.num_temporal_layers > 4)) {
      return LogError(RTCError(
          RTCErrorType::INVALID_RANGE,
          "Attempted to set RtpParameters num_temporal_layers to an invalid "
          "number."));
    }
    if (i > 0 && e.num_temporal_layers !=
                     parameters.encodings[i - 1].num_temporal_layers) {
      return LogError(RTCError(
          RTCErrorType::INVALID_MODIFICATION,
          "Attempted to set RtpParameters num_temporal_layers at encoding "
          "layer i: " +
              std::to_string(i) +
              " to a different value than other encoding layers."));
    }
  }
  return RTCError::OK();
}

// ---------------------------------------------------------------------------
// RtpSenderBase

RtpSenderBase::RtpSenderBase(rtc::Thread* worker_thread,
                             const std::string& id,
                             nbr::NBRMediaEngine* media_engine,
                             int32_t relay_kind)
    : signaling_thread_(rtc::Thread::Current()),
      worker_thread_(worker_thread),
      id_(id),
      media_engine_(media_engine),
      event_relay_(std::make_shared<nbr::NBRSendTrackEventRelay>(relay_kind)) {
  init_parameters_.encodings.push_back(RtpEncodingParameters());
  // The relay calls back on the media engine's event thread, under its own
  // mutex: only post from there; the work runs on the signaling thread,
  // where the sender is also destroyed, and only while it is alive.
  std::weak_ptr<int> alive = alive_;
  rtc::Thread* signaling = signaling_thread_;
  event_relay_->set_first_packet_callback([this, alive,
                                           signaling](int64_t value) {
    if (!signaling)
      return;
    signaling->PostTask(RTP_SENDER_HERE("OnFirstPacket"), [this, alive, value] {
      if (alive.lock())
        OnFirstPacketValue(value);
    });
  });
}

RtpSenderBase::~RtpSenderBase() = default;

int RtpSenderBase::NextAttachmentNumber() {
  return ++rtp_sender_impl::g_attachment_sequence;
}

void RtpSenderBase::DetachRelay() {
  event_relay_->set_first_packet_callback(nullptr);
  event_relay_->set_event_observer(nullptr);
  event_relay_->set_observer(nullptr);
}

void RtpSenderBase::OnFirstPacketValue(int64_t value) {
  if (stopped_ || !track_)
    return;
  track_->OnFristPacketReceived(value);
}

void RtpSenderBase::SetObserver(nbr::NBRSendTrackValueObserver* observer) {
  event_relay_->set_observer(observer);
}

void RtpSenderBase::SetEventObserver(nbr::NBRTrackEventObserver* observer) {
  event_relay_->set_event_observer(observer);
}

void RtpSenderBase::SetFrameEncryptor(
    rtc::scoped_refptr<rtc::FrameEncryptor> frame_encryptor) {
  frame_encryptor_ = std::move(frame_encryptor);
  if (track_id_ == 0 || stopped_)
    return;
  encryptor_adaptor_ = MakeEncryptorAdaptor();
}

RtpParameters RtpSenderBase::GetParameters() {
  if (stopped_)
    return RtpParameters();
  RtpParameters result =
      track_id_ == 0 ? init_parameters_ : GetTrackParameters();
  last_transaction_id_ = rtc::CreateRandomUuid();
  result.transaction_id = *last_transaction_id_;
  return result;
}

RTCError RtpSenderBase::SetParameters(const RtpParameters& parameters) {
  TRACE_EVENT0("webrtc", SetParametersTraceName());
  if (stopped_)
    return RTCError(RTCErrorType::INVALID_STATE);
  if (!last_transaction_id_) {
    return rtp_sender_impl::LogError(
        RTCError(RTCErrorType::INVALID_STATE,
                 "Failed to set parameters since getParameters() has never "
                 "been called on this sender"));
  }
  if (parameters.transaction_id != *last_transaction_id_) {
    return rtp_sender_impl::LogError(RTCError(
        RTCErrorType::INVALID_MODIFICATION,
        "Failed to set parameters since the transaction_id doesn't match the "
        "last value returned from getParameters()"));
  }
  if (HasUnimplementedRtpParameter(parameters)) {
    return rtp_sender_impl::LogError(
        RTCError(RTCErrorType::UNSUPPORTED_PARAMETER,
                 "Attempted to set an unimplemented parameter of "
                 "RtpParameters."));
  }
  if (track_id_ != 0)
    return SetTrackParameters(parameters);
  RTCError result = CheckRtpParametersChange(init_parameters_, parameters);
  if (!result.ok())
    return result;
  init_parameters_ = parameters;
  return RTCError::OK();
}

// ---------------------------------------------------------------------------
// AudioSenderSinkAdapter

AudioSenderSinkAdapter::~AudioSenderSinkAdapter() {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = nullptr;
}

void AudioSenderSinkAdapter::OnData(const void* audio_data,
                                    int bits_per_sample,
                                    int sample_rate,
                                    size_t number_of_channels,
                                    size_t number_of_frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink_) {
    sink_->OnData(audio_data, bits_per_sample, sample_rate, number_of_channels,
                  number_of_frames);
  }
}

void AudioSenderSinkAdapter::SetSink(AudioTrackSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

// ---------------------------------------------------------------------------
// AudioRtpSender

rtc::scoped_refptr<AudioRtpSender> AudioRtpSender::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    nbr::NBRMediaEngine* media_engine) {
  return rtc::make_ref_counted<AudioRtpSender>(worker_thread, id, media_engine);
}

AudioRtpSender::AudioRtpSender(rtc::Thread* worker_thread,
                               const std::string& id,
                               nbr::NBRMediaEngine* media_engine)
    : RtpSenderBase(worker_thread, id, media_engine, 1) {
  // The DTMF sender lives on the creating (signaling) thread and is only
  // reached through its proxy there. It listens to this provider's
  // destroyed signal, so it never calls a sender that is gone.
  rtc::Thread* signaling = rtc::Thread::Current();
  dtmf_sender_ = DtmfSenderProxyWithInternal::Create(
      signaling, DtmfSender::Create(signaling, this));
}

AudioRtpSender::~AudioRtpSender() {
  // The DTMF sender forgets its provider first.
  destroyed_signal_.Emit();
  Stop();
  DetachRelay();
  encryptor_adaptor_.reset();
  audio_source_.reset();
  dtmf_sender_ = nullptr;
  destroyed_signal_.DisconnectAll();
}

const char* AudioRtpSender::SetParametersTraceName() const {
  return "AudioRtpSender::SetParameters";
}

void AudioRtpSender::SetAudioSend() {
  const bool enabled = track_->enabled();
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("SetAudioSend"), [&] {
    auto* send_track = media_engine_->GetAudioSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "audio send track not found, id:" << track_id_;
      return;
    }
    send_track->set_mute(!enabled);
  });
}

void AudioRtpSender::ClearAudioSend() {
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("ClearAudioSend"), [&] {
    auto* send_track = media_engine_->GetAudioSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "audio send track not found, id:" << track_id_;
      return;
    }
    send_track->set_mute(false);
  });
}

void AudioRtpSender::OnChanged() {
  TRACE_EVENT0("webrtc", "AudioRtpSender::OnChanged");
  if (!track_ || cached_track_enabled_ == track_->enabled())
    return;
  cached_track_enabled_ = track_->enabled();
  if (track_id_ != 0)
    SetAudioSend();
}

bool AudioRtpSender::CanInsertDtmf() {
  if (track_id_ == 0) {
    PC_LOG("rtp_sender", LS_ERROR)
        << "CanInsertDtmf: Sender does not have track_id";
    return false;
  }
  bool can = false;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("CanInsertDtmf"),
                               [&can] { can = false; });
  return can;
}

bool AudioRtpSender::InsertDtmf(int code, int duration) {
  (void)code;
  (void)duration;
  if (track_id_ == 0) {
    PC_LOG("rtp_sender", LS_ERROR)
        << "InsertDtmf: Sender does not have track_id";
    return false;
  }
  bool inserted = false;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("InsertDtmf"),
                               [&inserted] { inserted = false; });
  if (!inserted)
    PC_LOG("rtp_sender", LS_ERROR) << "Failed to insert DTMF to channel";
  return inserted;
}

bool AudioRtpSender::SetTrack(MediaStreamTrackInterface* track) {
  TRACE_EVENT0("webrtc", "AudioRtpSender::SetTrack");
  if (stopped_) {
    PC_LOG("rtp_sender", LS_ERROR)
        << "SetTrack can't be called on a stopped RtpSender";
    return false;
  }
  if (track && track->kind() != "audio") {
    PC_LOG("rtp_sender", LS_ERROR) << "SetTrack called on audio RtpSender with "
                                   << track->kind() << " track";
    return false;
  }
  rtc::scoped_refptr<MediaStreamTrackInterface> old_track = track_;
  bool could_send = false;
  if (track_) {
    audio_track()->RemoveSink(&sink_adapter_);
    track_->UnregisterObserver(this);
    could_send = track_id_ != 0;
  }
  track_ = rtc::scoped_refptr<MediaStreamTrackInterface>(track);
  if (track_) {
    cached_track_enabled_ = track_->enabled();
    track_->RegisterObserver(this);
    audio_track()->AddSink(&sink_adapter_);
  }
  if (track_ && track_id_ != 0)
    SetAudioSend();
  else if (could_send)
    ClearAudioSend();
  attachment_number_ = track_ ? NextAttachmentNumber() : 0;
  return true;
}

uint32_t AudioRtpSender::ssrc() const {
  uint32_t result = 0;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("ssrc"), [&] {
    auto* send_track = media_engine_->GetAudioSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "audio send track not found, id:" << track_id_;
      return;
    }
    result = send_track->ssrc();
  });
  return result;
}

void AudioRtpSender::SetSsrc(uint32_t track_id) {
  TRACE_EVENT0("webrtc", "AudioRtpSender::SetSsrc");
  if (stopped_ || track_id == track_id_)
    return;
  if (!track_) {
    track_id_ = track_id;
    return;
  }
  if (track_id_ != 0)
    ClearAudioSend();
  track_id_ = track_id;
  if (track_id_ != 0)
    SetAudioSend();
}

void AudioRtpSender::Stop() {
  TRACE_EVENT0("webrtc", "AudioRtpSender::Stop");
  if (stopped_)
    return;
  if (track_) {
    audio_track()->RemoveSink(&sink_adapter_);
    track_->UnregisterObserver(this);
    if (track_id_ != 0)
      ClearAudioSend();
  }
  track_id_ = 0;
  stopped_ = true;
}

bool AudioRtpSender::FillSendTrackParams(nbr::AudioSendTrackParams* params) {
  if (!params)
    return false;
  nbr::AudioSendTrackParams fresh;
  fresh.rtp_parameters.encodings = init_parameters_.encodings;
  fresh.rtp_parameters.degradation_preference =
      init_parameters_.degradation_preference;
  init_parameters_.encodings.clear();
  params->rtp_parameters = fresh.rtp_parameters;
  params->event_relay = event_relay_;
  params->external_input_stream = audio_source_;
  return true;
}

RtpParameters AudioRtpSender::GetTrackParameters() {
  nbr::AudioSendTrackParams record;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("GetParameters"), [&] {
    auto* send_track = media_engine_->GetAudioSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "audio send track not found, id:" << track_id_;
      return;
    }
    if (send_track->get_parameters(record) != 0)
      PC_LOG("rtp_sender", LS_ERROR) << "track parameters not found";
  });
  return record.rtp_parameters;
}

RTCError AudioRtpSender::SetTrackParameters(const RtpParameters& parameters) {
  RTCError result(RTCErrorType::INTERNAL_ERROR, "worker thread not running");
  bool ran = false;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("SetParameters"), [&] {
    ran = true;
    int32_t code = 1;
    auto* send_track = media_engine_->GetAudioSendTrack(track_id_);
    if (send_track) {
      code = send_track->update_rtp_parameters(parameters);
    } else {
      PC_LOG("rtp_sender", LS_ERROR)
          << "audio send track not found, id:" << track_id_;
    }
    last_transaction_id_.reset();
    if (code == 0) {
      result = RTCError::OK();
      return;
    }
    result = rtp_sender_impl::LogError(RTCError(
        RTCErrorType::INTERNAL_ERROR,
        "failed to set parameters with error " + std::to_string(code)));
  });
  if (!ran)
    rtp_sender_impl::LogError(RTCError(result.type(), result.message()));
  return result;
}

std::shared_ptr<StreamCryptoHandler> AudioRtpSender::MakeEncryptorAdaptor() {
  return std::make_shared<AudioSenderEncryptorAdaptor>(stream_ids_,
                                                       frame_encryptor_, this);
}

// ---------------------------------------------------------------------------
// VideoRtpSender

rtc::scoped_refptr<VideoRtpSender> VideoRtpSender::Create(
    rtc::Thread* worker_thread,
    const std::string& id,
    nbr::NBRMediaEngine* media_engine) {
  return rtc::make_ref_counted<VideoRtpSender>(worker_thread, id, media_engine);
}

VideoRtpSender::VideoRtpSender(rtc::Thread* worker_thread,
                               const std::string& id,
                               nbr::NBRMediaEngine* media_engine)
    : RtpSenderBase(worker_thread, id, media_engine, 2) {}

VideoRtpSender::~VideoRtpSender() {
  Stop();
  DetachRelay();
}

const char* VideoRtpSender::SetParametersTraceName() const {
  return "VideoRtpSender::SetParameters";
}

void VideoRtpSender::SetVideoSend() {
  const bool enabled = track_->enabled();
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("SetVideoSend"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "video send track not found, id:" << track_id_;
      return;
    }
    send_track->set_mute(!enabled);
  });
}

void VideoRtpSender::ClearVideoSend() {
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("ClearVideoSend"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "video send track not found, id:" << track_id_;
      return;
    }
    send_track->set_mute(true);
  });
}

void VideoRtpSender::PostPublishSessionId() {
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("post_publish_session_id"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "video send track not found, id:" << track_id_;
      return;
    }
    send_track->set_publish_event_session_id(publish_event_session_id_);
  });
}

void VideoRtpSender::OnChanged() {
  TRACE_EVENT0("webrtc", "VideoRtpSender::OnChanged");
  if (!track_)
    return;
  cached_content_hint_ = video_track()->content_hint();
  if (track_id_ != 0)
    SetVideoSend();
}

bool VideoRtpSender::SetTrack(MediaStreamTrackInterface* track) {
  TRACE_EVENT0("webrtc", "VideoRtpSender::SetTrack");
  if (stopped_) {
    PC_LOG("rtp_sender", LS_ERROR)
        << "SetTrack can't be called on a stopped RtpSender";
    return false;
  }
  if (track && track->kind() != "video") {
    PC_LOG("rtp_sender", LS_ERROR) << "SetTrack called on video RtpSender with "
                                   << track->kind() << " track";
    return false;
  }
  rtc::scoped_refptr<MediaStreamTrackInterface> old_track = track_;
  bool could_send = false;
  if (track_) {
    track_->UnregisterObserver(this);
    could_send = track_id_ != 0;
  }
  track_ = rtc::scoped_refptr<MediaStreamTrackInterface>(track);
  if (track_) {
    track_source_ = video_track()->GetSource();
    cached_content_hint_ = video_track()->content_hint();
    track_->RegisterObserver(this);
  } else {
    track_source_ = nullptr;
  }
  if (track_ && track_id_ != 0)
    SetVideoSend();
  else if (could_send)
    ClearVideoSend();
  attachment_number_ = track_ ? NextAttachmentNumber() : 0;
  return true;
}

uint32_t VideoRtpSender::ssrc() const {
  uint32_t result = 0;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("ssrc"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (send_track)
      result = send_track->ssrc();
  });
  return result;
}

rtc::scoped_refptr<DtmfSenderInterface> VideoRtpSender::GetDtmfSender() const {
  PC_LOG("rtp_sender", LS_ERROR)
      << "Tried to get DTMF sender from video sender";
  return nullptr;
}

bool VideoRtpSender::SetVideoEncodedSource(
    std::shared_ptr<VideoEncodedSourceInterface> source) {
  PC_LOG("rtp_sender", LS_INFO) << "set video send type with external type:"
                                << (source ? source->type() : -1);
  if (track_id_ != 0)
    return false;
  encoded_source_ = std::move(source);
  return true;
}

void VideoRtpSender::set_publish_event_session_id(uint16_t session_id) {
  publish_event_session_id_ = session_id;
  if (track_id_ != 0)
    PostPublishSessionId();
}

void VideoRtpSender::SetSsrc(uint32_t track_id) {
  TRACE_EVENT0("webrtc", "VideoRtpSender::SetSsrc");
  if (stopped_ || track_id == track_id_)
    return;
  track_id_ = track_id;
  if (track_id_ == 0)
    return;
  bool flag = true;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("SetTrackId"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (send_track)
      flag = !rtp_sender_impl::ConfigFlag(send_track);
  });
  if (flag && track_id_ != 0)
    PostPublishSessionId();
}

void VideoRtpSender::Stop() {
  TRACE_EVENT0("webrtc", "VideoRtpSender::Stop");
  if (stopped_)
    return;
  if (track_) {
    track_->UnregisterObserver(this);
    if (track_id_ != 0)
      ClearVideoSend();
  }
  track_id_ = 0;
  stopped_ = true;
}

void VideoRtpSender::OnFirstPacketValue(int64_t value) {
  RtpSenderBase::OnFirstPacketValue(value);
  track_source_ = nullptr;
}

bool VideoRtpSender::FillSendTrackParams(nbr::VideoSendTrackParams* params) {
  if (!params)
    return false;
  if (!init_parameters_.encodings.empty()) {
    size_t count =
        std::min(init_parameters_.encodings.size(), params->encodings.size());
    for (size_t i = 0; i < count; ++i) {
      init_parameters_.encodings[i].ssrc = params->encodings[i].ssrc;
      params->encodings[i] = init_parameters_.encodings[i];
    }
    params->rtp_parameters.degradation_preference =
        init_parameters_.degradation_preference;
  }
  if (!init_parameters_.substream_encodings.empty())
    params->second_encodings = init_parameters_.substream_encodings;
  if (video_source_) {
    params->external_source = video_source_;
    params->external_video_source = video_source_.get();
    params->hw_device_context = hw_device_context_;
  } else {
    params->video_source = track_source_;
  }
  params->video_encoder = video_encoder_;
  params->event_relay = event_relay_;
  params->encoded_source = encoded_source_;
  if (track_source_) {
    params->is_screencast = track_source_->is_screencast();
    params->needs_denoising = track_source_->needs_denoising();
  }
  switch (cached_content_hint_) {
    case ContentHint::kFluid:
      params->is_screencast = false;
      break;
    case ContentHint::kDetailed:
    case ContentHint::kText:
      params->is_screencast = true;
      break;
    default:
      break;
  }
  if (params->is_screencast)
    params->content_source_a =
        nbr::NBRMakeFixedContentTypeSource(*params->is_screencast);
  return true;
}

RtpParameters VideoRtpSender::GetTrackParameters() {
  nbr::VideoSendTrackParams record;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("GetParameters"), [&] {
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR) << "track not found";
      return;
    }
    if (send_track->get_parameters(record) != 0)
      PC_LOG("rtp_sender", LS_ERROR) << "get track parameters failed";
  });
  return record.rtp_parameters;
}

RTCError VideoRtpSender::SetTrackParameters(const RtpParameters& parameters) {
  RTCError result(RTCErrorType::INTERNAL_ERROR, "worker thread not running");
  bool ran = false;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("SetParameters"), [&] {
    ran = true;
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      result = rtp_sender_impl::LogError(
          RTCError(RTCErrorType::INTERNAL_ERROR,
                   "track not found, id:" + std::to_string(track_id_)));
      return;
    }
    int32_t code = send_track->update_rtp_parameters(parameters);
    last_transaction_id_.reset();
    if (code == 0) {
      result = RTCError::OK();
      return;
    }
    result = rtp_sender_impl::LogError(RTCError(
        RTCErrorType::INTERNAL_ERROR,
        "failed to set parameters with error " + std::to_string(code)));
  });
  if (!ran)
    rtp_sender_impl::LogError(RTCError(result.type(), result.message()));
  return result;
}

bool VideoRtpSender::UpdateVideoEncodingMode(int32_t mode) {
  if (track_id_ == 0) {
    PC_LOG("rtp_sender", LS_WARNING)
        << "UpdateVideoEncodingMode: No video channel exists";
    return false;
  }
  TRACE_EVENT0("webrtc", "VideoRtpSender::UpdateVideoEncodingMode");
  PC_LOG("rtp_sender", LS_INFO) << "UpdateVideoEncodingMode: " << mode;
  bool result = false;
  worker_thread_->Invoke<void>(RTP_SENDER_HERE("UpdateVideoEncodingMode"), [&] {
    nbr::VideoSendTrackParams record;
    auto* send_track = media_engine_->GetVideoSendTrack(track_id_);
    if (!send_track) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "video send track not found, id:" << track_id_;
      return;
    }
    if (send_track->get_parameters(record) != 0) {
      PC_LOG("rtp_sender", LS_ERROR) << "track parameters not found";
      return;
    }
    const int32_t preference = (mode == 3 || mode == 4) ? 1 : 2;
    for (RtpEncodingParameters& encoding : record.rtp_parameters.encodings)
      encoding.degradation_preference = preference;
    record.rtp_parameters.degradation_preference = preference;
    int32_t code = send_track->update_rtp_parameters(record.rtp_parameters);
    if (code != 0) {
      PC_LOG("rtp_sender", LS_ERROR)
          << "failed to set parameters with error: " << code;
      return;
    }
    result = true;
  });
  return result;
}

std::shared_ptr<StreamCryptoHandler> VideoRtpSender::MakeEncryptorAdaptor() {
  return std::make_shared<VideoSenderEncryptorAdaptor>(stream_ids_,
                                                       frame_encryptor_, this);
}

}  // namespace vexo

#undef RTP_SENDER_HERE
