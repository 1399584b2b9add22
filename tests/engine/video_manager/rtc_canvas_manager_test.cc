#include "engine/video_manager/rtc_canvas_manager.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/message_bus.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "tests/base/engine/view_handle_counting.h"
#include "tests/engine/media_manager/bus_record_log.h"

namespace vexo {
namespace rtc_canvas_manager_test {

using media_manager_test::BusRecordLog;

constexpr int32_t kInternalNotify = 0x10012;

class CountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override { return true; }
  int getRenderElapse() override { return 0; }
  void release() override { ++released; }
  int released = 0;
};

CanvasRecord Remote(const std::string& room,
                    const std::string& user,
                    bool screen,
                    void* view) {
  CanvasRecord r;
  r.room_id = room;
  r.user_id = user;
  r.stream_id = "s";
  r.is_screen = screen;
  r.view = view;
  return r;
}

std::string ViewText(const void* view) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view)));
  return text;
}

// An engine whose bus records the notifications and, as the media manager
// does, releases the view reference that a kind-1 notification carries.
class CanvasManagerTest : public ::testing::Test {
 protected:
  CanvasManagerTest() : bus_({kInternalNotify, kBusEngineCallback}) {
    MessageBus::SubscribeAnonymous(
        kInternalNotify,
        [](const BusMessage& m) {
          auto kind = std::static_pointer_cast<int32_t>(
              BusMessage::GetParam(m, "internal_notify"));
          auto view =
              std::static_pointer_cast<void*>(BusMessage::GetParam(m, "view"));
          if (kind && *kind == 1 && view)
            GetViewHandleHelper().Release(*view);
        },
        bus_.engine());
    manager_ = std::make_unique<RtcCanvasManager>(bus_.engine());
  }

  std::string Announce(const CanvasRecord& r) {
    return "10012|internal_notify=unknow_conversion|room_id=" + r.room_id +
           "|user_id=" + r.user_id + "|stream_id=" + r.stream_id +
           "|is_screen=" + (r.is_screen ? "1" : "0");
  }
  std::string Bound(const void* view) {
    return "10012|internal_notify=unknow_conversion|view=" + ViewText(view);
  }
  bool Stored(const CanvasRecord& key,
              int32_t* mode = nullptr,
              void** view = nullptr) {
    bool found = false;
    manager_->QueryCanvas(key, [&](int32_t m, uint32_t, void* v,
                                   std::shared_ptr<CanvasObserverHolder>) {
      found = true;
      if (mode)
        *mode = m;
      if (view)
        *view = v;
    });
    return found;
  }

  test::CountingViewHandles counts_;
  BusRecordLog bus_;
  std::unique_ptr<RtcCanvasManager> manager_;
};

TEST(CanvasKeyTest, KeysOfTheTwoStreamsDifferInKindOnly) {
  CanvasRecord r = Remote("room", "alice", false, nullptr);
  EXPECT_EQ(CanvasKey(r), "alice@room@s_of_#CAM#");
  EXPECT_EQ(CanvasStreamKey(r), "alice@room_of_#CAM#");
  r.is_screen = true;
  EXPECT_EQ(CanvasKey(r), "alice@room@s_of_#SCR#");
  EXPECT_EQ(CanvasStreamKey(r), "alice@room_of_#SCR#");
  EXPECT_TRUE(CanvasRecord().IsLocal());
  EXPECT_FALSE(r.IsLocal());
}

// A new view is bound (kind 1) and then announced (kind 0); the same view
// again publishes nothing and changes nothing.
TEST_F(CanvasManagerTest, NewViewPublishesKindOneThenKindZero) {
  int view = 0;
  CanvasRecord r = Remote("room", "bob", false, &view);
  r.render_mode = 2;
  manager_->SetCanvas(r);
  EXPECT_EQ(bus_.Take(), (std::vector<std::string>{Bound(&view), Announce(r)}));
  EXPECT_EQ(counts_.Count(&view), 1);

  r.render_mode = 3;
  manager_->SetCanvas(r);
  EXPECT_TRUE(bus_.Take().empty());
  int32_t mode = 0;
  ASSERT_TRUE(Stored(r, &mode));
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(counts_.Count(&view), 1);
}

// Another view replaces the stored one (released); no view releases it too
// and announces the canvas without a kind-1 notification.
TEST_F(CanvasManagerTest, ReplacingAndClearingTheView) {
  int a = 0, b = 0;
  CanvasRecord r = Remote("room", "bob", true, &a);
  manager_->SetCanvas(r);
  r.view = &b;
  r.render_mode = 1;
  manager_->SetCanvas(r);
  EXPECT_EQ(counts_.Count(&a), 0);
  EXPECT_EQ(counts_.Count(&b), 1);
  bus_.Take();

  r.view = nullptr;
  manager_->SetCanvas(r);
  EXPECT_EQ(bus_.Take(), std::vector<std::string>{Announce(r)});
  EXPECT_EQ(counts_.Count(&b), 0);
  void* stored_view = &a;
  ASSERT_TRUE(Stored(r, nullptr, &stored_view));
  EXPECT_EQ(stored_view, nullptr);

  // No view for a key that is not stored stores nothing.
  CanvasRecord other = Remote("room", "carol", false, nullptr);
  manager_->SetCanvas(other);
  EXPECT_FALSE(Stored(other));
  EXPECT_TRUE(bus_.Take().empty());
}

