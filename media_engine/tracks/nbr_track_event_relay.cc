#include "media_engine/tracks/nbr_track_event_relay.h"

#include <utility>

namespace nbr {

NBRTrackEvent::~NBRTrackEvent() = default;

NBRSendTrackEventRelay::~NBRSendTrackEventRelay() = default;

void NBRSendTrackEventRelay::OnEvent(int32_t id,
                                     std::unique_ptr<NBRTrackEvent> event) {
  if (!event)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (event->kind == 3) {
    value_ = event->value;
    if (first_packet_callback_)
      first_packet_callback_(value_);
    if (value_observer_)
      value_observer_->on_value(value_);
  }
  if (observer_)
    observer_->OnEvent(id, std::move(event));
  else
    pending_.push_back(std::move(event));
}

void NBRSendTrackEventRelay::set_event_observer(
    NBRTrackEventObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
  if (!observer_)
    return;
  while (!pending_.empty()) {
    std::unique_ptr<NBRTrackEvent> event = std::move(pending_.front());
    pending_.pop_front();
    observer_->OnEvent(id_, std::move(event));
  }
}

NBRTrackEventObserver* NBRSendTrackEventRelay::event_observer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observer_;
}

void NBRSendTrackEventRelay::set_observer(NBRSendTrackValueObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  value_observer_ = observer;
  if (value_observer_ && value_ > 0)
    value_observer_->on_value(value_);
}

void NBRSendTrackEventRelay::set_first_packet_callback(
    std::function<void(int64_t)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_packet_callback_ = std::move(callback);
  if (value_ > 0 && first_packet_callback_)
    first_packet_callback_(value_);
}

NBRReceiveTrackEventRelay::~NBRReceiveTrackEventRelay() = default;

void NBRReceiveTrackEventRelay::OnEvent(int32_t id,
                                        std::unique_ptr<NBRTrackEvent> event) {
  if (!event)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (event->kind == 0 && value_ == -1) {
    value_ = event->value;
    if (first_packet_callback_)
      first_packet_callback_(value_);
    if (receiver_observer_)
      receiver_observer_->OnFirstPacketReceived(media_type());
  }
  if (observer_)
    observer_->OnEvent(id, std::move(event));
  else
    pending_.push_back(std::move(event));
}

void NBRReceiveTrackEventRelay::set_event_observer(
    NBRTrackEventObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
  if (!observer_)
    return;
  while (!pending_.empty()) {
    std::unique_ptr<NBRTrackEvent> event = std::move(pending_.front());
    pending_.pop_front();
    observer_->OnEvent(kind_, std::move(event));
  }
}

NBRTrackEventObserver* NBRReceiveTrackEventRelay::event_observer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observer_;
}

void NBRReceiveTrackEventRelay::set_observer(NBRReceiverObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_observer_ = observer;
  if (receiver_observer_ && value_ > 0)
    receiver_observer_->OnFirstPacketReceived(media_type());
}

void NBRReceiveTrackEventRelay::set_first_packet_callback(
    std::function<void(int64_t)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_packet_callback_ = std::move(callback);
  if (value_ > 0 && first_packet_callback_)
    first_packet_callback_(value_);
}

}  // namespace nbr
