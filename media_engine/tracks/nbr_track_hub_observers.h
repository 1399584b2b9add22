/*
 * The event hub's observers of the tracks: they hand each record the hub
 * delivers for a track to that track's event relay, where the RTP sender or
 * receiver picks it up (queued until it attaches).
 *
 * A send record becomes an NBRTrackEvent (kind, time in ms as the
 * value, the record's 16-bit value); a receive record is handed on whole as
 * an NBRReceiveHubEvent (kind, time in ms as the value, and the record).
 * Both run on the hub's event thread; the relays hold their own mutex.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_HUB_OBSERVERS_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_HUB_OBSERVERS_H_

#include <stdint.h>

#include <memory>

#include "media_engine/engine/nbr_engine_event_hub.h"
#include "media_engine/tracks/nbr_track_event_relay.h"

namespace nbr {

// A receive-track event that carries the hub's whole record.
class NBRReceiveHubEvent : public NBRTrackEvent {
 public:
  explicit NBRReceiveHubEvent(NBRReceiveEventRecord record);
  const NBRReceiveEventRecord& record() const { return record_; }

 private:
  NBRReceiveEventRecord record_;
};

// Keeps the send relay alive while registered.
class NBRSendRelayHubObserver : public NBRSendEventObserver {
 public:
  explicit NBRSendRelayHubObserver(
      std::shared_ptr<NBRSendTrackEventRelay> relay);
  void on_event(uint32_t media_type,
                std::unique_ptr<NBRSendEventRecord> record) override;

 private:
  const std::shared_ptr<NBRSendTrackEventRelay> relay_;
};

// The receive relay is the track configuration's; the engine removes the
// registration before the track goes.
class NBRReceiveRelayHubObserver : public NBRReceiveEventObserver {
 public:
  explicit NBRReceiveRelayHubObserver(NBRReceiveTrackEventRelay* relay);
  void on_event(uint32_t media_type,
                std::unique_ptr<NBRReceiveEventRecord> record) override;

 private:
  NBRReceiveTrackEventRelay* const relay_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_HUB_OBSERVERS_H_
