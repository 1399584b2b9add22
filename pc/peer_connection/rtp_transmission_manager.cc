#include "pc/peer_connection/rtp_transmission_manager.h"

#include <utility>

#include "base/rtc/helpers.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/session/media_types.h"
#include "pc/rtp/rtp_receiver.h"
#include "pc/rtp/rtp_receiver_proxy.h"
#include "pc/rtp/rtp_sender.h"
#include "pc/rtp/rtp_sender_proxy.h"

namespace vexo {

namespace rtp_transmission_manager_impl {

std::string MediaText(MediaType type) {
  return MediaTypeToString(type);
}

RTCError LogError(RTCError error) {
  PC_LOG("rtp_transmission_manager", LS_ERROR)
      << error.message() << " (" << ToString(error.type()) << ")";
  return error;
}

}  // namespace rtp_transmission_manager_impl

RtpTransmissionManager::RtpTransmissionManager(
    bool is_unified_plan,
    rtc::Thread* signaling_thread,
    rtc::Thread* worker_thread,
    std::function<void(int32_t)> note_usage_event,
    PeerConnectionObserver* observer,
    nbr::NBRMediaEngine* media_engine,
    std::function<void()> negotiation_needed)
    : is_unified_plan_(is_unified_plan),
      signaling_thread_(signaling_thread),
      worker_thread_(worker_thread),
      note_usage_event_(std::move(note_usage_event)),
      observer_(observer),
      media_engine_(media_engine),
      negotiation_needed_(std::move(negotiation_needed)) {}

RtpTransmissionManager::~RtpTransmissionManager() {
  while (!transceivers_.empty())
    transceivers_.pop_back();
  DisconnectAll();
}

void RtpTransmissionManager::Close() {
  closed_ = true;
  observer_ = nullptr;
}

void RtpTransmissionManager::AddPlanBTransceiver(
    rtc::scoped_refptr<RtpTransceiver> transceiver) {
  transceivers_.push_back(std::move(transceiver));
}

void RtpTransmissionManager::NoteUsageEvent(int32_t event) {
  if (note_usage_event_)
    note_usage_event_(event);
}

void RtpTransmissionManager::OnNegotiationNeeded() {
  if (negotiation_needed_)
    negotiation_needed_();
}

std::vector<RtpEncodingParameters> RtpTransmissionManager::EncodingsFromLayers(
    const std::vector<SendLayer>& layers,
    bool extra_layers) {
  std::vector<RtpEncodingParameters> encodings;
  encodings.reserve(layers.size());
  for (const SendLayer& layer : layers) {
    RtpEncodingParameters encoding;
    encoding.max_bitrate_bps = layer.max_bitrate_bps;
    encoding.max_framerate = layer.max_framerate;
    encoding.active = layer.active;
    encoding.width = layer.width;
    encoding.height = layer.height;
    encoding.stream_setting_0 = layer.stream_setting_0;
    encoding.stream_setting_1 = layer.stream_setting_1;
    encoding.layer_setting_0 = layer.layer_setting_0;
    encoding.layer_setting_1 = layer.layer_setting_1;
    encoding.layer_setting_2 = layer.layer_setting_2;
    encoding.layer_setting_3 = layer.layer_setting_3;
    encoding.layer_flag_0 = layer.layer_flag_0;
    encoding.layer_flag_1 = layer.layer_flag_1;
    encoding.codec_name = layer.codec_name;
    encoding.stream_mode = layer.stream_mode;
    encoding.degradation_preference = layer.degradation_preference;
    encoding.engine_flag = layer.engine_flag;
    if (extra_layers)
      encoding.layer_index = layer.layer_index;
    encodings.push_back(std::move(encoding));
  }
  return encodings;
}

void RtpTransmissionManager::ApplyAudioMLineMode(const SendTrackInit& init) {
  if (!media_engine_ || !media_engine_->global_context())
    return;
  // Unset means mode 1.
  media_engine_->global_context()->mline_mode =
      !init.mline_mode.has_value() || *init.mline_mode != 0;
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>
RtpTransmissionManager::AddTrack(MediaStreamTrackInterface* track,
                                 const std::optional<SendTrackInit>& init,
                                 const std::vector<std::string>& stream_ids,
                                 std::optional<uint32_t> track_number) {
  if (is_unified_plan_)
    return AddTrackUnifiedPlan(track, stream_ids, init);
  return AddTrackPlanB(track, stream_ids, init, track_number);
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>
RtpTransmissionManager::AddTrackUnifiedPlan(
    MediaStreamTrackInterface* track,
    const std::vector<std::string>& stream_ids,
    const std::optional<SendTrackInit>& init) {
  const bool audio = track->kind() == "audio";
  const MediaType media_type = audio ? MEDIA_TYPE_AUDIO : MEDIA_TYPE_VIDEO;
  std::vector<RtpEncodingParameters> encodings;
  if (init) {
    if (audio)
      ApplyAudioMLineMode(*init);
    else
      encodings = EncodingsFromLayers(init->layers, false);
  }
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      FindFirstTransceiverForAddedTrack(track);
  if (transceiver) {
    PC_LOG("rtp_transmission_manager", LS_INFO)
        << "Reusing an existing "
        << rtp_transmission_manager_impl::MediaText(transceiver->media_type())
        << " transceiver for AddTrack";
    if (transceiver->direction() == MD_RECVONLY)
      transceiver->set_direction(MD_SENDRECV);
    else if (transceiver->direction() == MD_INACTIVE)
      transceiver->set_direction(MD_SENDONLY);
    transceiver->sender()->SetTrack(track);
    transceiver->sender_internal()->set_stream_ids(stream_ids);
  } else {
    PC_LOG("rtp_transmission_manager", LS_INFO)
        << "Adding " << rtp_transmission_manager_impl::MediaText(media_type)
        << " transceiver in response to a call to AddTrack";
    std::string sender_id = track->id();
    if (FindSenderById(sender_id))
      sender_id = rtc::CreateRandomUuid();
    RtpTransceiver::SenderEntry sender =
        CreateSender(media_type, sender_id, track, stream_ids, encodings);
    RtpTransceiver::ReceiverEntry receiver =
        CreateReceiver(media_type, rtc::CreateRandomUuid());
    transceiver =
        CreateAndAddTransceiver(std::move(sender), std::move(receiver));
    transceiver->set_created_by_addtrack(true);
    transceiver->set_direction(MD_SENDRECV);
  }
  return transceiver->sender();
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>
RtpTransmissionManager::AddTrackPlanB(
    MediaStreamTrackInterface* track,
    const std::vector<std::string>& stream_ids,
    const std::optional<SendTrackInit>& init,
    std::optional<uint32_t> track_number) {
  if (stream_ids.size() >= 2) {
    return rtp_transmission_manager_impl::LogError(
        RTCError(RTCErrorType::UNSUPPORTED_OPERATION,
                 "AddTrack with more than one stream is not supported with "
                 "Plan B semantics."));
  }
  std::vector<std::string> adjusted = stream_ids;
  if (adjusted.empty())
    adjusted.push_back(rtc::CreateRandomUuid());
  const bool audio = track->kind() == "audio";
  const MediaType media_type = audio ? MEDIA_TYPE_AUDIO : MEDIA_TYPE_VIDEO;
  std::vector<RtpEncodingParameters> encodings;
  std::vector<RtpEncodingParameters> extra;
  if (init) {
    if (audio) {
      ApplyAudioMLineMode(*init);
    } else {
      encodings = EncodingsFromLayers(init->layers, false);
      extra = EncodingsFromLayers(init->extra_layers, true);
    }
  }
  RtpTransceiver::SenderEntry sender =
      CreateSender(media_type, track->id(), track, adjusted, encodings);
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      audio ? GetAudioTransceiver() : GetVideoTransceiver();
  if (!transceiver) {
    return rtp_transmission_manager_impl::LogError(
        RTCError(RTCErrorType::INTERNAL_ERROR,
                 std::string("No ") +
                     rtp_transmission_manager_impl::MediaText(media_type) +
                     " transceiver for Plan B."));
  }
  transceiver->AddSender(sender);
  if (track_number)
    sender.internal->SetSsrc(*track_number);
  if (!audio && init && !extra.empty())
    sender.internal->set_init_second_encodings(extra);
  return sender.proxy;
}

RTCError RtpTransmissionManager::RemoveTrack(RtpSenderInterface* sender) {
  if (is_unified_plan_) {
    rtc::scoped_refptr<RtpTransceiver> transceiver =
        FindTransceiverBySender(sender);
    if (!transceiver || !sender->track())
      return RTCError::OK();
    sender->SetTrack(nullptr);
    if (transceiver->direction() == MD_SENDRECV)
      transceiver->set_direction(MD_RECVONLY);
    else if (transceiver->direction() == MD_SENDONLY)
      transceiver->set_direction(MD_INACTIVE);
  } else {
    rtc::scoped_refptr<RtpTransceiver> transceiver =
        sender->media_type() == MEDIA_TYPE_AUDIO ? GetAudioTransceiver()
                                                 : GetVideoTransceiver();
    if (!transceiver || !transceiver->RemoveSender(sender)) {
      return rtp_transmission_manager_impl::LogError(
          RTCError(RTCErrorType::INVALID_PARAMETER,
                   "Couldn't find sender " + sender->id() + " to remove."));
    }
  }
  if (observer_)
    observer_->OnRenegotiationNeeded();
  return RTCError::OK();
}

rtc::scoped_refptr<RtpSenderInterface> RtpTransmissionManager::CreateSender(
    const std::string& kind,
    const std::string& stream_id) {
  std::vector<std::string> stream_ids;
  if (!stream_id.empty()) {
    stream_ids.push_back(stream_id);
  } else {
    stream_ids.push_back(rtc::CreateRandomUuid());
    PC_LOG("rtp_transmission_manager", LS_INFO)
        << "No stream_id specified for sender. Generated stream ID: "
        << stream_ids[0];
  }
  rtc::scoped_refptr<RtpSenderInternal> sender;
  rtc::scoped_refptr<RtpTransceiver> transceiver;
  if (kind == "audio") {
    sender = AudioRtpSender::Create(worker_thread_, rtc::CreateRandomUuid(),
                                    media_engine_);
    transceiver = GetAudioTransceiver();
  } else if (kind == "video") {
    sender = VideoRtpSender::Create(worker_thread_, rtc::CreateRandomUuid(),
                                    media_engine_);
    transceiver = GetVideoTransceiver();
  } else {
    PC_LOG("rtp_transmission_manager", LS_ERROR)
        << "CreateSender called with invalid kind: " << kind;
    return nullptr;
  }
  if (!transceiver) {
    // Unified Plan before any transceiver of that kind exists: there is
    // nothing to hold the sender.
    PC_LOG("rtp_transmission_manager", LS_ERROR)
        << "CreateSender: no " << kind << " transceiver to add the sender to";
    return nullptr;
  }
  RtpTransceiver::SenderEntry entry{
      RtpSenderProxyWithInternal::Create(signaling_thread_, sender), sender};
  transceiver->AddSender(entry);
  sender->set_stream_ids(stream_ids);
  return entry.proxy;
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiver>>
RtpTransmissionManager::AddTransceiver(MediaType media_type,
                                       MediaStreamTrackInterface* track,
                                       const RtpTransceiverInit& init,
                                       bool update_negotiation_needed) {
  using rtp_transmission_manager_impl::LogError;
  if (init.send_encodings.size() > 1) {
    return LogError(RTCError(RTCErrorType::UNSUPPORTED_PARAMETER,
                             "Attempted to create an encoder with more than 1 "
                             "encoding parameter."));
  }
  for (const RtpEncodingParameters& encoding : init.send_encodings) {
    if (encoding.ssrc) {
      return LogError(RTCError(RTCErrorType::UNSUPPORTED_PARAMETER,
                               "Attempted to set an unimplemented parameter of "
                               "RtpParameters."));
    }
  }
  RtpParameters parameters;
  parameters.encodings = init.send_encodings;
  if (HasUnimplementedRtpParameter(parameters)) {
    return LogError(RTCError(RTCErrorType::UNSUPPORTED_PARAMETER,
                             "Attempted to set an unimplemented parameter of "
                             "RtpParameters."));
  }
  PC_LOG("rtp_transmission_manager", LS_INFO)
      << "Adding " << rtp_transmission_manager_impl::MediaText(media_type)
      << " transceiver in response to a call to AddTransceiver";
  std::string sender_id;
  if (track && !FindSenderById(track->id()))
    sender_id = track->id();
  else
    sender_id = rtc::CreateRandomUuid();
  RtpTransceiver::SenderEntry sender = CreateSender(
      media_type, sender_id, track, init.stream_ids, init.send_encodings);
  RtpTransceiver::ReceiverEntry receiver =
      CreateReceiver(media_type, rtc::CreateRandomUuid());
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      CreateAndAddTransceiver(std::move(sender), std::move(receiver));
  transceiver->set_direction(static_cast<MediaDirection>(init.direction));
  if (update_negotiation_needed && observer_)
    observer_->OnRenegotiationNeeded();
  return transceiver;
}

RtpTransceiver::SenderEntry RtpTransmissionManager::CreateSender(
    MediaType media_type,
    const std::string& id,
    MediaStreamTrackInterface* track,
    const std::vector<std::string>& stream_ids,
    const std::vector<RtpEncodingParameters>& send_encodings) {
  rtc::scoped_refptr<RtpSenderInternal> sender;
  if (media_type == MEDIA_TYPE_AUDIO) {
    sender = AudioRtpSender::Create(worker_thread_, id, media_engine_);
    NoteUsageEvent(AUDIO_ADDED);
  } else {
    sender = VideoRtpSender::Create(worker_thread_, id, media_engine_);
    NoteUsageEvent(VIDEO_ADDED);
  }
  RtpTransceiver::SenderEntry entry{
      RtpSenderProxyWithInternal::Create(signaling_thread_, sender), sender};
  sender->SetTrack(track);
  sender->set_stream_ids(stream_ids);
  sender->set_init_send_encodings(send_encodings);
  return entry;
}

RtpTransceiver::ReceiverEntry RtpTransmissionManager::CreateReceiver(
    MediaType media_type,
    const std::string& id) {
  rtc::scoped_refptr<RtpReceiverInternal> receiver;
  if (media_type == MEDIA_TYPE_AUDIO) {
    receiver = AudioRtpReceiver::Create(
        worker_thread_, id, std::vector<std::string>(), media_engine_);
    NoteUsageEvent(AUDIO_ADDED);
  } else {
    receiver = VideoRtpReceiver::Create(
        worker_thread_, id, std::vector<std::string>(), media_engine_);
    NoteUsageEvent(VIDEO_ADDED);
  }
  return RtpTransceiver::ReceiverEntry{
      RtpReceiverProxyWithInternal::Create(signaling_thread_, receiver),
      receiver};
}

rtc::scoped_refptr<RtpTransceiver>
RtpTransmissionManager::CreateAndAddTransceiver(
    RtpTransceiver::SenderEntry sender,
    RtpTransceiver::ReceiverEntry receiver) {
  auto transceiver = rtc::make_ref_counted<RtpTransceiver>(std::move(sender),
                                                           std::move(receiver));
  PC_LOG("rtp_transmission_manager", LS_INFO)
      << "CreateAndAddTransceiver, size: " << transceivers_.size();
  transceivers_.push_back(transceiver);
  transceiver->SignalNegotiationNeeded.Connect(
      this, &RtpTransmissionManager::OnNegotiationNeeded);
  return transceiver;
}

std::vector<rtc::scoped_refptr<RtpSenderInterface>>
RtpTransmissionManager::GetSendersInternal() const {
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> senders;
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->senders())
      senders.push_back(entry.proxy);
  }
  return senders;
}

std::vector<rtc::scoped_refptr<RtpReceiverInterface>>
RtpTransmissionManager::GetReceiversInternal() const {
  std::vector<rtc::scoped_refptr<RtpReceiverInterface>> receivers;
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->receivers())
      receivers.push_back(entry.proxy);
  }
  return receivers;
}

std::vector<RtpTransceiver*> RtpTransmissionManager::ListTransceiversInternal()
    const {
  std::vector<RtpTransceiver*> list;
  for (const auto& transceiver : transceivers_)
    list.push_back(transceiver.get());
  return list;
}

rtc::scoped_refptr<RtpSenderInterface>
RtpTransmissionManager::FindSenderForTrack(
    MediaStreamTrackInterface* track) const {
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->senders()) {
      if (entry.internal->track().get() == track)
        return entry.proxy;
    }
  }
  return nullptr;
}

