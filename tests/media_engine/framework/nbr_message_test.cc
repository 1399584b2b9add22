#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

class CountingHandler : public NBRMessageHandler {
 public:
  explicit CountingHandler(const std::string& name) { set_handler_name(name); }
  int32_t on_message(const NBRMessage& message) override {
    types.push_back(message.type());
    return 0;
  }
  std::vector<int32_t> types;
};

NBRMessageFilter ConfigFilter(const std::string& tag) {
  NBRMessageFilter filter(4000);
  filter.add_text(kFieldNodeTag, tag);
  return filter;
}

NBRMessage ConfigMessage(const std::string& tag) {
  NBRMessage message(4000);
  message.fields().set_text(kFieldNodeTag, tag);
  return message;
}

TEST(NBRMessageFieldMapTest, TypedGettersNeverConvert) {
  NBRMessageFieldMap fields;
  fields.set(1, NbrMessageValue::FromUint32(5));
  EXPECT_EQ(5u, fields.get_uint32(1).value());
  EXPECT_FALSE(fields.get_int(1).has_value());
  EXPECT_FALSE(fields.get_uint64(1).has_value());
  EXPECT_FALSE(fields.get_bool(2).has_value());
  EXPECT_EQ(NbrMessageValue::kInt32, fields[3].type());  // Inserted as int 0.
  fields.set_text(4, "abc");
  fields.emplace_text(4, "zzz");  // Present: unchanged.
  EXPECT_EQ("abc", fields.get_text(4).value());
  NBRMessageFieldMap copy = fields;
  fields.clear();
  EXPECT_EQ("abc", copy.get_text(4).value());  // The copy keeps its text.
}

TEST(NBRMessageFieldMapTest, SetOwnsTextOctets) {
  NBRMessageFieldMap fields;
  {
    std::string temporary = "NFG";
    fields.set(kFieldNodeTag,
               NbrMessageValue::FromData(temporary.data(), temporary.size()));
    temporary.assign("xxx");
  }
  EXPECT_EQ("NFG", fields.get_text(kFieldNodeTag).value());
  // A field stored again from its own value keeps its text.
  fields.set(kFieldNodeTag, *fields.find(kFieldNodeTag));
  EXPECT_EQ("NFG", fields.get_text(kFieldNodeTag).value());
  // A copy under another id outlives the source field.
  fields.set(5, *fields.find(kFieldNodeTag));
  fields.erase(kFieldNodeTag);
  EXPECT_EQ("NFG", fields.get_text(5).value());
  // And a value copied into another message outlives that message.
  NBRMessage copy(1);
  {
    NBRMessage source = ConfigMessage("NAJb");
    copy.fields().set(kFieldNodeTag, *source.find_value(kFieldNodeTag));
  }
  EXPECT_TRUE(ConfigFilter("NAJb").matches([&] {
    NBRMessage m = copy;
    m.set_type(4000);
    return m;
  }()));
}

TEST(NBRMessageFilterTest, MatchesOnlyItsTypeAndFields) {
  NBRMessageFilter filter = ConfigFilter("NFG");
  EXPECT_TRUE(filter.matches(ConfigMessage("NFG")));
  EXPECT_FALSE(filter.matches(ConfigMessage("NAJb")));
  EXPECT_FALSE(filter.matches(NBRMessage(4000)));  // No field 4002.
  NBRMessage other_type = ConfigMessage("NFG");
  other_type.set_type(4001);
  EXPECT_FALSE(filter.matches(other_type));

  NBRMessageFilter type_only = NBRMessageFilter::Create(3014);
  EXPECT_TRUE(type_only.matches(NBRMessage(3014)));
  EXPECT_FALSE(type_only.matches(NBRMessage(3015)));
  EXPECT_TRUE(NBRMessageFilter().matches(NBRMessage(1)));
}

TEST(NBRMessageFilterTest, EntryTagDecidesComparison) {
  NBRMessageFilter filter(1);
  filter.add(7, NbrMessageValue::FromInt32(9));
  NBRMessage message(1);
  message.fields().set(7, NbrMessageValue::FromUint32(9));
  EXPECT_TRUE(filter.matches(message));
}

