/*
 * NBRVideoReceiveTrackProxyWithInternal: the thread proxy of a video receive
 * track. Every operation of the kind's interface but config_flag runs on the
 * proxy's thread (the media engine's worker thread), inline when called there;
 * the caller blocks meanwhile (nbr_track_proxy.h). The proxy owns the wrapped
 * track and deletes it on that thread.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_PROXY_H_
#define MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_PROXY_H_

#include <memory>
#include <string>
#include <utility>

#include "media_engine/tracks/nbr_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRVideoReceiveTrackProxyWithInternal
    : public NBRTrackProxyWithInternal<NBRVideoReceiveTrackInterface> {
 public:
  NBRVideoReceiveTrackProxyWithInternal(
      rtc::Thread* thread,
      std::unique_ptr<NBRVideoReceiveTrackInterface> internal)
      : NBRTrackProxyWithInternal<NBRVideoReceiveTrackInterface>(
            thread,
            std::move(internal)) {
    set_destructor_location(
        NBR_PROXY_LOCATION("~NBRVideoReceiveTrackProxyWithInternal"));
  }

  int32_t get_parameters(VideoReceiveTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("get_parameters"), int32_t{1},
        [this, &params] { return internal()->get_parameters(params); });
  }
  int32_t set_parameters(VideoReceiveTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_parameters"), int32_t{1},
        [this, &params] { return internal()->set_parameters(params); });
  }
  int32_t update_parameters(vexo::RtpParameters parameters) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("update_parameters"),
                          int32_t{1}, [this, &parameters] {
                            return internal()->update_parameters(parameters);
                          });
  }
  void set_subscribe_event_session_id(uint16_t session_id) override {
    NBRProxyInvokeVoid(thread_,
                       NBR_PROXY_LOCATION("set_subscribe_event_session_id"),
                       [this, session_id] {
                         internal()->set_subscribe_event_session_id(session_id);
                       });
  }
  void update_subscribe_params(NBRVideoSubscribeParams params) override {
    NBRProxyInvokeVoid(
        thread_, NBR_PROXY_LOCATION("update_subscribe_params"),
        [this, &params] { internal()->update_subscribe_params(params); });
  }
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override {
    NBRProxyInvokeVoid(thread_,
                       NBR_PROXY_LOCATION("set_jitter_buffer_minimum_delay"),
                       [this, delay_ms] {
                         internal()->set_jitter_buffer_minimum_delay(delay_ms);
                       });
  }
  void set_event_observer(NBRTrackEventObserver* observer) override {
    NBRProxyInvokeVoid(
        thread_, NBR_PROXY_LOCATION("set_event_observer"),
        [this, observer] { internal()->set_event_observer(observer); });
  }
  int32_t set_video_sink(vexo::VideoSinkInterface* sink) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_video_sink"), int32_t{1},
        [this, sink] { return internal()->set_video_sink(sink); });
  }
  int32_t set_video_render(std::shared_ptr<NBRVideoRender> render) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_video_render"), int32_t{1},
        [this, &render] {
          return internal()->set_video_render(std::move(render));
        });
  }
  bool has_video_render() override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("has_video_render"),
                          false,
                          [this] { return internal()->has_video_render(); });
  }
  int32_t set_video_encoded_sink(
      std::shared_ptr<NBREncodedFrameSink> sink) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_video_encoded_sink"), int32_t{1},
        [this, &sink] {
          return internal()->set_video_encoded_sink(std::move(sink));
        });
  }
  int32_t set_video_decoder_controller(
      std::shared_ptr<NBRVideoDecoderController> controller) override {
    return NBRProxyInvoke(thread_,
                          NBR_PROXY_LOCATION("set_video_decoder_controller"),
                          int32_t{1}, [this, &controller] {
                            return internal()->set_video_decoder_controller(
                                std::move(controller));
                          });
  }
  int32_t set_mute(bool mute) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_mute"), int32_t{1},
                          [this, mute] { return internal()->set_mute(mute); });
  }
  int32_t set_stream_direction(int32_t direction) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_stream_direction"),
                          int32_t{1}, [this, direction] {
                            return internal()->set_stream_direction(direction);
                          });
  }
  int32_t set_avsync_stream_id(std::string stream_id) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_avsync_stream_id"),
                          int32_t{1}, [this, &stream_id] {
                            return internal()->set_avsync_stream_id(stream_id);
                          });
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_VIDEO_RECEIVE_TRACK_PROXY_H_
