/*
 * NBRVideoSendTrack: the track of one published video stream. It holds the
 * stream's video input (type 6) and video encode (type 7) pipelines and the
 * shared network transport pipeline (type 10), links input -> encode ->
 * network and answers the video RTP sender for parameters, SSRC, mute, the
 * publish event session id and event observation.
 *
 * Lives on the media engine's worker thread (nbr_tracks.h).
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_H_
#define MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_H_

#include <memory>

#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRVideoSendTrack : public NBRVideoSendTrackInterface {
 public:
  NBRVideoSendTrack(std::shared_ptr<NBRTrackConfig> config,
                    NBRMediaEngine* media_engine);
  ~NBRVideoSendTrack() override;

  void release_pipelines() override;
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) override;
  bool link_pipelines() override;
  int32_t set_state(int32_t state) override;
  int32_t update_remote_sdp(const NBRTrackMediaDescription* desc) override;
  bool config_flag() const override;

  int32_t get_parameters(VideoSendTrackParams& params) override;
  int32_t update_rtp_parameters(vexo::RtpParameters parameters) override;
  uint32_t ssrc() override;
  int32_t set_mute(bool mute) override;
  void set_publish_event_session_id(uint16_t session_id) override;
  void set_event_observer(NBRTrackEventObserver* observer) override;

 private:
  void release_own_pipelines();
  NBRVideoSendTrackConfig* kind_config() const;
};

std::shared_ptr<NBRVideoInputPipelineConfig> make_video_input_pipeline_config(
    const NBRVideoSendTrackConfig& config);
std::shared_ptr<NBRVideoEncodePipelineConfig> make_video_encode_pipeline_config(
    const NBRVideoSendTrackConfig& config);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_H_
