/*
 * NBREngineEventHub: turns the node messages about a track's media (first
 * frames, frame sizes, decoder changes, stream state reports...) into event
 * records and hands each to the observer the track registered, on the media
 * engine's event thread.
 *
 * Threads and locks: on_message runs on whatever thread dispatches the
 * message; registration runs on the engine's thread; deliveries run on the
 * event thread. The hub mutex guards both observer maps, including the
 * lookups of deliveries. Receive deliveries also hold the delivery mutex
 * (taken before the hub mutex) while they call the observer, so
 * remove_receive_observer does not return while a delivery to the removed
 * observer runs (an observer may remove itself from inside on_event).
 * Destruction stops the invoker (dropping queued deliveries and waiting for
 * running ones) before the maps go.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_HUB_H_
#define MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_HUB_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "media_engine/framework/nbr_message.h"

namespace rtc {
class AsyncInvoker;
class Thread;
}  // namespace rtc

namespace nbr {

// Record of the send path (plain; payload fields by kind).
struct NBRSendEventRecord {
  int32_t kind = 0;
  int64_t time_ms = 0;
  uint16_t value = 0;  // kinds 0, 1, 2, 7, 8
  // Kind 5 (message 3006).
  int32_t f3003 = 0;
  int32_t f3000 = 0;  // also kind 6
  int32_t f3001 = 0;  // also kind 6
  int32_t f3002 = 0;
  uint32_t state = 0;
  int32_t f3012 = 0;
  // Kind 6 (message 3009).
  uint8_t f3006 = 0;
  int32_t f3004 = 0;
};

// Record of the receive path.
struct NBRReceiveEventRecord {
  virtual ~NBRReceiveEventRecord() = default;
  int32_t kind = 0;
  int64_t time_ms = 0;
  uint16_t width16 = 0;  // kinds 0 to 3, 6 (fields 10, 11)
  uint16_t height16 = 0;
  uint8_t f1010 = 0;  // kind 4
  uint8_t f1008 = 0;
  uint8_t f1009 = 0;
  bool f1005 = false;
  bool f1011 = false;
  uint32_t width = 0;  // kinds 5, 6 (fields 3000, 3001, 3008)
  uint32_t height = 0;
  int32_t rotation = 0;
  uint32_t f3203 = 0;  // kind 11
  uint32_t f3204 = 0;
  bool f3205 = false;
  uint32_t f3206 = 0;
  std::string text;  // kind 10: field 14; kind 11: transition name
};

class NBRSendEventObserver {
 public:
  virtual ~NBRSendEventObserver() = default;
  virtual void on_event(uint32_t media_type,
                        std::unique_ptr<NBRSendEventRecord> record) = 0;
};

class NBRReceiveEventObserver {
 public:
  virtual ~NBRReceiveEventObserver() = default;
  virtual void on_event(uint32_t media_type,
                        std::unique_ptr<NBRReceiveEventRecord> record) = 0;
};

class NBREngineEventHub {
 public:
  NBREngineEventHub(rtc::Thread* event_thread,
                    void* engine_a = nullptr,
                    void* engine_b = nullptr);
  virtual ~NBREngineEventHub();

  NBREngineEventHub(const NBREngineEventHub&) = delete;
  NBREngineEventHub& operator=(const NBREngineEventHub&) = delete;

  // True when the message made an event.
  virtual bool on_message(const NBRMessage& message);
  // The entry for messages the media engine builds itself: 0 when the
  // message made an event, 1 when it was dropped (also for null).
  int32_t handle_message(std::unique_ptr<NBRMessage> message);

  void set_send_observer(uint32_t track_id,
                         uint32_t media_type,
                         std::shared_ptr<NBRSendEventObserver> observer);
  void remove_send_observer(uint32_t track_id);
  void set_receive_observer(uint32_t track_id,
                            uint32_t media_type,
                            NBRReceiveEventObserver* observer);
  // Waits for a delivery to that observer still running.
  void remove_receive_observer(uint32_t track_id);

  // Deliveries (run on the event thread).
  void deliver_send_event(uint32_t track_id,
                          uint32_t media_type,
                          std::unique_ptr<NBRSendEventRecord> record);
  void deliver_send_signal(uint32_t track_id,
                           uint32_t media_type,
                           int32_t kind,
                           int64_t time_ms);
  void deliver_receive_event(uint32_t track_id,
                             uint32_t media_type,
                             std::unique_ptr<NBRReceiveEventRecord> record);

 private:
  struct SendEntry {
    std::shared_ptr<NBRSendEventObserver> observer;
    uint32_t media_type = 0;
  };
  struct ReceiveEntry {
    NBRReceiveEventObserver* observer = nullptr;
    uint32_t media_type = 0;
  };

  bool HandleSend(const NBRMessage& message,
                  uint32_t track_id,
                  uint32_t media_type);
  bool HandleReceive(const NBRMessage& message,
                     uint32_t track_id,
                     uint32_t media_type);
  void PostSend(uint32_t track_id,
                uint32_t media_type,
                std::unique_ptr<NBRSendEventRecord> record);
  void PostReceive(uint32_t track_id,
                   uint32_t media_type,
                   std::unique_ptr<NBRReceiveEventRecord> record);
  void DeliverReceiveLocked(uint32_t track_id,
                            uint32_t media_type,
                            std::unique_ptr<NBRReceiveEventRecord> record);

  rtc::Thread* const event_thread_;
  void* const engine_a_;
  void* const engine_b_;
  std::recursive_mutex delivery_mutex_;
  std::recursive_mutex mutex_;
  std::unordered_map<uint32_t, SendEntry> send_observers_;
  std::unordered_map<uint32_t, ReceiveEntry> receive_observers_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_HUB_H_
