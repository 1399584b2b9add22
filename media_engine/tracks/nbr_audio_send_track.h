/*
 * NBRAudioSendTrack: the track of one published audio stream. It holds the
 * stream's audio send pipeline (type 4) and the shared network transport
 * pipeline (type 10), links the first to the second and answers the audio
 * RTP sender for parameters, SSRC, mute and event observation.
 *
 * Lives on the media engine's worker thread (nbr_tracks.h).
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_H_
#define MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_H_

#include <memory>

#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRAudioSendTrack : public NBRAudioSendTrackInterface {
 public:
  NBRAudioSendTrack(std::shared_ptr<NBRTrackConfig> config,
                    NBRMediaEngine* media_engine);
  ~NBRAudioSendTrack() override;

  void release_pipelines() override;
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) override;
  bool link_pipelines() override;
  int32_t set_state(int32_t state) override;
  int32_t update_remote_sdp(const NBRTrackMediaDescription* desc) override;
  bool config_flag() const override;

  int32_t get_parameters(AudioSendTrackParams& params) override;
  int32_t set_parameters(AudioSendTrackParams& params) override;
  int32_t update_rtp_parameters(vexo::RtpParameters parameters) override;
  uint32_t ssrc() override;
  int32_t set_mute(bool mute) override;
  void set_event_observer(NBRTrackEventObserver* observer) override;
  // Sets the input stream's option 10016 (the audio engine's route tag of
  // the stream's encoded frames); the stream serialises its options itself.
  void set_publish_event_session_id(uint16_t session_id) override;

 private:
  void release_own_pipelines();
  NBRAudioSendTrackConfig* kind_config() const;
};

// The audio send pipeline's configuration record built from a track's.
std::shared_ptr<NBRAudioSendPipelineConfig> make_audio_send_pipeline_config(
    const NBRAudioSendTrackConfig& config);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_H_
