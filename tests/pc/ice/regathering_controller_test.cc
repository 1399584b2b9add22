#include "pc/ice/regathering_controller.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "pc/ice/port_allocator.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace regathering_controller_test {

// A session that counts regathering requests; "cleared" as told.
class RegatherCountingSession : public PortAllocatorSession {
 public:
  RegatherCountingSession() : PortAllocatorSession("", 1, "u", "p", 0) {}
  void SetCandidateFilter(uint32_t) override {}
  void StartGettingPorts() override {}
  void StopGettingPorts() override {}
  void ClearGettingPorts() override {}
  std::vector<Port*> ReadyPorts() const override { return {}; }
  std::vector<Candidate> ReadyCandidates() const override { return {}; }
  bool CandidatesAllocationDone() const override { return true; }
  bool IsCleared() const override { return cleared; }
  void RegatherOnFailedNetworks() override { ++failed; }
  void RegatherOnAllNetworks() override { ++all; }

  bool cleared = true;
  int failed = 0;
  int all = 0;
};

class RegatheringControllerTest : public ::testing::Test {
 protected:
  RegatheringControllerTest() : thread_(rtc::Thread::Current()) {}
  ~RegatheringControllerTest() override {
    controller_.reset();
    thread_->ProcessMessages(0);
  }

  void Make(const std::optional<std::pair<int, int>>& range, int failed) {
    controller_ = std::make_unique<RegatheringController>(
        RegatheringControllerConfig(range, failed), nullptr, thread_);
    controller_->set_allocator_session(&session_);
  }
  // Moves the clock 100 ms at a time, running what falls due.
  void RunFor(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      clock_.AdvanceMs(100);
      thread_->ProcessMessages(0);
    }
  }

  port_test_util::ScopedManualClock clock_;
  rtc::Thread* thread_;
  RegatherCountingSession session_;
  std::unique_ptr<RegatheringController> controller_;
};

TEST_F(RegatheringControllerTest, FailedNetworksOnlyWithoutRange) {
  Make(std::nullopt, 2000);
  controller_->Start();
  EXPECT_TRUE(controller_->failed_networks_scheduled());
  EXPECT_FALSE(controller_->all_networks_scheduled());
  RunFor(1900);
  EXPECT_EQ(0, session_.failed);
  RunFor(4100);
  EXPECT_EQ(3, session_.failed);
  EXPECT_EQ(0, session_.all);
}

TEST_F(RegatheringControllerTest, BusySessionIsLeftAloneButScheduleRearms) {
  Make(std::nullopt, 1000);
  session_.cleared = false;
  controller_->Start();
  RunFor(3000);
  EXPECT_EQ(0, session_.failed);
  session_.cleared = true;
  RunFor(1000);
  EXPECT_EQ(1, session_.failed);
}

TEST_F(RegatheringControllerTest, FixedRangeRegathersAllNetworksOnSchedule) {
  Make(std::make_pair(5000, 5000), 300000);
  controller_->Start();
  RunFor(4900);
  EXPECT_EQ(0, session_.all);
  RunFor(100);
  EXPECT_EQ(1, session_.all);
  RunFor(10000);
  EXPECT_EQ(3, session_.all);
  EXPECT_EQ(0, session_.failed);
}

TEST_F(RegatheringControllerTest, RandomDelaysStayInRange) {
  Make(std::make_pair(1000, 3000), 300000);
  controller_->Start();
  // At least one regathering every 3000 ms, at most one every 1000 ms.
  RunFor(30000);
  EXPECT_GE(session_.all, 10);
  EXPECT_LE(session_.all, 30);
}

TEST_F(RegatheringControllerTest, ConfigurationChanges) {
  Make(std::make_pair(5000, 5000), 2000);
  controller_->Start();
  // The same values change nothing.
  controller_->SetConfig(
      RegatheringControllerConfig(std::make_pair(5000, 5000), 2000));
  RunFor(5000);
  EXPECT_EQ(1, session_.all);
  EXPECT_EQ(2, session_.failed);
  // Removing the range stops the all-networks schedule.
  controller_->SetConfig(RegatheringControllerConfig(std::nullopt, 2000));
  EXPECT_FALSE(controller_->all_networks_scheduled());
  RunFor(10000);
  EXPECT_EQ(1, session_.all);
  // A new failed-networks interval re-arms that schedule from now.
  const int failed_before = session_.failed;
  controller_->SetConfig(RegatheringControllerConfig(std::nullopt, 7000));
  RunFor(6900);
  EXPECT_EQ(failed_before, session_.failed);
  RunFor(100);
  EXPECT_EQ(failed_before + 1, session_.failed);
}

TEST_F(RegatheringControllerTest, ConfigurationBeforeStart) {
  Make(std::nullopt, 2000);
  // A changed failed-networks interval before Start schedules nothing.
  controller_->SetConfig(RegatheringControllerConfig(std::nullopt, 1000));
  EXPECT_FALSE(controller_->failed_networks_scheduled());
  RunFor(5000);
  EXPECT_EQ(0, session_.failed);
  // A new range arms the all-networks schedule at once.
  controller_->SetConfig(
      RegatheringControllerConfig(std::make_pair(1000, 1000), 1000));
  EXPECT_TRUE(controller_->all_networks_scheduled());
  RunFor(1000);
  EXPECT_EQ(1, session_.all);
  EXPECT_EQ(0, session_.failed);
}

}  // namespace regathering_controller_test
}  // namespace vexo
