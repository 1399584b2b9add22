#include "media_engine/config/nbr_config_dispatcher_impl.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

bool DispatcherToInt(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = NbrMessageValue::FromInt32(value.asInt());
  return true;
}

bool DispatcherObjectSize(const Json::Value& value, NbrMessageValue* out) {
  if (!value.isObject())
    return false;
  *out = NbrMessageValue::FromInt32(static_cast<int>(value.size()));
  return true;
}

class TableObserver : public NBRConfigObserver {
 public:
  TableObserver(int32_t id, std::vector<NBRConfigEntry> entries)
      : id_(id), entries_(std::move(entries)) {}
  int32_t GetId() override { return id_; }
  const std::vector<NBRConfigEntry>& GetEntries() override { return entries_; }

 private:
  int32_t id_;
  std::vector<NBRConfigEntry> entries_;
};

class MapListener : public NBRConfigListener {
 public:
  void OnConfig(const NBRMessageFieldMap& config) override {
    maps.push_back(config);
  }
  std::vector<NBRMessageFieldMap> maps;
};

TEST(ConfigDispatcherTest, WalksPathsAndNotifies) {
  NBRConfigDispatcherImpl dispatcher(nullptr);
  dispatcher.AddObserver(std::make_shared<TableObserver>(
      1, std::vector<NBRConfigEntry>{
             {{"audio", "bitrate"}, 10, &DispatcherToInt},
             {{"audio", "missing"}, 11, &DispatcherToInt},
             {{}, 12, &DispatcherObjectSize},
         }));
  MapListener listener;
  dispatcher.AddListener(1, &listener);
  dispatcher.AddListener(1, &listener);  // kept once
  test::LogCapture log;
  dispatcher.Dispatch(R"({"audio": {"bitrate": 32000}, "video": {}})");
  ASSERT_EQ(1u, listener.maps.size());
  EXPECT_EQ(32000, listener.maps[0].get_int(10).value_or(-1));
  EXPECT_FALSE(listener.maps[0].contains(11));
  EXPECT_EQ(2, listener.maps[0].get_int(12).value_or(-1));  // the root
  EXPECT_TRUE(log.Contains("json parse skip! no missing element"));
  EXPECT_EQ(32000, dispatcher.GetLastConfig(1).get_int(10).value_or(-1));
}

TEST(ConfigDispatcherTest, EdgeCases) {
  NBRConfigDispatcherImpl dispatcher(nullptr);
  dispatcher.AddObserver(
      std::make_shared<TableObserver>(2, std::vector<NBRConfigEntry>{
                                             {{"a"}, 1, &DispatcherToInt},
                                             {{"b"}, 1, &DispatcherToInt},
                                             {{"c"}, 2, &DispatcherToInt},
                                             {{"d"}, 3, &DispatcherToInt},
                                             {{}, 4, &DispatcherToInt},
                                         }));
  MapListener listener;
  dispatcher.AddListener(2, &listener);
  test::LogCapture log;
  dispatcher.Dispatch(R"({"a": 1, "b": 2, "c": null, "d": "x"})");
  ASSERT_EQ(1u, listener.maps.size());
  EXPECT_EQ(1, listener.maps[0].get_int(1).value_or(-1));  // first stays
  EXPECT_EQ(1, log.Count("json parsed error, the key duplicate definition :1"));
  EXPECT_FALSE(listener.maps[0].contains(2));
  EXPECT_FALSE(log.Contains("invalid data,  c"));  // null: silent
  EXPECT_TRUE(log.Contains("json parsed error, invalid data,  d: \"x\""));
  EXPECT_TRUE(log.Contains("json parsed error, empty path\xEF\xBC\x8Ckey: 4"));

  log.Clear();
  dispatcher.Dispatch("{not json");
  EXPECT_TRUE(log.Contains("Failed Parse VexoRTC-Engine"));
  EXPECT_EQ(1u, listener.maps.size());
  EXPECT_EQ(1, dispatcher.GetLastConfig(2).get_int(1).value_or(-1));

  EXPECT_EQ(0u, dispatcher.GetLastConfig(77).size());

  dispatcher.RemoveListener(2, &listener);
  EXPECT_EQ(0u, dispatcher.listener_id_count());
  dispatcher.Dispatch(R"({"a": 5})");
  EXPECT_EQ(1u, listener.maps.size());
  dispatcher.RemoveListener(99, &listener);  // unknown id: nothing
}

TEST(ConfigDispatcherTest, EmptyObjectStoresEmptyMapAndNotifies) {
  NBRConfigDispatcherImpl dispatcher(nullptr);
  dispatcher.AddObserver(nullptr);  // skipped
  dispatcher.AddObserver(std::make_shared<TableObserver>(
      3, std::vector<NBRConfigEntry>{{{"a"}, 1, &DispatcherToInt}}));
  MapListener listener;
  dispatcher.AddListener(3, &listener);
  test::LogCapture log;
  dispatcher.Dispatch("{}");
  EXPECT_TRUE(log.Contains("json parse skip! no a element"));
  ASSERT_EQ(1u, listener.maps.size());
  EXPECT_EQ(0u, listener.maps[0].size());
}

TEST(ConfigDispatcherTest, NotificationThreadGetsACopy) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  {
    NBRConfigDispatcherImpl dispatcher(thread.get());
    dispatcher.AddObserver(std::make_shared<TableObserver>(
        4, std::vector<NBRConfigEntry>{{{"a"}, 1, &DispatcherToInt}}));
    MapListener listener;
    dispatcher.AddListener(4, &listener);
    dispatcher.Dispatch(R"({"a": 8})");
    rtc::Event done;
    thread->PostTask(RTC_FROM_HERE, [&done] { done.Set(); });
    done.Wait(rtc::Event::kForever);
    ASSERT_EQ(1u, listener.maps.size());
    EXPECT_EQ(8, listener.maps[0].get_int(1).value_or(-1));
  }
  thread->Stop();
}

}  // namespace
}  // namespace nbr