TEST(NBRMessageFilterTest, MoreEntriesThanFieldsNeverMatch) {
  NBRMessageFilter filter(1);
  filter.add(2, NbrMessageValue::FromInt32(0));
  filter.add(3, NbrMessageValue::FromInt32(0));
  NBRMessage message(1);
  message.fields().set(2, NbrMessageValue::FromInt32(0));
  EXPECT_FALSE(filter.matches(message));
}

TEST(NBRMessageFilterTest, RefusedValuesAndTextForm) {
  test::LogCapture log;
  NBRMessageFilter filter(4000);
  int dummy = 0;
  filter.add(9, NbrMessageValue::FromPointer(&dummy, sizeof(dummy)));
  EXPECT_TRUE(log.Contains("unsupport key:9, value_type: 9"));
  EXPECT_EQ(1u, filter.size());
  filter.add_text(4002, "NFG");
  EXPECT_EQ("[{12:{I,4000}},{4002:{}},]", filter.to_string());
  NBRMessageFilter typed;
  typed.add(1, NbrMessageValue::FromBool(2));
  typed.add(2, NbrMessageValue::FromUint16(7));
  typed.add(4, NbrMessageValue::FromUint32(8));
  typed.add(5, NbrMessageValue::FromInt64(-3));
  typed.add(7, NbrMessageValue::FromFloat(0.5f));
  typed.add(8, NbrMessageValue::FromDouble(2.25));
  EXPECT_EQ(
      "[{1:{B,1}},{2:{U16,7}},{4:{U32,8}},{5:{I64,-3}},{7:{F,0.5}},{8:{D,2.25}}"
      ",]",
      typed.to_string());
}

TEST(NBRMessageFilterTest, OrderAndSubset) {
  NBRMessageFilter a(1), b(1), c(2);
  EXPECT_EQ(0, NBRMessageFilter::compare(a, b));
  EXPECT_TRUE(a < c);
  NBRMessageFilter longer(1);
  longer.add(13, NbrMessageValue::FromInt32(0));
  EXPECT_TRUE(a < longer);  // A proper prefix is the smaller.
  EXPECT_TRUE(a.is_subset_of(longer));
  EXPECT_FALSE(longer.is_subset_of(a));
  EXPECT_TRUE(ConfigFilter("x") == ConfigFilter("x"));
  EXPECT_TRUE(ConfigFilter("x") != ConfigFilter("y"));
}

TEST(NBRMessageManagerTest, SubscriptionKeysAndResults) {
  NBRMessageManager manager;
  CountingHandler h1("h1"), h2("h2");
  EXPECT_EQ(3, manager.dispatch(ConfigMessage("NFG")));
  EXPECT_EQ(0, manager.subscribe(&h1, ConfigFilter("NFG")));
  {
    test::LogCapture log;
    EXPECT_EQ(6, manager.subscribe(&h1, ConfigFilter("NFG")));
    EXPECT_TRUE(
        log.Contains("handler(h1) subscribe error: filter already exists"));
  }
  EXPECT_EQ(0, manager.subscribe(&h2, ConfigFilter("NFG")));
  // Handlers are ordered by identity, so only the shape is fixed here.
  const std::string text = manager.to_string();
  EXPECT_EQ(0u, text.find("filter:{[{12:{I,4000}},{4002:{}},], handler:["));
  EXPECT_NE(std::string::npos, text.find("h1,"));
  EXPECT_NE(std::string::npos, text.find("h2,"));
  EXPECT_EQ("]}\n", text.substr(text.size() - 3));
  EXPECT_EQ(4, manager.dispatch(ConfigMessage("NAJb")));
  {
    test::LogCapture log;
    EXPECT_EQ(0, manager.dispatch(ConfigMessage("NFG")));
    EXPECT_EQ(2, log.Count("has a message_handler, msg_type:4000, cost:"));
    EXPECT_TRUE(
        log.Contains("has more message_handler, msg_type:4000, count:2"));
  }
  EXPECT_EQ(std::vector<int32_t>{4000}, h1.types);
  EXPECT_EQ(std::vector<int32_t>{4000}, h2.types);

  EXPECT_EQ(7, manager.unsubscribe(&h1, ConfigFilter("NAJb")));
  EXPECT_EQ(0, manager.unsubscribe(&h1, ConfigFilter("NFG")));
  EXPECT_EQ(0, manager.unsubscribe(&h2, ConfigFilter("NFG")));
  EXPECT_EQ(3, manager.dispatch(ConfigMessage("NFG")));
}

