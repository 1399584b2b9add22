/*
 * NBRAudioReceiveTrack: the track of one subscribed audio stream. It holds
 * the shared network transport pipeline (type 10) and the stream's audio
 * receive pipeline (type 5), links the first to the second and serves the
 * audio RTP receiver: playback volume and mute, output direction, volume
 * rescaling, the engine's minimum jitter-buffer delay, parameters, the
 * subscribe event session id, event observation, playout options of the
 * stream's output stream and the state of the application's playback sink.
 *
 * Lives on the media engine's worker thread (nbr_tracks.h).
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_H_
#define MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_H_

#include <memory>

#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRAudioReceiveTrack : public NBRAudioReceiveTrackInterface {
 public:
  NBRAudioReceiveTrack(std::shared_ptr<NBRTrackConfig> config,
                       NBRMediaEngine* media_engine);
  ~NBRAudioReceiveTrack() override;

  void release_pipelines() override;
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) override;
  bool link_pipelines() override;
  int32_t set_state(int32_t state) override;
  int32_t update_remote_sdp(const NBRTrackMediaDescription* desc) override;
  bool config_flag() const override;

  bool set_output_volume(double volume) override;
  bool set_output_direction(NBRAudioOutputDirection direction) override;
  int32_t get_parameters(AudioReceiveTrackParams& params) override;
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override;
  void set_subscribe_event_session_id(uint16_t session_id) override;
  void set_event_observer(NBRTrackEventObserver* observer) override;
  int32_t rescale_stream_volume(double volume_percent,
                                int32_t fade_interval) override;
  int32_t set_mute(bool mute) override;
  int32_t set_receive_option(int32_t key, const VaeValue& value) override;
  void set_sink_state(uint16_t code) override { sink_state_ = code; }
  uint16_t sink_state() const override { return sink_state_; }

  double output_volume() const { return output_volume_; }
  bool muted() const { return muted_; }

 private:
  void release_own_pipelines();
  void apply_volume(double volume);
  NBRAudioReceiveTrackConfig* kind_config() const;

  std::shared_ptr<NBRPipeline> kept_pipeline_;
  double output_volume_ = 1.0;
  bool muted_ = false;
  uint16_t sink_state_ = 0;
};

// The audio receive pipeline's configuration record built from a track's.
std::shared_ptr<NBRAudioReceivePipelineConfig>
make_audio_receive_pipeline_config(const NBRAudioReceiveTrackConfig& config);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_H_