TEST_F(CanvasManagerTest, RenderModeUpdatesOnlyStoredCanvases) {
  int view = 0;
  CanvasRecord r = Remote("room", "bob", false, &view);
  manager_->UpdateCanvasRenderMode(r);
  EXPECT_TRUE(bus_.Take().empty());
  manager_->SetCanvas(r);
  bus_.Take();
  r.render_mode = 4;
  r.view = nullptr;
  manager_->UpdateCanvasRenderMode(r);
  EXPECT_EQ(bus_.Take(), std::vector<std::string>{Announce(r)});
  int32_t mode = 0;
  void* stored_view = nullptr;
  ASSERT_TRUE(Stored(r, &mode, &stored_view));
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(stored_view, &view);
}

TEST_F(CanvasManagerTest, ObserversAreHeldAndReleased) {
  CountingSink first, second;
  CanvasRecord r = Remote("room", "bob", false, nullptr);
  // Clearing the sink of a canvas that is not stored does nothing.
  manager_->SetCanvasObserver(r);
  EXPECT_FALSE(Stored(r));
  EXPECT_TRUE(bus_.Take().empty());

  r.observer = &first;
  r.observer_format = 3;
  manager_->SetCanvasObserver(r);
  EXPECT_EQ(bus_.Take(), std::vector<std::string>{Announce(r)});
  std::shared_ptr<CanvasObserverHolder> holder;
  manager_->QueryCanvas(r, [&](int32_t, uint32_t, void*,
                               std::shared_ptr<CanvasObserverHolder> h) {
    holder = std::move(h);
  });
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->observer(), &first);
  EXPECT_EQ(holder->format(), 3);

  // A different sink releases the previous one; the same one does not.
  r.observer = &second;
  manager_->SetCanvasObserver(r);
  manager_->SetCanvasObserver(r);
  EXPECT_EQ(first.released, 1);
  EXPECT_EQ(second.released, 0);
  EXPECT_EQ(holder->observer(), &second);

  // Removing the canvas releases the sink and clears the shared holder.
  manager_->RemoveCanvas(r);
  EXPECT_EQ(second.released, 1);
  EXPECT_EQ(holder->observer(), nullptr);
  EXPECT_FALSE(Stored(r));
}

TEST_F(CanvasManagerTest, RoomRemovals) {
  int views[5];
  CanvasRecord local;
  local.is_screen = true;
  local.view = &views[0];
  const CanvasRecord records[] = {
      local,
      Remote("r1", "u", false, &views[1]),
      Remote("r1", "u", true, &views[2]),
      Remote("r2", "u", true, &views[3]),
  };
  for (const CanvasRecord& r : records)
    manager_->SetCanvas(r);

  // A local canvas stays even when the room id is empty.
  manager_->RemoveRoomScreenCanvases("");
  EXPECT_TRUE(Stored(records[0]));
  manager_->RemoveRoomScreenCanvases("r1");
  EXPECT_TRUE(Stored(records[1]));
  EXPECT_FALSE(Stored(records[2]));
  EXPECT_EQ(counts_.Count(&views[2]), 0);
  EXPECT_TRUE(Stored(records[3]));
  manager_->RemoveRoomCanvases("r1");
  EXPECT_FALSE(Stored(records[1]));
  EXPECT_TRUE(Stored(records[3]));

  // Destroying the manager releases every stored view.
  manager_.reset();
  for (int& view : views)
    EXPECT_EQ(counts_.Count(&view), 0);
}

// The video kit on the worker queue sets canvases while the media manager
// queries them from another thread.
TEST_F(CanvasManagerTest, SetAndQueryFromTwoThreads) {
  int views[2];
  std::thread other([this, &views] {
    for (int i = 0; i < 300; ++i) {
      CanvasRecord r = Remote("room", "u", false, &views[i % 2]);
      void* seen = nullptr;
      // A query sees a whole record: one of the views that were set.
      if (Stored(r, nullptr, &seen)) {
        EXPECT_TRUE(seen == &views[0] || seen == &views[1]) << seen;
      }
      manager_->UpdateCanvasRenderMode(r);
    }
  });
  for (int i = 0; i < 300; ++i) {
    manager_->SetCanvas(Remote("room", "u", false, &views[i % 2]));
    manager_->RemoveRoomCanvases(i % 50 == 0 ? "room" : "none");
  }
  other.join();
  // The last canvas set stays, holding the only reference left.
  void* view = nullptr;
  ASSERT_TRUE(Stored(Remote("room", "u", false, nullptr), nullptr, &view));
  EXPECT_EQ(view, &views[1]);
  EXPECT_EQ(counts_.Count(&views[0]), 0);
  EXPECT_EQ(counts_.Count(&views[1]), 1);
  manager_.reset();
  EXPECT_EQ(counts_.Count(&views[1]), 0);
}

}  // namespace rtc_canvas_manager_test
}  // namespace vexo