TEST(NBRMessageManagerTest, HandlerWithTwoMatchingFiltersIsCalledTwice) {
  NBRMessageManager manager;
  CountingHandler h("h");
  manager.subscribe(&h, NBRMessageFilter(4000));
  manager.subscribe(&h, ConfigFilter("NFG"));
  EXPECT_EQ(0, manager.dispatch(ConfigMessage("NFG")));
  EXPECT_EQ(2u, h.types.size());
  manager.unsubscribe_all(&h);
  EXPECT_EQ(3, manager.dispatch(ConfigMessage("NFG")));
}

TEST(NBRMessageManagerTest, FilterKeepsItsOwnTextCopy) {
  NBRMessageManager manager;
  CountingHandler h("h");
  {
    std::string tag = "temporary-tag";
    manager.subscribe(&h, ConfigFilter(tag));
  }
  EXPECT_EQ(0, manager.dispatch(ConfigMessage("temporary-tag")));
}

TEST(NBRMessageManagerTest, ConcurrentDispatchAndUnsubscribe) {
  NBRMessageManager manager;
  CountingHandler a("a");
  manager.subscribe(&a, NBRMessageFilter(1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&manager] {
      for (int i = 0; i < 200; ++i)
        manager.dispatch(NBRMessage(1));
    });
  }
  for (auto& t : threads)
    t.join();
  // One subscription never runs two deliveries at once, so the handler's
  // unsynchronised vector saw every call.
  EXPECT_EQ(800u, a.types.size());
  manager.unsubscribe_all(&a);
}

// Unsubscribing waits for a delivery that is already running, so the
// handler may be destroyed as soon as unsubscribe returns.
TEST(NBRMessageManagerTest, UnsubscribeWaitsForRunningDelivery) {
  class BlockingHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      entered.set_value();
      release.get_future().wait();
      finished = true;
      return 0;
    }
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
  };
  NBRMessageManager manager;
  BlockingHandler handler;
  ASSERT_EQ(0, manager.subscribe(&handler, NBRMessageFilter(9)));
  auto entered = handler.entered.get_future();
  std::thread dispatcher([&] { manager.dispatch(NBRMessage(9)); });
  entered.wait();
  std::promise<void> unsubscribing;
  auto unsubscriber = std::async(std::launch::async, [&] {
    unsubscribing.set_value();
    EXPECT_EQ(0, manager.unsubscribe(&handler, NBRMessageFilter(9)));
    return handler.finished.load();
  });
  unsubscribing.get_future().wait();
  handler.release.set_value();
  EXPECT_TRUE(unsubscriber.get());
  dispatcher.join();
  EXPECT_EQ(3, manager.dispatch(NBRMessage(9)));
}

// Records the order in which handlers are reached across one manager.
class OrderHandler : public NBRMessageHandler {
 public:
  OrderHandler(const std::string& name, std::vector<std::string>* log)
      : log_(log) {
    set_handler_name(name);
  }
  int32_t on_message(const NBRMessage&) override {
    log_->push_back(handler_name());
    return 0;
  }

 private:
  std::vector<std::string>* log_;
};

NBRMessageFilter FilterWith(NBRMessageFilter filter,
                            int32_t key,
                            const NbrMessageValue& value) {
  filter.add(key, value);
  return filter;
}

