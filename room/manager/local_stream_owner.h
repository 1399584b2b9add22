// The publish-room arbiter: decides which room of an engine may publish the
// engine's one local main stream and one local screen stream, keeps the set of
// joined rooms, and tells its observers when the last room left, when a room's
// publish was acknowledged and when a room gave the main stream back. One per
// engine, owned by the room manager.
//
// The owner ids, the claim and the joined set are not locked: the rooms call
// from the engine's worker queue. The observer set is guarded by a
// writer-preferring gate (notifications walk it under the reader side).
#ifndef ROOM_MANAGER_LOCAL_STREAM_OWNER_H_
#define ROOM_MANAGER_LOCAL_STREAM_OWNER_H_

#include <string>
#include <unordered_set>

#include "base/engine/reader_writer_gate.h"
#include "room/shared_observer.h"

namespace vexo {

class LocalStreamObserver {
 public:
  virtual ~LocalStreamObserver() = default;
  virtual void OnAllRoomsLeft() = 0;
  virtual void OnStreamPublished(const std::string& room_id) = 0;
  virtual void OnMainStreamReleased() = 0;
};

// What the owner asks of the room that holds the main stream.
class LocalStreamHolder {
 public:
  virtual ~LocalStreamHolder() = default;
  // Whether the audio or the video of the room's local main stream is on.
  virtual bool IsMainStreamMediaEnabled() = 0;
  virtual int Unpublish() = 0;
};

class MainStreamClaimInterface {
 public:
  virtual ~MainStreamClaimInterface() = default;
  virtual bool ClaimMainStream(const std::string& id) = 0;
  virtual bool ReleaseMainStreamClaim(const std::string& id) = 0;
};

class LocalStreamOwnerInterface {
 public:
  virtual ~LocalStreamOwnerInterface() = default;
  // `observer` points at the room's LocalStreamHolder.
  virtual int AcquireMainStream(const std::string& room_id,
                                const SharedObserverRef& observer) = 0;
  virtual int ReleaseMainStream(const std::string& room_id) = 0;
  virtual int NotifyStreamPublished(const std::string& room_id) = 0;
  virtual int NotifyMainStreamReleased() = 0;
  virtual int AcquireScreenStream(const std::string& room_id) = 0;
  virtual int ReleaseScreenStream(const std::string& room_id) = 0;
  virtual int AddJoinedRoom(const std::string& room_id) = 0;
  virtual int RemoveJoinedRoom(const std::string& room_id) = 0;
  virtual bool ClaimMainStream(const std::string& id) = 0;
  virtual bool ReleaseMainStreamClaim(const std::string& id) = 0;
};

class PublishRoomArbiter : public LocalStreamOwnerInterface,
                           public MainStreamClaimInterface {
 public:
  PublishRoomArbiter();
  ~PublishRoomArbiter() override;

  // 0 granted, -1 refused (also when `room_id` owns it already).
  int AcquireMainStream(const std::string& room_id,
                        const SharedObserverRef& observer) override;
  int ReleaseMainStream(const std::string& room_id) override;
  int NotifyStreamPublished(const std::string& room_id) override;
  int NotifyMainStreamReleased() override;
  int AcquireScreenStream(const std::string& room_id) override;
  int ReleaseScreenStream(const std::string& room_id) override;
  int AddJoinedRoom(const std::string& room_id) override;
  int RemoveJoinedRoom(const std::string& room_id) override;
  bool ClaimMainStream(const std::string& id) override;
  bool ReleaseMainStreamClaim(const std::string& id) override;

  void AddObserver(LocalStreamObserver* observer);
  void RemoveObserver(LocalStreamObserver* observer);

  const std::string& main_owner() const { return main_owner_; }
  const std::string& screen_owner() const { return screen_owner_; }
  size_t joined_room_count() const { return joined_rooms_.size(); }

 private:
  std::unordered_set<std::string> joined_rooms_;
  std::string main_owner_;
  std::string screen_owner_;
  SharedObserverRef main_owner_observer_;
  std::string main_stream_claim_;
  std::unordered_set<LocalStreamObserver*> observers_;
  ReaderWriterGate gate_;
};

// The room API's name of the arbiter.
using LocalStreamOwner = PublishRoomArbiter;

}  // namespace vexo

#endif  // ROOM_MANAGER_LOCAL_STREAM_OWNER_H_
