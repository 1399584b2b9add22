/*
 * NBRAudioReceiveTrackProxyWithInternal: the thread proxy of an audio receive
 * track. Every operation of the kind's interface but config_flag runs on the
 * proxy's thread (the media engine's worker thread), inline when called there;
 * the caller blocks meanwhile (nbr_track_proxy.h). The proxy owns the wrapped
 * track and deletes it on that thread.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_PROXY_H_
#define MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_PROXY_H_

#include <memory>
#include <string>
#include <utility>

#include "media_engine/tracks/nbr_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRAudioReceiveTrackProxyWithInternal
    : public NBRTrackProxyWithInternal<NBRAudioReceiveTrackInterface> {
 public:
  NBRAudioReceiveTrackProxyWithInternal(
      rtc::Thread* thread,
      std::unique_ptr<NBRAudioReceiveTrackInterface> internal)
      : NBRTrackProxyWithInternal<NBRAudioReceiveTrackInterface>(
            thread,
            std::move(internal)) {
    set_destructor_location(
        NBR_PROXY_LOCATION("~NBRAudioReceiveTrackProxyWithInternal"));
  }

  bool set_output_volume(double volume) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_output_volume"), false,
        [this, volume] { return internal()->set_output_volume(volume); });
  }
  bool set_output_direction(NBRAudioOutputDirection direction) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_output_direction"),
                          false, [this, direction] {
                            return internal()->set_output_direction(direction);
                          });
  }
  int32_t get_parameters(AudioReceiveTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("get_parameters"), int32_t{1},
        [this, &params] { return internal()->get_parameters(params); });
  }
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override {
    NBRProxyInvokeVoid(thread_,
                       NBR_PROXY_LOCATION("set_jitter_buffer_minimum_delay"),
                       [this, delay_ms] {
                         internal()->set_jitter_buffer_minimum_delay(delay_ms);
                       });
  }
  void set_subscribe_event_session_id(uint16_t session_id) override {
    NBRProxyInvokeVoid(thread_,
                       NBR_PROXY_LOCATION("set_subscribe_event_session_id"),
                       [this, session_id] {
                         internal()->set_subscribe_event_session_id(session_id);
                       });
  }
  void set_event_observer(NBRTrackEventObserver* observer) override {
    NBRProxyInvokeVoid(
        thread_, NBR_PROXY_LOCATION("set_event_observer"),
        [this, observer] { internal()->set_event_observer(observer); });
  }
  int32_t rescale_stream_volume(double volume_percent,
                                int32_t fade_interval) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("rescale_stream_volume"),
                          int32_t{1}, [this, volume_percent, fade_interval] {
                            return internal()->rescale_stream_volume(
                                volume_percent, fade_interval);
                          });
  }
  int32_t set_mute(bool mute) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_mute"), int32_t{1},
                          [this, mute] { return internal()->set_mute(mute); });
  }
  int32_t set_receive_option(int32_t key, const VaeValue& value) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_receive_option"),
                          int32_t{-1}, [this, key, &value] {
                            return internal()->set_receive_option(key, value);
                          });
  }
  void set_sink_state(uint16_t code) override {
    NBRProxyInvokeVoid(thread_, NBR_PROXY_LOCATION("set_sink_state"),
                       [this, code] { internal()->set_sink_state(code); });
  }
  uint16_t sink_state() const override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("sink_state"),
                          uint16_t{0},
                          [this] { return internal()->sink_state(); });
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_AUDIO_RECEIVE_TRACK_PROXY_H_
