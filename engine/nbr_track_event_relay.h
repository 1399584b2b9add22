/*
 * Event relays of the media engine's tracks. A track hands its events to
 * its relay from media threads; the RTP sender or receiver attaches an
 * observer later, from the API or signaling thread. Events that arrive
 * while no observer is set are queued and replayed in arrival order, with
 * the relay's stored id, when one is set; none is dropped while waiting.
 *
 * Each relay also latches the first-packet value from its events and hands
 * it to a first-packet callback and a value observer, also when they are set
 * after the value arrived.
 *
 * Threads: every operation holds the relay's mutex, also while calling the
 * observers and the callback, so those must not call back into the same
 * relay.
 */
#ifndef ENGINE_NBR_TRACK_EVENT_RELAY_H_
#define ENGINE_NBR_TRACK_EVENT_RELAY_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace nbr {

// Kind, time stamp (ms) and the 16-bit value of the event's kind (the
// publish event session id of kinds 0, 1, 2 and 8).
struct NBRSendTrackEvent {
  int32_t kind = 0;
  int64_t value = 0;
  uint16_t short_value = 0;
};

class NBRSendTrackEventObserver {
 public:
  virtual ~NBRSendTrackEventObserver() = default;
  // Takes the event.
  virtual void on_event(int32_t id,
                        std::unique_ptr<NBRSendTrackEvent> event) = 0;
};

class NBRSendTrackValueObserver {
 public:
  virtual ~NBRSendTrackValueObserver() = default;
  virtual void on_value(int64_t value) = 0;
};

class NBRSendTrackEventRelay {
 public:
  explicit NBRSendTrackEventRelay(int32_t id = 0) : id_(id) {}
  virtual ~NBRSendTrackEventRelay();

  // A kind-3 event's value is latched and reported.
  virtual void on_event(int32_t id, std::unique_ptr<NBRSendTrackEvent> event);
  void set_event_observer(NBRSendTrackEventObserver* observer);
  NBRSendTrackEventObserver* observer() const;
  void set_value_observer(NBRSendTrackValueObserver* observer);
  void set_first_packet_callback(std::function<void(int64_t)> callback);

 private:
  mutable std::mutex mutex_;
  const int32_t id_;
  NBRSendTrackEventObserver* observer_ = nullptr;
  NBRSendTrackValueObserver* value_observer_ = nullptr;
  std::deque<std::unique_ptr<NBRSendTrackEvent>> pending_;
  int64_t value_ = 0;
  std::function<void(int64_t)> first_packet_callback_;
};

class NBRReceiveTrackEvent {
 public:
  NBRReceiveTrackEvent(int32_t kind, int64_t value)
      : kind(kind), value(value) {}
  virtual ~NBRReceiveTrackEvent() = default;
  int32_t kind;
  int64_t value;
};

class NBRReceiveTrackEventObserver {
 public:
  virtual ~NBRReceiveTrackEventObserver() = default;
  // May take the event; one left in `event` is destroyed afterwards.
  virtual void on_event(int32_t kind,
                        std::unique_ptr<NBRReceiveTrackEvent>* event) = 0;
};

class NBRReceiveTrackValueObserver {
 public:
  virtual ~NBRReceiveTrackValueObserver() = default;
  // True for a video relay (stored kind other than 1).
  virtual void on_value(bool video) = 0;
};

// The stored id is the media kind: 1 audio, 2 video.
class NBRReceiveTrackEventRelay {
 public:
  explicit NBRReceiveTrackEventRelay(int32_t kind) : kind_(kind) {}
  virtual ~NBRReceiveTrackEventRelay();

  // The first kind-0 event's value is latched and reported.
  virtual void on_event(int32_t id,
                        std::unique_ptr<NBRReceiveTrackEvent> event);
  void set_event_observer(NBRReceiveTrackEventObserver* observer);
  NBRReceiveTrackEventObserver* observer() const;
  void set_value_observer(NBRReceiveTrackValueObserver* observer);
  void set_first_packet_callback(std::function<void(int64_t)> callback);

 private:
  mutable std::mutex mutex_;
  const int32_t kind_;
  NBRReceiveTrackEventObserver* observer_ = nullptr;
  NBRReceiveTrackValueObserver* value_observer_ = nullptr;
  std::deque<std::unique_ptr<NBRReceiveTrackEvent>> pending_;
  int64_t value_ = -1;
  std::function<void(int64_t)> first_packet_callback_;
};

}  // namespace nbr

#endif  // ENGINE_NBR_TRACK_EVENT_RELAY_H_
