// RtpTransmissionManager owns a peer connection's transceivers and, through
// them, every RTP sender and receiver: it adds and removes tracks, creates
// senders, receivers and transceivers, answers the lookups of the
// offer/answer handler and relays the transceivers' negotiation-needed
// signals to the peer connection.
//
// Unified Plan makes one transceiver per track (reusing an idle one of the
// same kind first); Plan B keeps exactly one audio and one video transceiver,
// which the peer connection appends at initialisation (AddPlanBTransceiver),
// holding every sender and receiver of their kind.
//
// Used on the signaling thread only; it takes no lock.
#ifndef PC_PEER_CONNECTION_RTP_TRANSMISSION_MANAGER_H_
#define PC_PEER_CONNECTION_RTP_TRANSMISSION_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/scoped_refptr.h"
#include "base/rtc/slot_holder.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/rtp/rtp_transceiver.h"

namespace nbr {
class NBRMediaEngine;
}

namespace vexo {

class RtpTransmissionManager : public rtc::SlotHolder {
 public:
  // Usage bits noted in the peer connection's usage record.
  static constexpr int32_t AUDIO_ADDED = 8;
  static constexpr int32_t VIDEO_ADDED = 16;

  // `note_usage_event` receives the usage bits; `negotiation_needed` must not
  // be empty. The observer and the media engine are not owned.
  RtpTransmissionManager(bool is_unified_plan,
                         rtc::Thread* signaling_thread,
                         rtc::Thread* worker_thread,
                         std::function<void(int32_t)> note_usage_event,
                         PeerConnectionObserver* observer,
                         nbr::NBRMediaEngine* media_engine,
                         std::function<void()> negotiation_needed);
  ~RtpTransmissionManager() override;

  RtpTransmissionManager(const RtpTransmissionManager&) = delete;
  RtpTransmissionManager& operator=(const RtpTransmissionManager&) = delete;

  // Drops the observer; later notifications are skipped.
  void Close();
  bool closed() const { return closed_; }
  bool is_unified_plan() const { return is_unified_plan_; }

  // Plan B: the peer connection appends its audio, then video transceiver.
  void AddPlanBTransceiver(rtc::scoped_refptr<RtpTransceiver> transceiver);

  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      MediaStreamTrackInterface* track,
      const std::optional<SendTrackInit>& init,
      const std::vector<std::string>& stream_ids,
      std::optional<uint32_t> track_number);
  RTCError RemoveTrack(RtpSenderInterface* sender);
  // The Plan B way: a sender without a track in the transceiver of `kind`
  // ("audio" or "video"); null for another kind.
  rtc::scoped_refptr<RtpSenderInterface> CreateSender(
      const std::string& kind,
      const std::string& stream_id);
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiver>> AddTransceiver(
      MediaType media_type,
      MediaStreamTrackInterface* track,
      const RtpTransceiverInit& init,
      bool update_negotiation_needed);

  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSendersInternal()
      const;
  std::vector<rtc::scoped_refptr<RtpReceiverInterface>> GetReceiversInternal()
      const;
  std::vector<RtpTransceiver*> ListTransceiversInternal() const;

  // Lookups.
  rtc::scoped_refptr<RtpSenderInterface> FindSenderForTrack(
      MediaStreamTrackInterface* track) const;
  rtc::scoped_refptr<RtpSenderInterface> FindSenderById(
      const std::string& id) const;
  rtc::scoped_refptr<RtpReceiverInterface> FindReceiverById(
      const std::string& id) const;
  rtc::scoped_refptr<RtpTransceiver> FindTransceiverBySender(
      RtpSenderInterface* sender) const;
  rtc::scoped_refptr<RtpTransceiver> FindTransceiverByMid(
      const std::string& mid) const;
  rtc::scoped_refptr<RtpTransceiver> FindTransceiverByMLineIndex(
      size_t index) const;
  rtc::scoped_refptr<RtpTransceiver> FindFirstTransceiverForAddedTrack(
      MediaStreamTrackInterface* track) const;
  rtc::scoped_refptr<RtpTransceiver> GetAudioTransceiver() const;
  rtc::scoped_refptr<RtpTransceiver> GetVideoTransceiver() const;
  bool HasRtpSender(MediaType type) const;
  PeerConnectionObserver* Observer() const { return observer_; }

