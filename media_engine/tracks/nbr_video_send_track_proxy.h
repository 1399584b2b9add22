/*
 * NBRVideoSendTrackProxyWithInternal: the thread proxy of a video send track.
 * Every operation of the kind's interface but config_flag runs on the proxy's
 * thread (the media engine's worker thread), inline when called there; the
 * caller blocks meanwhile (nbr_track_proxy.h). The proxy owns the wrapped track
 * and deletes it on that thread.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_PROXY_H_
#define MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_PROXY_H_

#include <memory>
#include <string>
#include <utility>

#include "media_engine/tracks/nbr_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

class NBRVideoSendTrackProxyWithInternal
    : public NBRTrackProxyWithInternal<NBRVideoSendTrackInterface> {
 public:
  NBRVideoSendTrackProxyWithInternal(
      rtc::Thread* thread,
      std::unique_ptr<NBRVideoSendTrackInterface> internal)
      : NBRTrackProxyWithInternal<NBRVideoSendTrackInterface>(
            thread,
            std::move(internal)) {
    set_destructor_location(
        NBR_PROXY_LOCATION("~NBRVideoSendTrackProxyWithInternal"));
  }

  int32_t get_parameters(VideoSendTrackParams& params) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("get_parameters"), int32_t{1},
        [this, &params] { return internal()->get_parameters(params); });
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
  void set_publish_event_session_id(uint16_t session_id) override {
    NBRProxyInvokeVoid(thread_,
                       NBR_PROXY_LOCATION("set_publish_event_session_id"),
                       [this, session_id] {
                         internal()->set_publish_event_session_id(session_id);
                       });
  }
  void set_event_observer(NBRTrackEventObserver* observer) override {
    NBRProxyInvokeVoid(
        thread_, NBR_PROXY_LOCATION("set_event_observer"),
        [this, observer] { internal()->set_event_observer(observer); });
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_VIDEO_SEND_TRACK_PROXY_H_