// Delivery reaches matching filters in filter order and, within a filter,
// handlers in identity order: the same sequence as walking every
// subscription. Typed, typeless and oddly tagged type entries are mixed.
TEST(NBRMessageManagerTest, DispatchOrderMatchesFullWalk) {
  const NbrMessageValue one = NbrMessageValue::FromInt32(1);
  const NbrMessageValue seven = NbrMessageValue::FromInt32(7);
  const std::vector<NBRMessageFilter> filters = {
      NBRMessageFilter(100),
      NBRMessageFilter(200),
      FilterWith(NBRMessageFilter(), 5, one),
      FilterWith(NBRMessageFilter(), 20, seven),
      NBRMessageFilter(),
      FilterWith(NBRMessageFilter(100), 20, seven),
      FilterWith(NBRMessageFilter(100), 5, one),
      FilterWith(NBRMessageFilter(), kFilterKeyMessageType,
                 NbrMessageValue::FromUint32(100)),
      FilterWith(NBRMessageFilter(), kFilterKeyMessageType,
                 NbrMessageValue::FromInt64(200)),
  };
  std::vector<std::string> log;
  std::vector<std::unique_ptr<OrderHandler>> handlers;
  for (int i = 0; i < 4; ++i) {
    handlers.push_back(
        std::make_unique<OrderHandler>("h" + std::to_string(i), &log));
  }
  // Which handler holds which filter (by index into `filters`).
  const std::vector<std::vector<size_t>> held = {
      {0, 2, 4, 7}, {0, 1, 3, 5, 8}, {2, 3, 4, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8}};

  NBRMessageManager manager;
  std::map<NBRMessageFilter, std::map<NBRMessageHandler*, bool>> reference;
  for (size_t h = 0; h < held.size(); ++h) {
    for (size_t f : held[h]) {
      ASSERT_EQ(0, manager.subscribe(handlers[h].get(), filters[f]));
      reference[filters[f]][handlers[h].get()] = true;
    }
  }
  auto expected_for = [&reference](const NBRMessage& message) {
    std::vector<std::string> names;
    for (const auto& entry : reference) {
      if (!entry.first.matches(message))
        continue;
      for (const auto& handler : entry.second)
        names.push_back(handler.first->handler_name());
    }
    return names;
  };
  struct Case {
    int32_t type;
    bool field5;
    bool field20;
  };
  const Case cases[] = {{100, true, true},  {100, false, false},
                        {200, false, true}, {300, true, false},
                        {0, false, false},  {0, true, true},
                        {-1, false, true}};
  auto run_cases = [&] {
    for (const Case& c : cases) {
      NBRMessage message(c.type);
      if (c.field5)
        message.fields().set(5, one);
      if (c.field20)
        message.fields().set(20, seven);
      log.clear();
      const std::vector<std::string> expected = expected_for(message);
      EXPECT_EQ(expected.empty() ? 4 : 0, manager.dispatch(message))
          << "type " << c.type;
      EXPECT_EQ(expected, log) << "type " << c.type;
    }
  };
  run_cases();

  // Removing filters (one at a time and all of one handler) keeps the
  // remaining order.
  ASSERT_EQ(0, manager.unsubscribe(handlers[3].get(), filters[4]));
  reference[filters[4]].erase(handlers[3].get());
  ASSERT_EQ(0, manager.unsubscribe(handlers[1].get(), filters[1]));
  ASSERT_EQ(0, manager.unsubscribe(handlers[3].get(), filters[1]));
  reference.erase(filters[1]);
  run_cases();
  manager.unsubscribe_all(handlers[2].get());
  for (auto& entry : reference)
    entry.second.erase(handlers[2].get());
  run_cases();
  for (auto& handler : handlers)
    manager.unsubscribe_all(handler.get());
  EXPECT_EQ(3, manager.dispatch(NBRMessage(100)));
}

// A handler may change subscriptions while it is being called: what it adds
// is reached from the next message on, what it removes (outside the current
// delivery) is no longer reached.
TEST(NBRMessageManagerTest, SubscribeAndUnsubscribeInsideHandler) {
  std::vector<std::string> log;
  NBRMessageManager manager;
  OrderHandler late("late", &log);
  OrderHandler other("other", &log);
  OrderHandler wildcard("wildcard", &log);
  class ChangingHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      log->push_back("changer");
      if (calls++ == 0) {
        manager->subscribe(late, NBRMessageFilter(1));
        manager->subscribe(late, NBRMessageFilter(77));
        manager->subscribe(wildcard, NBRMessageFilter());
        manager->unsubscribe(other, NBRMessageFilter(2));
      }
      return 0;
    }
    NBRMessageManager* manager = nullptr;
    NBRMessageHandler* late = nullptr;
    NBRMessageHandler* other = nullptr;
    NBRMessageHandler* wildcard = nullptr;
    std::vector<std::string>* log = nullptr;
    int calls = 0;
  } changer;
  changer.manager = &manager;
  changer.late = &late;
  changer.other = &other;
  changer.wildcard = &wildcard;
  changer.log = &log;
  ASSERT_EQ(0, manager.subscribe(&changer, NBRMessageFilter(1)));
  ASSERT_EQ(0, manager.subscribe(&other, NBRMessageFilter(2)));

  EXPECT_EQ(0, manager.dispatch(NBRMessage(1)));
  EXPECT_EQ(std::vector<std::string>{"changer"}, log);

  log.clear();
  EXPECT_EQ(0, manager.dispatch(NBRMessage(1)));
  // The typeless filter sorts before every typed one; within filter 1
  // handlers go by identity.
  std::vector<std::string> expected = {"wildcard", "changer", "late"};
  if (static_cast<NBRMessageHandler*>(&changer) >
      static_cast<NBRMessageHandler*>(&late))
    std::swap(expected[1], expected[2]);
  EXPECT_EQ(expected, log);

  log.clear();
  EXPECT_EQ(0, manager.dispatch(NBRMessage(2)));
  EXPECT_EQ(std::vector<std::string>{"wildcard"}, log);
  log.clear();
  EXPECT_EQ(0, manager.dispatch(NBRMessage(77)));
  EXPECT_EQ((std::vector<std::string>{"wildcard", "late"}), log);

  manager.unsubscribe_all(&wildcard);
  EXPECT_EQ(4, manager.dispatch(NBRMessage(2)));
  manager.unsubscribe_all(&changer);
  manager.unsubscribe_all(&late);
  EXPECT_EQ(3, manager.dispatch(NBRMessage(1)));
}

