/*
 * NBRMessageManager delivers node messages synchronously, on the sender's
 * thread, to every handler that subscribed with a matching filter. Each
 * (filter, handler) subscription has its own mutex: one subscription never
 * runs two deliveries at once, and unsubscribe waits for an in-flight
 * delivery to that subscription, so a node may be destroyed right after its
 * unsubscribe_all returns. Pipelines never delete their manager.
 */
#ifndef MEDIA_ENGINE_NBR_MESSAGE_MANAGER_H_
#define MEDIA_ENGINE_NBR_MESSAGE_MANAGER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rtc/rw_lock_wrapper.h"
#include "media_engine/nbr_message.h"
#include "media_engine/nbr_message_filter.h"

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

  // 0 added; 6 when the handler already holds an equivalent filter.
  int32_t subscribe(NBRMessageHandler* handler, const NBRMessageFilter& filter);
  // 0 removed; 7 when there is no such subscription.
  int32_t unsubscribe(NBRMessageHandler* handler,
                      const NBRMessageFilter& filter);
  void unsubscribe_all(NBRMessageHandler* handler);
  // 0 delivered; 3 no subscriptions at all; 4 no filter matched.
  int32_t dispatch(const NBRMessage& message);
  std::string to_string() const;

 private:
  using HandlerMap = std::map<NBRMessageHandler*, std::unique_ptr<std::mutex>>;
  using Subscription = std::pair<const NBRMessageFilter, HandlerMap>;

  // Rebuilds by_type_ and wildcards_ from subscriptions_ (write lock held).
  void rebuild_index();

  std::unique_ptr<rtc::RWLockWrapper> lock_;
  std::map<NBRMessageFilter, HandlerMap> subscriptions_;
  // For every message type named by a filter: the subscriptions that can
  // match it (that type's filters and every filter without a type), kept in
  // subscriptions_ order so delivery order is that of a full walk.
  std::unordered_map<int32_t, std::vector<Subscription*>> by_type_;
  // Filters without a type entry, in subscriptions_ order: all that can
  // match a type no filter names.
  std::vector<Subscription*> wildcards_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_MESSAGE_MANAGER_H_