  // Plan B bookkeeping. What the offer/answer handler knows of one track of
  // a description: the track number (the media engine track id), stream id,
  // sender id and kind (0 and 1 audio, larger values video).
  struct TrackInfo {
    uint32_t track_number = 0;
    std::string stream_id;
    std::string sender_id;
    uint32_t kind = 0;
  };
  // A local stream's track: the existing sender only changes its stream;
  // otherwise a new sender joins the kind's transceiver.
  void AddAudioTrack(AudioTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_number);
  void AddVideoTrack(VideoTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_number);
  void RemoveAudioTrack(AudioTrack* track, MediaStreamInterface* stream);
  void RemoveVideoTrack(VideoTrack* track, MediaStreamInterface* stream);
  // A remote sender announced or withdrawn by the remote description.
  void OnRemoteSenderAdded(const TrackInfo& info,
                           rtc::scoped_refptr<MediaStream> stream);
  void OnRemoteSenderRemoved(const TrackInfo& info,
                             MediaStreamInterface* stream);
  // A local sender configured or dropped by the local description.
  void OnLocalSenderAdded(const TrackInfo& info);
  void OnLocalSenderRemoved(const TrackInfo& info);
  void CreateAudioReceiver(rtc::scoped_refptr<MediaStream> stream,
                           const TrackInfo& info);
  void CreateVideoReceiver(rtc::scoped_refptr<MediaStream> stream,
                           const TrackInfo& info);
  rtc::scoped_refptr<RtpReceiverInterface> RemoveAndStopReceiver(
      const TrackInfo& info);

  // Creation.
  RtpTransceiver::SenderEntry CreateSender(
      MediaType media_type,
      const std::string& id,
      MediaStreamTrackInterface* track,
      const std::vector<std::string>& stream_ids,
      const std::vector<RtpEncodingParameters>& send_encodings);
  RtpTransceiver::ReceiverEntry CreateReceiver(MediaType media_type,
                                               const std::string& id);
  rtc::scoped_refptr<RtpTransceiver> CreateAndAddTransceiver(
      RtpTransceiver::SenderEntry sender,
      RtpTransceiver::ReceiverEntry receiver);
  void NoteUsageEvent(int32_t event);
  void OnNegotiationNeeded();

  // One encoding per layer, in layer order: a default encoding carrying the
  // layer's settings. Only entries of the extra list (`extra_layers`) carry
  // their layer index over.
  static std::vector<RtpEncodingParameters> EncodingsFromLayers(
      const std::vector<SendLayer>& layers,
      bool extra_layers);

 private:
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrackUnifiedPlan(
      MediaStreamTrackInterface* track,
      const std::vector<std::string>& stream_ids,
      const std::optional<SendTrackInit>& init);
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrackPlanB(
      MediaStreamTrackInterface* track,
      const std::vector<std::string>& stream_ids,
      const std::optional<SendTrackInit>& init,
      std::optional<uint32_t> track_number);
  void ApplyAudioMLineMode(const SendTrackInit& init);
  void AddLocalTrack(MediaType type,
                     MediaStreamTrackInterface* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_number);
  void RemoveLocalTrack(MediaType type, MediaStreamTrackInterface* track);
  void CreatePlanBReceiver(MediaType type,
                           rtc::scoped_refptr<MediaStream> stream,
                           const TrackInfo& info);

  bool closed_ = false;
  const bool is_unified_plan_;
  rtc::Thread* const signaling_thread_;
  rtc::Thread* const worker_thread_;
  std::function<void(int32_t)> note_usage_event_;
  PeerConnectionObserver* observer_;
  nbr::NBRMediaEngine* const media_engine_;
  std::function<void()> negotiation_needed_;
  std::vector<rtc::scoped_refptr<RtpTransceiver>> transceivers_;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_RTP_TRANSMISSION_MANAGER_H_