// A handler may remove its own subscription and that of a handler the same
// dispatch reaches after it: neither waits for itself, and the later handler
// is not called any more.
TEST(NBRMessageManagerTest, HandlerRemovesItselfAndALaterHandler) {
  std::vector<std::string> log;
  class RemovingHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      log->push_back(handler_name());
      if (remove) {
        results.push_back(manager->unsubscribe(this, NBRMessageFilter(5)));
        results.push_back(manager->unsubscribe(later, NBRMessageFilter(5)));
        results.push_back(manager->unsubscribe(later, NBRMessageFilter(5)));
      }
      return 0;
    }
    NBRMessageManager* manager = nullptr;
    NBRMessageHandler* later = nullptr;
    std::vector<std::string>* log = nullptr;
    std::vector<int32_t> results;
    bool remove = false;
  };
  RemovingHandler pair[2];
  // Handlers of one filter are reached in identity order.
  RemovingHandler* first = &pair[0] < &pair[1] ? &pair[0] : &pair[1];
  RemovingHandler* second = first == &pair[0] ? &pair[1] : &pair[0];
  NBRMessageManager manager;
  for (RemovingHandler* h : {first, second}) {
    h->manager = &manager;
    h->log = &log;
    h->set_handler_name(h == first ? "first" : "second");
    ASSERT_EQ(0, manager.subscribe(h, NBRMessageFilter(5)));
  }
  first->remove = true;
  first->later = second;
  EXPECT_EQ(0, manager.dispatch(NBRMessage(5)));
  EXPECT_EQ(std::vector<std::string>{"first"}, log);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 7}), first->results);
  EXPECT_EQ(3, manager.dispatch(NBRMessage(5)));
}

// A handler that sends a message matching its own subscription from inside
// its delivery is called again, nested, on the same thread.
TEST(NBRMessageManagerTest, HandlerSendingToItselfIsCalledNested) {
  class EchoHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage& message) override {
      types.push_back(message.type());
      if (message.type() == 1)
        results.push_back(manager->dispatch(NBRMessage(2)));
      return 0;
    }
    NBRMessageManager* manager = nullptr;
    std::vector<int32_t> types;
    std::vector<int32_t> results;
  } echo;
  NBRMessageManager manager;
  echo.manager = &manager;
  ASSERT_EQ(0, manager.subscribe(&echo, NBRMessageFilter()));
  EXPECT_EQ(0, manager.dispatch(NBRMessage(1)));
  EXPECT_EQ((std::vector<int32_t>{1, 2}), echo.types);
  EXPECT_EQ(std::vector<int32_t>{0}, echo.results);
  manager.unsubscribe_all(&echo);
}

