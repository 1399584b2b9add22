#include "audio/engine/vae_device_doctor.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace {

struct Report {
  int32_t event_id;
  int32_t direction;
  int32_t code;
  std::string method;
  std::string api;
  std::string device;
  int64_t elapsed;
};

class DeviceDoctorTest : public ::testing::Test {
 protected:
  DeviceDoctorTest()
      : doctor_(
            [this](int32_t event_id, std::unique_ptr<nbr::NBRMessage> message) {
              std::lock_guard<std::mutex> lock(mutex_);
              const auto& fields = message->fields();
              reports_.push_back(Report{event_id,
                                        fields.get_int(2013).value_or(-9),
                                        fields.get_int(2102).value_or(-9),
                                        fields.get_text(2150).value_or("?"),
                                        fields.get_text(2151).value_or("?"),
                                        fields.get_text(2012).value_or("?"),
                                        fields.get_int64(7).value_or(-9)});
            },
            [this] { return now_.load(); }) {}

  void Start(int64_t threshold) {
    ASSERT_EQ(0, doctor_.init());
    doctor_.set_threshold(threshold);
    ASSERT_EQ(0, doctor_.start());
  }

  static VaeApiTrace Trace(const char* method,
                           bool enter,
                           int64_t time,
                           uint64_t thread = 7) {
    VaeApiTrace trace;
    trace.direction = 1;
    trace.code = 3;
    trace.device = "dev-1";
    trace.method = method;
    trace.api = "AudioOutputUnitStart";
    trace.enter = enter;
    trace.thread = thread;
    trace.time = time;
    return trace;
  }

  // Runs on the doctor thread, as the traces and checks do.
  int Push(const VaeApiTrace& trace) {
    return doctor_.thread()->Invoke<int>(
        RTC_FROM_HERE, [&] { return doctor_.push_api_trace_t(trace); });
  }
  int Check(int64_t now) {
    // Traces handed over with add_api_trace are posted: let them run first
    // (a synchronous call would go ahead of them).
    std::promise<void> drained;
    doctor_.thread()->PostTask(RTC_FROM_HERE,
                               [&drained] { drained.set_value(); });
    drained.get_future().wait();
    now_ = now;
    return doctor_.thread()->Invoke<int>(
        RTC_FROM_HERE, [&] { return doctor_.on_check_api_trace(); });
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

  std::atomic<int64_t> now_{0};
  std::mutex mutex_;
  std::vector<Report> reports_;
  VaeDeviceDoctor doctor_;
};

TEST_F(DeviceDoctorTest, CheckPeriodFollowsTheThreshold) {
  const struct {
    int64_t threshold;
    int64_t period;
  } cases[] = {{1000, 500}, {1999, 500}, {2000, 500}, {8000, 2000}};
  ASSERT_EQ(0, doctor_.init());
  for (const auto& c : cases) {
    doctor_.set_threshold(c.threshold);
    ASSERT_EQ(0, doctor_.start());
    EXPECT_EQ(c.period, doctor_.check_period_ms()) << c.threshold;
    ASSERT_EQ(0, doctor_.stop());
  }
}

TEST_F(DeviceDoctorTest, SlowCallIsReportedOnceWhenItsExitArrives) {
  Start(2000);
  EXPECT_EQ(0, Push(Trace("start", true, 1000)));
  EXPECT_EQ(0, Push(Trace("start", false, 3500)));
  // A call within the threshold is not reported.
  EXPECT_EQ(0, Push(Trace("stop", true, 4000)));
  EXPECT_EQ(0, Push(Trace("stop", false, 6000)));
  std::vector<Report> reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(kVaeEventApiTimeOut, reports[0].event_id);
  EXPECT_EQ(1, reports[0].direction);
  EXPECT_EQ(3, reports[0].code);
  EXPECT_EQ("start", reports[0].method);
  EXPECT_EQ("AudioOutputUnitStart", reports[0].api);
  EXPECT_EQ("dev-1", reports[0].device);
  EXPECT_EQ(2500, reports[0].elapsed);
}

TEST_F(DeviceDoctorTest, HangingCallIsReportedByTheCheckAndForgotten) {
  Start(2000);
  EXPECT_EQ(0, Push(Trace("start", true, 1000)));
  EXPECT_EQ(0, Check(3000));
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(0, Check(3001));
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ(2001, Reports()[0].elapsed);
  EXPECT_EQ(0, Check(9000));
  EXPECT_EQ(1u, Reports().size());
  // Its late exit finds no pending call.
  EXPECT_EQ(-1, Push(Trace("start", false, 9100)));
  EXPECT_EQ(1u, Reports().size());
}

TEST_F(DeviceDoctorTest, ExitsMatchEntersInStackOrder) {
  Start(2000);
  EXPECT_EQ(0, Push(Trace("outer", true, 100)));
  EXPECT_EQ(0, Push(Trace("inner", true, 200)));
  // Another method than the newest pending one is refused and leaves it.
  EXPECT_EQ(-1, Push(Trace("outer", false, 300)));
  EXPECT_EQ(0, Push(Trace("inner", false, 400)));
  EXPECT_EQ(0, Push(Trace("outer", false, 5000)));
  // Another thread's calls are a stack of their own.
  EXPECT_EQ(-1, Push(Trace("outer", false, 5000, 8)));
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ("outer", Reports()[0].method);
  EXPECT_EQ(4900, Reports()[0].elapsed);
}

TEST_F(DeviceDoctorTest, TracesFromMessagesOnlyWhileStartedAndComplete) {
  nbr::NBRMessage message(kVaeApiTraceMessageType);
  auto& fields = message.fields();
  fields.set(2013, nbr::NbrMessageValue::FromInt32(0));
  fields.set(2102, nbr::NbrMessageValue::FromInt32(9));
  fields.set_text(2012, "out");
  fields.set_text(2150, "stop");
  fields.set_text(2151, "AudioOutputUnitStop");
  fields.set(2152, nbr::NbrMessageValue::FromBool(true));
  fields.set(2153, nbr::NbrMessageValue::FromUint64(11));
  fields.set(7, nbr::NbrMessageValue::FromInt64(10));

  EXPECT_EQ(-1, doctor_.add_api_trace(message));  // not started
  Start(1000);
  EXPECT_EQ(0, doctor_.add_api_trace(message));
  nbr::NBRMessage incomplete = message;
  incomplete.fields().erase(2151);
  EXPECT_EQ(-1, doctor_.add_api_trace(incomplete));

  EXPECT_EQ(0, Check(1011));
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ(0, Reports()[0].direction);
  EXPECT_EQ("AudioOutputUnitStop", Reports()[0].api);
  EXPECT_EQ(1001, Reports()[0].elapsed);
}

TEST_F(DeviceDoctorTest, LifecycleRefusesOutOfOrderCalls) {
  EXPECT_EQ(-1, doctor_.start());
  EXPECT_EQ(-1, doctor_.stop());
  EXPECT_EQ(-1, doctor_.uninit());
  EXPECT_EQ(0, doctor_.init());
  EXPECT_EQ(-1, doctor_.init());
  EXPECT_EQ(0, doctor_.start());
  EXPECT_EQ(-1, doctor_.start());
  EXPECT_EQ(-1, doctor_.uninit());
  EXPECT_EQ(0, doctor_.stop());
  EXPECT_EQ(nullptr, doctor_.thread());
  EXPECT_EQ(0, doctor_.push_api_trace(Trace("start", true, 1)));
  EXPECT_EQ(0, doctor_.uninit());
}

}  // namespace
}  // namespace vexo
