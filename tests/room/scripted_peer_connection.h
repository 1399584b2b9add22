// A peer connection double for the session mux: it records what the mux
// asks and completes offers and description requests only when a test says
// so, the way the real one answers later from its own threads.
#ifndef TESTS_ROOM_SCRIPTED_PEER_CONNECTION_H_
#define TESTS_ROOM_SCRIPTED_PEER_CONNECTION_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtc/ref_counted_object.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_session_description_factory.h"

namespace vexo {
namespace scripted_pc {

class ScriptedPeerConnection : public PeerConnectionInterface {
 public:
  struct AddedTrack {
    std::string track_id;
    bool with_init = false;
    size_t encodings = 0;
    std::vector<std::string> stream_ids;
  };
  struct PendingSet {
    rtc::scoped_refptr<SetSessionDescriptionObserver> observer;
    std::unique_ptr<SessionDescriptionInterface> desc;
    std::string text;
  };

  // Offers.
  void CreateOffer(CreateSessionDescriptionObserver* observer,
                   const OfferAnswerOptions& options) override {
    offers.emplace_back(observer);
    offer_options.push_back(options);
  }
  // Completes the oldest open offer request with `sdp`.
  void SucceedOffer(const std::string& sdp) {
    ASSERT_FALSE(offers.empty());
    rtc::scoped_refptr<CreateSessionDescriptionObserver> observer =
        offers.front();
    offers.erase(offers.begin());
    std::unique_ptr<SessionDescriptionInterface> desc =
        CreateSessionDescription(SdpType::kOffer, sdp, nullptr);
    ASSERT_TRUE(desc) << sdp;
    observer->OnSuccess(desc.release());
  }
  void FailOffer(const std::string& message) {
    ASSERT_FALSE(offers.empty());
    rtc::scoped_refptr<CreateSessionDescriptionObserver> observer =
        offers.front();
    offers.erase(offers.begin());
    observer->OnFailure(message);
  }

  // Local and remote descriptions.
  void SetLocalDescription(SetSessionDescriptionObserver* observer,
                           SessionDescriptionInterface* desc) override {
    local_sets.push_back(
        {rtc::scoped_refptr<SetSessionDescriptionObserver>(observer),
         std::unique_ptr<SessionDescriptionInterface>(desc), ""});
  }
  void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                            SessionDescriptionInterface* desc,
                            const std::string& text) override {
    remote_sets.push_back(
        {rtc::scoped_refptr<SetSessionDescriptionObserver>(observer),
         std::unique_ptr<SessionDescriptionInterface>(desc), text});
  }
  // Applies the oldest local description: the state becomes
  // have-local-offer.
  void SucceedLocal() {
    ASSERT_FALSE(local_sets.empty());
    PendingSet set = std::move(local_sets.front());
    local_sets.erase(local_sets.begin());
    local = std::move(set.desc);
    state = 1;
    set.observer->OnSuccess();
  }
  void FailLocal(const std::string& message) {
    ASSERT_FALSE(local_sets.empty());
    PendingSet set = std::move(local_sets.front());
    local_sets.erase(local_sets.begin());
    set.observer->OnFailure(message);
  }
  // Applies the oldest remote description; the state stays
  // have-local-offer, as the shared connection answers several times to
  // one local offer.
  void SucceedRemote() {
    ASSERT_FALSE(remote_sets.empty());
    PendingSet set = std::move(remote_sets.front());
    remote_sets.erase(remote_sets.begin());
    remote = std::move(set.desc);
    set.observer->OnSuccess();
  }
  std::string LastRemoteText() const {
    std::string text;
    if (!remote_sets.empty())
      remote_sets.back().desc->ToString(&text);
    return text;
  }

  const SessionDescriptionInterface* local_description() const override {
    return local.get();
  }
  const SessionDescriptionInterface* remote_description() const override {
    return remote.get();
  }
  int32_t signaling_state() override { return state; }

  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) override {
    added.push_back({track->id(), false, 0, stream_ids});
    return RTCError(RTCErrorType::UNSUPPORTED_OPERATION, "double");
  }
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const SendTrackInit& init,
      const std::vector<std::string>& stream_ids) override {
    added.push_back({track->id(), true, init.layers.size(), stream_ids});
    return RTCError(RTCErrorType::UNSUPPORTED_OPERATION, "double");
  }
  void RemoveStream(MediaStream* stream) override {
    removed_streams.push_back(stream ? stream->id() : "");
  }
  void SetStreamSubscribeType(const std::string& stream_id,
                              int32_t type) override {
    subscribe_types.emplace_back(stream_id, type);
  }
  void SetConnId(const std::string& conn_id) override {
    this->conn_id = conn_id;
  }
  void SetReportAudioVolumeParameters(
      const ReportAudioVolumeParameters& parameters) override {
    volume_intervals.push_back(parameters.interval_ms);
  }
  void Close() override { closed = true; }
  void GetStats(StatsReportCallback* callback) override {
    stats_callbacks.emplace_back(callback);
  }

  std::vector<rtc::scoped_refptr<CreateSessionDescriptionObserver>> offers;
  std::vector<OfferAnswerOptions> offer_options;
  std::vector<PendingSet> local_sets;
  std::vector<PendingSet> remote_sets;
  std::unique_ptr<SessionDescriptionInterface> local;
  std::unique_ptr<SessionDescriptionInterface> remote;
  int32_t state = 0;
  std::vector<AddedTrack> added;
  std::vector<std::string> removed_streams;
  std::vector<std::pair<std::string, int32_t>> subscribe_types;
  std::vector<rtc::scoped_refptr<StatsReportCallback>> stats_callbacks;
  std::string conn_id;
  std::vector<int32_t> volume_intervals;
  bool closed = false;
};

}  // namespace scripted_pc
}  // namespace vexo

#endif  // TESTS_ROOM_SCRIPTED_PEER_CONNECTION_H_
