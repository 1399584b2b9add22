/*
 * Event relays of the media engine's tracks. A track hands its events to
 * its relay from media threads; the RTP sender or receiver attaches an
 * observer later, from the API or signaling thread. Events that arrive
 * while no observer is set are queued and replayed in arrival order, with
 * the relay's stored id, when one is set; none is dropped while waiting.
 *
 * Each relay also latches the first-packet value from its events and hands
 * it to a first-packet callback and a value observer, also when they are set
 * after the value arrived. A relay is itself an event observer, so relays
 * can be chained behind one another.
 *
 * Threads: every operation holds the relay's mutex, also while calling the
 * observers and the callback, so those must not call back into the same
 * relay.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_EVENT_RELAY_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_EVENT_RELAY_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace nbr {

// An event of a media engine track: kind, the steady-clock time of the
// event in ms, and the 16-bit value of the event's kind (the publish event
// session id of send kinds 0, 1, 2 and 8). Owned by whoever holds it last.
class NBRTrackEvent {
 public:
  NBRTrackEvent() = default;
  NBRTrackEvent(int32_t kind, int64_t value) : kind(kind), value(value) {}
  virtual ~NBRTrackEvent();

  int32_t kind = 0;
  int64_t value = 0;
  uint16_t short_value = 0;
};

// Receives a track's events with the number that accompanies each (the
// relay's media kind when replayed from its queue).
class NBRTrackEventObserver {
 public:
  virtual ~NBRTrackEventObserver() = default;
  // Takes the event over.
  virtual void OnEvent(int32_t number,
                       std::unique_ptr<NBRTrackEvent> event) = 0;
};

// The RTP sender's observer of the first packet sent (its time in ms).
class NBRSendTrackValueObserver {
 public:
  virtual ~NBRSendTrackValueObserver() = default;
  virtual void on_value(int64_t value) = 0;
};

// The RTP receiver's observer: told once when the track's first packet is
// known, with the media type (0 audio, 1 video).
class NBRReceiverObserver {
 public:
  virtual ~NBRReceiverObserver() = default;
  virtual void OnFirstPacketReceived(int32_t media_type) = 0;
};

// The relay of a send track's events; the stored id is the media kind (1
// audio, 2 video). Relays are observers themselves, so they chain.
class NBRSendTrackEventRelay : public NBRTrackEventObserver {
 public:
  explicit NBRSendTrackEventRelay(int32_t id = 0) : id_(id) {}
  ~NBRSendTrackEventRelay() override;

  // Every kind-3 event's value is latched and reported.
  void OnEvent(int32_t id, std::unique_ptr<NBRTrackEvent> event) override;
  void set_event_observer(NBRTrackEventObserver* observer);
  NBRTrackEventObserver* event_observer() const;
  void set_observer(NBRSendTrackValueObserver* observer);
  void set_first_packet_callback(std::function<void(int64_t)> callback);

 private:
  mutable std::mutex mutex_;
  const int32_t id_;
  NBRTrackEventObserver* observer_ = nullptr;
  NBRSendTrackValueObserver* value_observer_ = nullptr;
  std::deque<std::unique_ptr<NBRTrackEvent>> pending_;
  int64_t value_ = -1;
  std::function<void(int64_t)> first_packet_callback_;
};

// The relay of a receive track's events; the stored kind is the media kind:
// 1 audio, 2 video.
class NBRReceiveTrackEventRelay : public NBRTrackEventObserver {
 public:
  explicit NBRReceiveTrackEventRelay(int32_t kind) : kind_(kind) {}
  ~NBRReceiveTrackEventRelay() override;

  // The first kind-0 event's value is latched and reported.
  void OnEvent(int32_t id, std::unique_ptr<NBRTrackEvent> event) override;
  void set_event_observer(NBRTrackEventObserver* observer);
  NBRTrackEventObserver* event_observer() const;
  void set_observer(NBRReceiverObserver* observer);
  void set_first_packet_callback(std::function<void(int64_t)> callback);

 private:
  int32_t media_type() const { return kind_ == 1 ? 0 : 1; }

  mutable std::mutex mutex_;
  const int32_t kind_;
  NBRTrackEventObserver* observer_ = nullptr;
  NBRReceiverObserver* receiver_observer_ = nullptr;
  std::deque<std::unique_ptr<NBRTrackEvent>> pending_;
  int64_t value_ = -1;
  std::function<void(int64_t)> first_packet_callback_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_EVENT_RELAY_H_
