#include "room/manager/local_stream_owner.h"

namespace vexo {

PublishRoomArbiter::PublishRoomArbiter() {
  joined_rooms_.max_load_factor(1.0f);
  observers_.max_load_factor(1.0f);
}

PublishRoomArbiter::~PublishRoomArbiter() = default;

int PublishRoomArbiter::AcquireMainStream(const std::string& room_id,
                                          const SharedObserverRef& observer) {
  if (!main_owner_.empty()) {
    if (main_owner_ == room_id)
      return -1;
    {
      SharedObserverReadLock<LocalStreamHolder> holder(main_owner_observer_);
      if (!holder.get() || holder.get()->IsMainStreamMediaEnabled())
        return -1;
      holder.get()->Unpublish();
    }
    main_owner_observer_ = observer;
    main_owner_ = room_id;
    return 0;
  }
  if (!main_stream_claim_.empty())
    return -1;
  main_owner_observer_ = observer;
  main_owner_ = room_id;
  return 0;
}

int PublishRoomArbiter::ReleaseMainStream(const std::string& room_id) {
  if (!main_owner_.empty() && main_owner_ == room_id) {
    main_owner_.clear();
    return 0;
  }
  return -1;
}

int PublishRoomArbiter::NotifyStreamPublished(const std::string& room_id) {
  GateReadScope scope(gate_);
  for (LocalStreamObserver* observer : observers_)
    observer->OnStreamPublished(room_id);
  return 0;
}

int PublishRoomArbiter::NotifyMainStreamReleased() {
  GateReadScope scope(gate_);
  for (LocalStreamObserver* observer : observers_)
    observer->OnMainStreamReleased();
  return 0;
}

int PublishRoomArbiter::AcquireScreenStream(const std::string& room_id) {
  if (!screen_owner_.empty() && screen_owner_ != room_id)
    return -1;
  screen_owner_ = room_id;
  return 0;
}

int PublishRoomArbiter::ReleaseScreenStream(const std::string& room_id) {
  if (!screen_owner_.empty() && screen_owner_ == room_id) {
    screen_owner_.clear();
    return 0;
  }
  return -1;
}

int PublishRoomArbiter::AddJoinedRoom(const std::string& room_id) {
  joined_rooms_.insert(room_id);
  return 0;
}

int PublishRoomArbiter::RemoveJoinedRoom(const std::string& room_id) {
  joined_rooms_.erase(room_id);
  if (joined_rooms_.empty()) {
    GateReadScope scope(gate_);
    for (LocalStreamObserver* observer : observers_)
      observer->OnAllRoomsLeft();
  }
  return 0;
}

bool PublishRoomArbiter::ClaimMainStream(const std::string& id) {
  if (!main_owner_.empty() || !main_stream_claim_.empty())
    return false;
  main_stream_claim_ = id;
  return true;
}

bool PublishRoomArbiter::ReleaseMainStreamClaim(const std::string& id) {
  if (!main_stream_claim_.empty() && main_stream_claim_ == id) {
    main_stream_claim_.clear();
    return true;
  }
  return false;
}

void PublishRoomArbiter::AddObserver(LocalStreamObserver* observer) {
  GateWriteScope scope(gate_);
  observers_.insert(observer);
}

void PublishRoomArbiter::RemoveObserver(LocalStreamObserver* observer) {
  GateWriteScope scope(gate_);
  observers_.erase(observer);
}

}  // namespace vexo