rtc::scoped_refptr<RtpSenderInterface> RtpTransmissionManager::FindSenderById(
    const std::string& id) const {
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->senders()) {
      if (entry.internal->id() == id)
        return entry.proxy;
    }
  }
  return nullptr;
}

rtc::scoped_refptr<RtpReceiverInterface>
RtpTransmissionManager::FindReceiverById(const std::string& id) const {
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->receivers()) {
      if (entry.internal->id() == id)
        return entry.proxy;
    }
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver>
RtpTransmissionManager::FindTransceiverBySender(
    RtpSenderInterface* sender) const {
  for (const auto& transceiver : transceivers_) {
    if (transceiver->sender().get() == sender)
      return transceiver;
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver> RtpTransmissionManager::FindTransceiverByMid(
    const std::string& mid) const {
  for (const auto& transceiver : transceivers_) {
    if (transceiver->mid() && *transceiver->mid() == mid)
      return transceiver;
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver>
RtpTransmissionManager::FindTransceiverByMLineIndex(size_t index) const {
  for (const auto& transceiver : transceivers_) {
    if (transceiver->mline_index() && *transceiver->mline_index() == index)
      return transceiver;
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver>
RtpTransmissionManager::FindFirstTransceiverForAddedTrack(
    MediaStreamTrackInterface* track) const {
  for (const auto& transceiver : transceivers_) {
    RtpSenderInternal* sender = transceiver->sender_internal();
    if (!sender || sender->track())
      continue;
    if (rtp_transmission_manager_impl::MediaText(transceiver->media_type()) !=
        track->kind())
      continue;
    if (transceiver->has_ever_been_used_to_send() || transceiver->stopped())
      continue;
    return transceiver;
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver> RtpTransmissionManager::GetAudioTransceiver()
    const {
  for (const auto& transceiver : transceivers_) {
    if (transceiver->media_type() == MEDIA_TYPE_AUDIO)
      return transceiver;
  }
  return nullptr;
}

rtc::scoped_refptr<RtpTransceiver> RtpTransmissionManager::GetVideoTransceiver()
    const {
  for (const auto& transceiver : transceivers_) {
    if (transceiver->media_type() == MEDIA_TYPE_VIDEO)
      return transceiver;
  }
  return nullptr;
}

bool RtpTransmissionManager::HasRtpSender(MediaType type) const {
  rtc::scoped_refptr<RtpTransceiver> transceiver;
  if (type == MEDIA_TYPE_AUDIO)
    transceiver = GetAudioTransceiver();
  else if (type == MEDIA_TYPE_VIDEO)
    transceiver = GetVideoTransceiver();
  return transceiver && !transceiver->senders().empty();
}

// ---------------------------------------------------------------------------
// Plan B bookkeeping

namespace rtp_transmission_manager_impl {

MediaType KindType(uint32_t kind) {
  return kind > 1 ? MEDIA_TYPE_VIDEO : MEDIA_TYPE_AUDIO;
}

}  // namespace rtp_transmission_manager_impl

void RtpTransmissionManager::AddLocalTrack(
    MediaType type,
    MediaStreamTrackInterface* track,
    MediaStreamInterface* stream,
    std::optional<uint32_t> track_number) {
  rtc::scoped_refptr<RtpSenderInterface> existing = FindSenderForTrack(track);
  if (existing) {
    for (const auto& transceiver : transceivers_) {
      for (const auto& entry : transceiver->senders()) {
        if (entry.proxy == existing)
          entry.internal->set_stream_ids({stream->id()});
      }
    }
    return;
  }
  RtpTransceiver::SenderEntry sender =
      CreateSender(type, track->id(), track, {stream->id()}, {});
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      type == MEDIA_TYPE_AUDIO ? GetAudioTransceiver() : GetVideoTransceiver();
  if (transceiver)
    transceiver->AddSender(sender);
  if (track_number)
    sender.internal->SetSsrc(*track_number);
}

void RtpTransmissionManager::AddAudioTrack(
    AudioTrack* track,
    MediaStreamInterface* stream,
    std::optional<uint32_t> track_number) {
  AddLocalTrack(MEDIA_TYPE_AUDIO, track, stream, track_number);
}

void RtpTransmissionManager::AddVideoTrack(
    VideoTrack* track,
    MediaStreamInterface* stream,
    std::optional<uint32_t> track_number) {
  AddLocalTrack(MEDIA_TYPE_VIDEO, track, stream, track_number);
}

void RtpTransmissionManager::RemoveLocalTrack(
    MediaType type,
    MediaStreamTrackInterface* track) {
  rtc::scoped_refptr<RtpSenderInterface> sender = FindSenderForTrack(track);
  if (!sender) {
    PC_LOG("rtp_transmission_manager", LS_WARNING)
        << "RtpSender for track with id " << track->id() << " doesn't exist";
    return;
  }
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      type == MEDIA_TYPE_AUDIO ? GetAudioTransceiver() : GetVideoTransceiver();
  if (transceiver)
    transceiver->RemoveSender(sender.get());
}

void RtpTransmissionManager::RemoveAudioTrack(AudioTrack* track,
                                              MediaStreamInterface*) {
  RemoveLocalTrack(MEDIA_TYPE_AUDIO, track);
}

void RtpTransmissionManager::RemoveVideoTrack(VideoTrack* track,
                                              MediaStreamInterface*) {
  RemoveLocalTrack(MEDIA_TYPE_VIDEO, track);
}

void RtpTransmissionManager::OnRemoteSenderAdded(
    const TrackInfo& info,
    rtc::scoped_refptr<MediaStream> stream) {
  const MediaType type = rtp_transmission_manager_impl::KindType(info.kind);
  PC_LOG("rtp_transmission_manager", LS_INFO)
      << "Creating " << rtp_transmission_manager_impl::MediaText(type)
      << " receiver for track_id=" << info.sender_id
      << " and stream_id=" << info.stream_id;
  if (type == MEDIA_TYPE_VIDEO)
    CreateVideoReceiver(std::move(stream), info);
  else
    CreateAudioReceiver(std::move(stream), info);
}

void RtpTransmissionManager::CreatePlanBReceiver(
    MediaType type,
    rtc::scoped_refptr<MediaStream> stream,
    const TrackInfo& info) {
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
  streams.push_back(rtc::scoped_refptr<MediaStreamInterface>(stream.get()));
  rtc::scoped_refptr<RtpReceiverInternal> receiver;
  if (type == MEDIA_TYPE_AUDIO) {
    receiver = AudioRtpReceiver::Create(worker_thread_, info.sender_id, streams,
                                        media_engine_);
  } else {
    receiver = VideoRtpReceiver::Create(worker_thread_, info.sender_id, streams,
                                        media_engine_);
  }
  receiver->SetTrackId(info.track_number);
  RtpTransceiver::ReceiverEntry entry{
      RtpReceiverProxyWithInternal::Create(signaling_thread_, receiver),
      receiver};
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      type == MEDIA_TYPE_AUDIO ? GetAudioTransceiver() : GetVideoTransceiver();
  if (transceiver)
    transceiver->AddReceiver(entry);
  if (observer_)
    observer_->OnAddTrack(entry.proxy, {stream});
  NoteUsageEvent(type == MEDIA_TYPE_AUDIO ? AUDIO_ADDED : VIDEO_ADDED);
}

void RtpTransmissionManager::CreateAudioReceiver(
    rtc::scoped_refptr<MediaStream> stream,
    const TrackInfo& info) {
  CreatePlanBReceiver(MEDIA_TYPE_AUDIO, std::move(stream), info);
}

void RtpTransmissionManager::CreateVideoReceiver(
    rtc::scoped_refptr<MediaStream> stream,
    const TrackInfo& info) {
  CreatePlanBReceiver(MEDIA_TYPE_VIDEO, std::move(stream), info);
}

void RtpTransmissionManager::OnRemoteSenderRemoved(
    const TrackInfo& info,
    MediaStreamInterface* stream) {
  const MediaType type = rtp_transmission_manager_impl::KindType(info.kind);
  PC_LOG("rtp_transmission_manager", LS_INFO)
      << "Removing " << rtp_transmission_manager_impl::MediaText(type)
      << " receiver for track_id=" << info.sender_id
      << " and stream_id=" << info.stream_id;
  rtc::scoped_refptr<RtpReceiverInterface> receiver =
      RemoveAndStopReceiver(info);
  if (stream) {
    if (type == MEDIA_TYPE_VIDEO) {
      if (auto track = stream->FindVideoTrack(info.sender_id))
        stream->RemoveTrack(track.get());
    } else {
      if (auto track = stream->FindAudioTrack(info.sender_id))
        stream->RemoveTrack(track.get());
    }
  }
  if (receiver && observer_)
    observer_->OnRemoveTrack(receiver);
}

rtc::scoped_refptr<RtpReceiverInterface>
RtpTransmissionManager::RemoveAndStopReceiver(const TrackInfo& info) {
  rtc::scoped_refptr<RtpReceiverInterface> receiver =
      FindReceiverById(info.sender_id);
  if (!receiver) {
    PC_LOG("rtp_transmission_manager", LS_WARNING)
        << "RtpReceiver for track with id " << info.sender_id
        << " doesn't exist";
    return nullptr;
  }
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->receivers()) {
      if (entry.proxy == receiver)
        entry.internal->SetTrackId(0);
    }
  }
  rtc::scoped_refptr<RtpTransceiver> transceiver =
      receiver->media_type() == MEDIA_TYPE_AUDIO ? GetAudioTransceiver()
                                                 : GetVideoTransceiver();
  if (transceiver)
    transceiver->RemoveReceiver(receiver.get());
  return receiver;
}

void RtpTransmissionManager::OnLocalSenderAdded(const TrackInfo& info) {
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->senders()) {
      if (entry.internal->id() != info.sender_id)
        continue;
      if (entry.internal->media_type() !=
          rtp_transmission_manager_impl::KindType(info.kind)) {
        PC_LOG("rtp_transmission_manager", LS_WARNING)
            << "An RtpSender has been configured in the local description "
               "with an unexpected media type";
        return;
      }
      entry.internal->set_stream_ids({info.stream_id});
      entry.internal->SetSsrc(info.track_number);
      return;
    }
  }
  PC_LOG("rtp_transmission_manager", LS_WARNING)
      << "An unknown RtpSender with id " << info.sender_id
      << " has been configured in the local description";
}

void RtpTransmissionManager::OnLocalSenderRemoved(const TrackInfo& info) {
  for (const auto& transceiver : transceivers_) {
    for (const auto& entry : transceiver->senders()) {
      if (entry.internal->id() != info.sender_id)
        continue;
      if (entry.internal->media_type() !=
          rtp_transmission_manager_impl::KindType(info.kind)) {
        PC_LOG("rtp_transmission_manager", LS_WARNING)
            << "An RtpSender has been configured in the local description "
               "with an unexpected media type";
        return;
      }
      entry.internal->SetSsrc(0);
      return;
    }
  }
}

}  // namespace vexo
