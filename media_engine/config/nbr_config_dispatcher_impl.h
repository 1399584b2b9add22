/*
 * NBRConfigDispatcherImpl: turns one JSON configuration text into a small
 * typed map per configuration consumer. Observers describe what they want
 * (an id and entries of member path, key and converter); every Dispatch
 * parses the text once, walks each entry's path, converts the value found,
 * keeps the last map per observer id and hands it to the listeners of that
 * id.
 *
 * The dispatcher takes no lock: its owner serialises Dispatch and
 * GetLastConfig; registration comes from the components that hold the
 * observers and listeners. Without a notification thread (the engine's
 * setting) listeners run inside Dispatch on the dispatching thread; with one,
 * each delivery gets a private copy of the map on that thread. Destruction
 * drops queued deliveries and waits for a running one first.
 */
#ifndef MEDIA_ENGINE_CONFIG_NBR_CONFIG_DISPATCHER_IMPL_H_
#define MEDIA_ENGINE_CONFIG_NBR_CONFIG_DISPATCHER_IMPL_H_

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/media/nbr_message_value.h"
#include "media_engine/framework/nbr_message.h"

namespace Json {
class Value;
}

namespace rtc {
class AsyncInvoker;
class Thread;
}  // namespace rtc

namespace nbr {

struct NBRConfigEntry {
  // Member names walked in order from the root object.
  std::vector<const char*> path;
  int32_t key = 0;
  // True and the value when the JSON value converts.
  bool (*converter)(const Json::Value& value, NbrMessageValue* out) = nullptr;
};

class NBRConfigObserver {
 public:
  virtual ~NBRConfigObserver() = default;
  virtual int32_t GetId() = 0;
  // Read on every dispatch; the observer keeps the list alive.
  virtual const std::vector<NBRConfigEntry>& GetEntries() = 0;
};

class NBRConfigListener {
 public:
  virtual ~NBRConfigListener() = default;
  virtual void OnConfig(const NBRMessageFieldMap& config) = 0;
};

class NBRConfigDispatcherImpl {
 public:
  explicit NBRConfigDispatcherImpl(rtc::Thread* notification_thread);
  virtual ~NBRConfigDispatcherImpl();

  NBRConfigDispatcherImpl(const NBRConfigDispatcherImpl&) = delete;
  NBRConfigDispatcherImpl& operator=(const NBRConfigDispatcherImpl&) = delete;

  // Appended in registration order (no duplicate check).
  virtual void AddObserver(std::shared_ptr<NBRConfigObserver> observer);
  virtual void AddListener(int32_t id, NBRConfigListener* listener);
  // Removes the id too once its set is empty.
  virtual void RemoveListener(int32_t id, NBRConfigListener* listener);
  virtual void Dispatch(const std::string& text);
  // Withdraws every registration of `observer` (its map stays the id's last
  // one); an observer never added changes nothing.
  void RemoveObserver(const std::shared_ptr<NBRConfigObserver>& observer);
  // A copy of the id's last map; an id never dispatched gets an empty one.
  virtual NBRMessageFieldMap GetLastConfig(int32_t id);

  size_t listener_id_count() const { return listeners_.size(); }

 private:
  void notify_observer(int32_t id, const NBRMessageFieldMap& config);
  void Deliver(int32_t id, const NBRMessageFieldMap& config);

  std::unordered_map<int32_t, std::unordered_set<NBRConfigListener*>>
      listeners_;
  std::list<std::shared_ptr<NBRConfigObserver>> observers_;
  std::unordered_map<int32_t, NBRMessageFieldMap> last_maps_;
  rtc::Thread* const notification_thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONFIG_NBR_CONFIG_DISPATCHER_IMPL_H_
