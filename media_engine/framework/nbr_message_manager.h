/*
 * NBRMessageManager delivers node messages synchronously, on the sender's
 * thread, to every handler that subscribed with a matching filter. Each
 * (filter, handler) subscription has its own delivery lock: one subscription
 * never runs two deliveries at once on two threads, and unsubscribe waits for
 * a delivery to that subscription under way on another thread, so a node may
 * be destroyed right after its unsubscribe_all returns. Pipelines never
 * delete their manager.
 *
 * Lock order: dispatch holds the table's read lock only while it collects
 * the matching subscriptions (by shared reference) and takes each
 * subscription's delivery lock only around that handler's call; subscribe
 * and unsubscribe hold the write lock only while they change the table, and
 * unsubscribe waits for the delivery lock after releasing it. So a handler
 * may subscribe, unsubscribe (also itself, or a handler the same dispatch
 * reaches later) and send messages from inside on_message while other
 * threads dispatch; a message it sends that matches its own subscription
 * reaches it again, nested in the running call. A removed subscription is
 * skipped by a dispatch that had already collected it.
 *
 * The delivery locks of one manager live under one small mutex that also
 * records which thread holds each and which subscription each thread waits
 * for. An unsubscribe never waits where the wait would close a cycle (the
 * delivery it would wait for is itself, through any chain of threads,
 * waiting for a delivery this thread runs): two handlers that unsubscribe
 * each other from inside their deliveries on two threads both return. In
 * that case only, unsubscribe returns while the removed handler's running
 * delivery on the other thread finishes; no new delivery starts through the
 * removed subscription. Waits through the delivery locks of another manager
 * are not seen.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_MANAGER_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_MANAGER_H_

#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rtc/rw_lock_wrapper.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"

namespace nbr {

// The receiving side of node messages (nodes derive from it).
class NBRMessageHandler {
 public:
  virtual ~NBRMessageHandler() = default;
  // Called for every matching subscription; the result is ignored.
  virtual int32_t on_message(const NBRMessage& message) = 0;

  const std::string& handler_name() const { return handler_name_; }
  void set_handler_name(const std::string& name) { handler_name_ = name; }

 private:
  std::string handler_name_;
};

enum NBRMessageResult : int32_t {
  kMessageOk = 0,
  kMessageNoManager = 2,
  kMessageNoSubscriptions = 3,
  kMessageNoMatch = 4,
  kMessageAlreadySubscribed = 6,
  kMessageNotSubscribed = 7,
};

class NBRMessageManager {
 public:
  NBRMessageManager();
  virtual ~NBRMessageManager();

  NBRMessageManager(const NBRMessageManager&) = delete;
  NBRMessageManager& operator=(const NBRMessageManager&) = delete;

  // Adds the subscription (handler, filter); reached from the next
  // dispatch on. 0 added; 6 when the handler already holds an equivalent
  // filter (warning logged, the old subscription stays). Any thread, also
  // from inside a handler.
  int32_t subscribe(NBRMessageHandler* handler, const NBRMessageFilter& filter);
  // Removes the subscription and waits for its delivery under way on another
  // thread; the handler is not called through it once this returns. 0
  // removed; 7 when there is no such subscription. Any thread, also from
  // inside a handler.
  int32_t unsubscribe(NBRMessageHandler* handler,
                      const NBRMessageFilter& filter);
  // unsubscribe for every subscription of the handler.
  void unsubscribe_all(NBRMessageHandler* handler);
  // Calls every matching subscription's handler on this thread, in filter
  // order and within a filter in handler order. 0 delivered (some filter
  // matched); 3 no subscriptions at all; 4 no filter matched.
  int32_t dispatch(const NBRMessage& message);
  // Every filter with the names of its handlers, one line each.
  std::string to_string() const;

 private:
  // The delivery lock of one subscription, guarded by delivery_mutex_.
  // `owner` holds it `depth` times (a handler's own message may reach it
  // again, nested). `active` turns false when the subscription is removed,
  // so a dispatch that collected it earlier skips it.
  struct SubscriptionSlot {
    std::thread::id owner;
    int depth = 0;
    bool active = true;
  };
  using HandlerMap =
      std::map<NBRMessageHandler*, std::shared_ptr<SubscriptionSlot>>;
  using Subscription = std::pair<const NBRMessageFilter, HandlerMap>;

  // Rebuilds by_type_ and wildcards_ from subscriptions_ (write lock held).
  void rebuild_index();
  // Waits for a running delivery of the removed subscription unless the
  // wait would close a cycle, then marks it removed (write lock not held).
  void retire(SubscriptionSlot& slot);
  // Takes the delivery lock of `slot` for this thread (waiting while another
  // thread holds it); false, lock not taken, when the slot was removed.
  bool begin_delivery(SubscriptionSlot& slot);
  void end_delivery(SubscriptionSlot& slot);
  // True when the thread holding `slot` waits, through any chain of
  // threads, for a delivery lock `self` holds (delivery_mutex_ held).
  bool wait_closes_cycle(const SubscriptionSlot& slot,
                         std::thread::id self) const;

  std::unique_ptr<rtc::RWLockWrapper> lock_;
  std::map<NBRMessageFilter, HandlerMap> subscriptions_;
  // For every message type named by a filter: the subscriptions that can
  // match it (that type's filters and every filter without a type), kept in
  // subscriptions_ order so delivery order is that of a full walk.
  std::unordered_map<int32_t, std::vector<Subscription*>> by_type_;
  // Filters without a type entry, in subscriptions_ order: all that can
  // match a type no filter names.
  std::vector<Subscription*> wildcards_;

  std::mutex delivery_mutex_;
  std::condition_variable delivery_changed_;
  // The slot each thread of this manager waits for (delivery_mutex_).
  std::unordered_map<std::thread::id, const SubscriptionSlot*> waiting_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_MANAGER_H_
