// The engine component in slot 32 that runs the streams of the
// room-independent stream API: one push stream of the local media
// (RtcPublisher) and any number of played public streams (RtcSubscriber),
// kept by stream id. It hands each new stream the engine's current
// signaling connection, asks the signaling manager to connect (bus type
// 0x1002a) when a stream starts, keeps at most one push stream and none
// while the room layer holds the main stream (the room manager's
// LocalStreamOwner), and stops the push stream when another client pushed
// the same stream.
//
// Threads: every operation runs on the engine's worker queue and takes no
// lock; the two bus handlers (0x1000e notices, 0x1000d acknowledgements)
// run on the publishing thread and only post guarded tasks there. The
// destructor closes the liveness guard first, so no handler or task runs
// afterwards.
#ifndef ROOM_STREAM_MANAGER_RTC_STREAM_MANAGER_H_
#define ROOM_STREAM_MANAGER_RTC_STREAM_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/manager/local_stream_owner.h"
#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_publisher.h"
#include "room/stream_manager/rtc_stream_media.h"
#include "room/stream_manager/rtc_subscriber.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class PCSessionMux;

// The room manager's exclusivity state of the local main stream.
using RoomExclusivityState = LocalStreamOwner;

class StreamManager : public RtcStreamEventSink {
 public:
  explicit StreamManager(const EngineContextRef& engine);
  ~StreamManager() override;
  StreamManager(const StreamManager&) = delete;
  StreamManager& operator=(const StreamManager&) = delete;

  // Takes the room manager's exclusivity state and the session mux.
  virtual void Startup();
  // Removes every stream.
  virtual void Shutdown();

  // Null when the media manager is gone or makes no media stream.
  virtual std::shared_ptr<RtcPublisher> CreatePublisher(
      const std::string& stream_id);
  virtual std::shared_ptr<RtcSubscriber> CreateSubscriber(
      const std::string& stream_id);
  virtual std::shared_ptr<RtcPublisher> FindPublisher(
      const std::string& stream_id);
  virtual std::shared_ptr<RtcSubscriber> FindSubscriber(
      const std::string& stream_id);
  virtual void RemovePublisher(const std::string& stream_id);
  virtual void RemoveSubscriber(const std::string& stream_id);
  // False when the exclusivity state is gone or held.
  virtual bool TryLockPushStream(const std::string& stream_id);
  virtual bool UnlockPushStream(const std::string& stream_id);
  // Clears every publisher and stops every subscriber; the push stream id
  // and the lock stay.
  virtual void RemoveAll();
  void OnStreamPushedByOther() override;

  void StartPushStream(const std::string& stream_id, const std::string& token);
  void StopPushStream();
  void StartPlayPublicStream(const std::string& public_stream_id,
                             const std::string& token,
                             const PublicStreamPlayOptions& options);
  void StopPlayPublicStream(const std::string& public_stream_id);

  // Adds the entries of every publisher, then of every subscriber.
  void FillStreamStats(StreamStatsMap* stats);
  void CollectStreamStats(StreamStatsMap* stats) { FillStreamStats(stats); }

  // The engine's internal event handler; the manager calls nothing on it.
  void SetEventSink(void* sink) { event_sink_.store(sink); }
  void* event_sink() const { return event_sink_.load(); }
  // Where the media streams of new publishers and subscribers come from
  // (the engine's media manager from its start to its shut-down); held
  // weakly, so a media manager that went makes the create operations
  // refuse. Safe from any thread.
  void SetMediaManager(std::weak_ptr<StreamMediaManager> media_manager);
  // Forgets the media manager when it is this one (a later one stays).
  void ClearMediaManager(const StreamMediaManager* media_manager);
  // The media manager's context of the stream of `key`; empty without a
  // media manager or when it knows no such stream. Safe from any thread.
  std::shared_ptr<MediaStreamDescription> GetMediaStreamContext(
      const StreamKey& key) const;

  bool running() const { return running_.load(); }
  const std::string& push_stream_id() const { return push_stream_id_; }
  const std::string& connection_id() const { return connection_id_; }
  uint32_t no_connection() const { return no_connection_; }
  size_t publisher_count() const { return publishers_.size(); }
  size_t subscriber_count() const { return subscribers_.size(); }

 private:
  void OnSignalingNotice(const BusMessage& message);
  void OnSignalingAck(const BusMessage& message);
  void PostGuardedTask(std::function<void()> task,
                       const SourceLocation& location);
  void PostConnectRequest();
  std::shared_ptr<MediaStreamDescription> MakeDescription(
      const std::string& stream_id,
      bool publisher) const;

  EngineContextRef engine_;
  LivenessGuard guard_;
  std::string subscriber_name_;
  std::string connection_id_;
  uint32_t no_connection_ = 1;
  std::map<std::string, std::shared_ptr<RtcPublisher>> publishers_;
  std::map<std::string, std::shared_ptr<RtcSubscriber>> subscribers_;
  std::weak_ptr<PCSessionMux> session_mux_;
  std::weak_ptr<RoomExclusivityState> exclusivity_;
  std::shared_ptr<StreamMediaManager> media_manager() const;

  mutable std::mutex media_mutex_;
  std::weak_ptr<StreamMediaManager> media_manager_;
  std::atomic<void*> event_sink_{nullptr};
  std::string push_stream_id_;
  std::atomic<bool> running_{false};
};

// Component steps of slot 32.
void CreateStreamManager(const EngineContextRef& engine);
void StartStreamManager(const EngineContextRef& engine);
void StopStreamManager(const EngineContextRef& engine);
void DestroyStreamManager(const EngineContextRef& engine);
// The component of slot 32, or empty.
std::shared_ptr<StreamManager> GetStreamManager(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_STREAM_MANAGER_RTC_STREAM_MANAGER_H_
