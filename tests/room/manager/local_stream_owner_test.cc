#include "room/manager/local_stream_owner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

class FakeHolder : public LocalStreamHolder {
 public:
  explicit FakeHolder(bool enabled) : enabled_(enabled), observer_(this) {}
  bool IsMainStreamMediaEnabled() override { return enabled_; }
  int Unpublish() override {
    ++unpublished_;
    return 0;
  }
  SharedObserverRef ref() { return observer_.Share(); }
  void Die() { observer_.Reset(); }

  bool enabled_;
  int unpublished_ = 0;
  SharedObserver observer_;
};

class CountingObserver : public LocalStreamObserver {
 public:
  void OnAllRoomsLeft() override { events.push_back("all_left"); }
  void OnStreamPublished(const std::string& room_id) override {
    events.push_back("published " + room_id);
  }
  void OnMainStreamReleased() override { events.push_back("released"); }
  std::vector<std::string> events;
};

TEST(LocalStreamOwnerTest, MainStreamPassesOnlyFromAnIdleRoom) {
  LocalStreamOwner owner;
  FakeHolder busy(true);
  FakeHolder idle(false);
  FakeHolder other(false);
  EXPECT_EQ(owner.AcquireMainStream("a", busy.ref()), 0);
  EXPECT_EQ(owner.AcquireMainStream("a", busy.ref()), -1);
  EXPECT_EQ(owner.AcquireMainStream("b", other.ref()), -1);
  EXPECT_EQ(owner.main_owner(), "a");
  EXPECT_EQ(owner.ReleaseMainStream("a"), 0);
  EXPECT_EQ(owner.AcquireMainStream("c", idle.ref()), 0);
  EXPECT_EQ(owner.AcquireMainStream("b", other.ref()), 0);
  EXPECT_EQ(idle.unpublished_, 1);
  EXPECT_EQ(owner.main_owner(), "b");
}

TEST(LocalStreamOwnerTest, DeadOwnerKeepsTheStreamUntilReleased) {
  LocalStreamOwner owner;
  FakeHolder first(false);
  FakeHolder second(false);
  ASSERT_EQ(owner.AcquireMainStream("a", first.ref()), 0);
  first.Die();
  EXPECT_EQ(owner.AcquireMainStream("b", second.ref()), -1);
  EXPECT_EQ(owner.ReleaseMainStream("a"), 0);
  EXPECT_EQ(owner.AcquireMainStream("b", second.ref()), 0);
}

TEST(LocalStreamOwnerTest, ClaimsScreenAndJoinedRooms) {
  LocalStreamOwner owner;
  FakeHolder holder(false);
  CountingObserver observer;
  owner.AddObserver(&observer);
  EXPECT_TRUE(owner.ClaimMainStream("mgr"));
  EXPECT_FALSE(owner.ClaimMainStream("mgr"));
  EXPECT_EQ(owner.AcquireMainStream("a", holder.ref()), -1);
  EXPECT_TRUE(owner.ReleaseMainStreamClaim("mgr"));
  EXPECT_EQ(owner.AcquireMainStream("a", holder.ref()), 0);
  EXPECT_FALSE(owner.ClaimMainStream("mgr"));
  EXPECT_EQ(owner.AcquireScreenStream("a"), 0);
  EXPECT_EQ(owner.AcquireScreenStream("a"), 0);
  EXPECT_EQ(owner.AcquireScreenStream("b"), -1);
  EXPECT_EQ(owner.ReleaseScreenStream("b"), -1);
  owner.AddJoinedRoom("a");
  owner.AddJoinedRoom("b");
  owner.RemoveJoinedRoom("a");
  EXPECT_TRUE(observer.events.empty());
  owner.RemoveJoinedRoom("b");
  owner.RemoveJoinedRoom("zz");
  owner.NotifyStreamPublished("a");
  owner.NotifyMainStreamReleased();
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"all_left", "all_left", "published a",
                                      "released"}));
  owner.RemoveObserver(&observer);
  owner.NotifyMainStreamReleased();
  EXPECT_EQ(observer.events.size(), 4u);
}

}  // namespace
}  // namespace vexo