// Two threads dispatch the same message while its handler adds and removes
// a guest subscription from inside its delivery. Before, a dispatch that held
// the table's read lock waited for the handler's delivery lock while that
// handler waited for the write lock. The guest is never called between the
// return of its unsubscribe and its next subscribe.
TEST(NBRMessageManagerTest, TwoThreadsDispatchWhileHandlerChangesTable) {
  class GuestHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      if (!allowed.load())
        unexpected.fetch_add(1);
      calls.fetch_add(1);
      return 0;
    }
    std::atomic<bool> allowed{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> calls{0};
  } guest;
  class TogglingHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      // Deliveries to this subscription never overlap, so plain members do.
      ++calls;
      if (guest_on) {
        if (manager->unsubscribe(guest, NBRMessageFilter(1)) != 0)
          ++errors;
        guest->allowed = false;
      } else {
        guest->allowed = true;
        if (manager->subscribe(guest, NBRMessageFilter(1)) != 0)
          ++errors;
      }
      guest_on = !guest_on;
      return 0;
    }
    NBRMessageManager* manager = nullptr;
    GuestHandler* guest = nullptr;
    bool guest_on = false;
    int calls = 0;
    int errors = 0;
  } toggler;
  NBRMessageManager manager;
  toggler.manager = &manager;
  toggler.guest = &guest;
  ASSERT_EQ(0, manager.subscribe(&toggler, NBRMessageFilter(1)));
  constexpr int kRounds = 3000;
  auto run = [&manager] {
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      if (manager.dispatch(NBRMessage(1)) != 0)
        ++failures;
    }
    return failures;
  };
  auto other = std::async(std::launch::async, run);
  const int failures = run();
  EXPECT_EQ(0, other.get());
  EXPECT_EQ(0, failures);
  EXPECT_EQ(2 * kRounds, toggler.calls);
  EXPECT_EQ(0, toggler.errors);
  EXPECT_EQ(0, guest.unexpected.load());
  manager.unsubscribe_all(&toggler);
  manager.unsubscribe_all(&guest);
  EXPECT_EQ(3, manager.dispatch(NBRMessage(1)));
}

// Two handlers, each delivered on its own thread, remove each other from
// inside their deliveries while both deliveries run. Before, each unsubscribe
// waited for the other's running delivery and neither returned. Now both
// return; neither is reached again, and an unsubscribe outside any delivery
// still waits for a running one (UnsubscribeWaitsForRunningDelivery).
TEST(NBRMessageManagerTest, HandlersRemovingEachOtherOnTwoThreadsBothReturn) {
  class MutualHandler : public NBRMessageHandler {
   public:
    int32_t on_message(const NBRMessage&) override {
      calls.fetch_add(1);
      inside.set_value();
      // Both deliveries are under way before either unsubscribes.
      both_inside->wait();
      result = manager->unsubscribe(other, NBRMessageFilter(type_of_other));
      return 0;
    }
    NBRMessageManager* manager = nullptr;
    NBRMessageHandler* other = nullptr;
    int32_t type_of_other = 0;
    std::promise<void> inside;
    std::shared_future<void>* both_inside = nullptr;
    std::atomic<int> calls{0};
    int32_t result = -1;
  };
  NBRMessageManager manager;
  MutualHandler a;
  MutualHandler b;
  std::promise<void> both;
  std::shared_future<void> both_inside = both.get_future().share();
  a.manager = b.manager = &manager;
  a.other = &b;
  a.type_of_other = 2;
  b.other = &a;
  b.type_of_other = 1;
  a.both_inside = b.both_inside = &both_inside;
  ASSERT_EQ(0, manager.subscribe(&a, NBRMessageFilter(1)));
  ASSERT_EQ(0, manager.subscribe(&b, NBRMessageFilter(2)));
  auto to_a = std::async(std::launch::async, [&manager] {
    return manager.dispatch(NBRMessage(1));
  });
  auto to_b = std::async(std::launch::async, [&manager] {
    return manager.dispatch(NBRMessage(2));
  });
  a.inside.get_future().wait();
  b.inside.get_future().wait();
  both.set_value();
  // A deadlock fails here at once: the futures' destructors would wait.
  if (to_a.wait_for(std::chrono::seconds(30)) != std::future_status::ready ||
      to_b.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the two unsubscribes wait for each other";
    std::_Exit(1);
  }
  EXPECT_EQ(0, to_a.get());
  EXPECT_EQ(0, to_b.get());
  EXPECT_EQ(0, a.result);
  EXPECT_EQ(0, b.result);
  EXPECT_EQ(3, manager.dispatch(NBRMessage(1)));
  EXPECT_EQ(1, a.calls.load());
  EXPECT_EQ(1, b.calls.load());
}

}  // namespace
}  // namespace nbr
