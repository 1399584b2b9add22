#include "media_engine/tracks/nbr_track_hub_observers.h"

#include <utility>

namespace nbr {

NBRReceiveHubEvent::NBRReceiveHubEvent(NBRReceiveEventRecord record)
    : NBRTrackEvent(record.kind, record.time_ms), record_(std::move(record)) {}

NBRSendRelayHubObserver::NBRSendRelayHubObserver(
    std::shared_ptr<NBRSendTrackEventRelay> relay)
    : relay_(std::move(relay)) {}

void NBRSendRelayHubObserver::on_event(
    uint32_t media_type,
    std::unique_ptr<NBRSendEventRecord> record) {
  if (!relay_ || !record)
    return;
  auto event = std::make_unique<NBRTrackEvent>();
  event->kind = record->kind;
  event->value = record->time_ms;
  event->short_value = record->value;
  relay_->OnEvent(static_cast<int32_t>(media_type), std::move(event));
}

NBRReceiveRelayHubObserver::NBRReceiveRelayHubObserver(
    NBRReceiveTrackEventRelay* relay)
    : relay_(relay) {}

void NBRReceiveRelayHubObserver::on_event(
    uint32_t media_type,
    std::unique_ptr<NBRReceiveEventRecord> record) {
  if (!relay_ || !record)
    return;
  relay_->OnEvent(static_cast<int32_t>(media_type),
                  std::make_unique<NBRReceiveHubEvent>(std::move(*record)));
}

}  // namespace nbr
