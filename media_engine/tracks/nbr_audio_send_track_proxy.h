/*
 * NBRAudioSendTrackProxyWithInternal: the thread proxy of an audio send track.
 * Every operation of the kind's interface but config_flag runs on the proxy's
 * thread (the media engine's worker thread), inline when called there; the
 * caller blocks meanwhile (nbr_track_proxy.h). The proxy owns the wrapped track
 * and deletes it on that thread.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_PROXY_H_
#define MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_PROXY_H_

#include <memory>
#include <string>
#include <utility>

#include "media_engine/tracks/nbr_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRAudioSendTrackProxyWithInternal
    : public NBRTrackProxyWithInternal<NBRAudioSendTrackInterface> {
 public:
  NBRAudioSendTrackProxyWithInternal(
      rtc::Thread* thread,
      std::unique_ptr<NBRAudioSendTrackInterface> internal)
      : NBRTrackProxyWithInternal<NBRAudioSendTrackInterface>(
            thread,
            std::move(internal)) {
    set_destructor_location(
        NBR_PROXY_LOCATION("~NBRAudioSendTrackProxyWithInternal"));
  }

  int32_t get_parameters(AudioSendTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("get_parameters"), int32_t{1},
        [this, &params] { return internal()->get_parameters(params); });
  }
  int32_t set_parameters(AudioSendTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_parameters"), int32_t{1},
        [this, &params] { return internal()->set_parameters(params); });
  }
  int32_t update_rtp_parameters(vexo::RtpParameters parameters) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("update_rtp_parameters"), int32_t{1},
        [this, &parameters] {
          return internal()->update_rtp_parameters(parameters);
        });
  }
  uint32_t ssrc() override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("ssrc"), uint32_t{0},
                          [this] { return internal()->ssrc(); });
  }
  int32_t set_mute(bool mute) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("set_mute"), int32_t{1},
                          [this, mute] { return internal()->set_mute(mute); });
  }
  void set_event_observer(NBRTrackEventObserver* observer) override {
    NBRProxyInvokeVoid(
        thread_, NBR_PROXY_LOCATION("set_event_observer"),
        [this, observer] { internal()->set_event_observer(observer); });
  }
  // Thread-safe in the track itself: called directly, so that a caller
  // holding its own lock never waits for the engine's thread.
  void set_publish_event_session_id(uint16_t session_id) override {
    internal()->set_publish_event_session_id(session_id);
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_AUDIO_SEND_TRACK_PROXY_H_
