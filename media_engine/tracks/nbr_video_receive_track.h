/*
 * NBRVideoReceiveTrack: the track of one subscribed video stream. It holds
 * the shared network transport pipeline (type 10), the stream's video
 * decode (type 8) and video output (type 9) pipelines, links network ->
 * decode -> output and serves the video RTP receiver: where decoded and
 * encoded frames go, the decoder controller, the stream direction, A/V
 * synchronisation with an audio track, parameters, the subscribe event
 * session id and event observation.
 *
 * Lives on the media engine's worker thread (nbr_tracks.h). The encoded
 * frame sink slot is also read by the decode thread: a sink is swapped out
 * of the slot under the slot's mutex before the track lets it go.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_H_
#define MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_H_

#include <memory>
#include <string>

#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRVideoReceiveTrack : public NBRVideoReceiveTrackInterface {
 public:
  NBRVideoReceiveTrack(std::shared_ptr<NBRTrackConfig> config,
                       NBRMediaEngine* media_engine);
  ~NBRVideoReceiveTrack() override;

  void release_pipelines() override;
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) override;
  bool link_pipelines() override;
  int32_t set_state(int32_t state) override;
  int32_t update_remote_sdp(const NBRTrackMediaDescription* desc) override;
  bool config_flag() const override;

  int32_t get_parameters(VideoReceiveTrackParams& params) override;
  int32_t set_parameters(VideoReceiveTrackParams& params) override;
  int32_t update_parameters(vexo::RtpParameters parameters) override;
  void set_subscribe_event_session_id(uint16_t session_id) override;
  void update_subscribe_params(NBRVideoSubscribeParams params) override;
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override;
  void set_event_observer(NBRTrackEventObserver* observer) override;
  int32_t set_video_sink(vexo::VideoSinkInterface* sink) override;
  int32_t set_video_render(std::shared_ptr<NBRVideoRender> render) override;
  bool has_video_render() override;
  int32_t set_video_encoded_sink(
      std::shared_ptr<NBREncodedFrameSink> sink) override;
  int32_t set_video_decoder_controller(
      std::shared_ptr<NBRVideoDecoderController> controller) override;
  int32_t set_mute(bool mute) override;
  int32_t set_stream_direction(int32_t direction) override;
  int32_t set_avsync_stream_id(std::string stream_id) override;

  // Hands a render surface to the decode pipeline's decoder, when there is
  // a decode pipeline.
  void set_decode_surface(void* surface);

 private:
  void release_own_pipelines();
  NBRVideoReceiveTrackConfig* kind_config() const;

  std::shared_ptr<NBREncodedFrameSink> encoded_sink_;
};

// The decode and output pipelines' configuration records built from a
// track's.
std::shared_ptr<NBRVideoDecodePipelineConfig> make_video_decode_pipeline_config(
    const NBRVideoReceiveTrackConfig& config);
std::shared_ptr<NBRVideoOutputPipelineConfig> make_video_output_pipeline_config(
    const NBRVideoReceiveTrackConfig& config);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_H_
