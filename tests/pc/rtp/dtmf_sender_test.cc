#include "pc/rtp/dtmf_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace vexo {
namespace dtmf_sender_test {

class DtmfTestClock : public rtc::ClockInterface {
 public:
  // Read by the test's threads too.
  int64_t TimeNanos() const override { return nanos_.load(); }
  void AdvanceMs(int64_t ms) { nanos_ += ms * 1000000; }

 private:
  std::atomic<int64_t> nanos_{1000000000};
};

class FakeDtmfProvider : public DtmfProviderInterface {
 public:
  ~FakeDtmfProvider() override { destroyed_.Emit(); }
  bool CanInsertDtmf() override { return can_insert; }
  bool InsertDtmf(int code, int duration) override {
    played.push_back({code, duration, rtc::TimeMillis()});
    return accept;
  }
  rtc::Signal<>* GetOnDestroyedSignal() override { return &destroyed_; }

  struct Played {
    int code;
    int duration;
    int64_t at_ms;
  };
  bool can_insert = true;
  bool accept = true;
  std::vector<Played> played;

 private:
  rtc::Signal<> destroyed_;
};

class RecordingDtmfObserver : public DtmfSenderObserverInterface {
 public:
  void OnToneChange(const std::string& tone,
                    const std::string& buffer) override {
    changes.push_back({tone, buffer, rtc::TimeMillis()});
    if (on_first)
      on_first();
  }
  void OnToneChange(const std::string& tone) override {
    singles.push_back(tone);
  }
  struct Change {
    std::string tone;
    std::string buffer;
    int64_t at_ms;
  };
  std::vector<Change> changes;
  std::vector<std::string> singles;
  std::function<void()> on_first;
};

class DtmfSenderTest : public ::testing::Test {
 protected:
  DtmfSenderTest()
      : previous_clock_(rtc::SetInjectedClock(&clock_)),
        thread_(rtc::Thread::Current()),
        provider_(new FakeDtmfProvider()),
        sender_(DtmfSender::Create(thread_, provider_.get())),
        start_ms_(rtc::TimeMillis()) {
    sender_->RegisterObserver(&observer_);
  }
  ~DtmfSenderTest() override {
    sender_ = nullptr;
    thread_->ProcessMessages(0);
    rtc::SetInjectedClock(previous_clock_);
  }

  // Moves the clock forward 1 ms at a time, running what falls due.
  void RunFor(int64_t ms) {
    thread_->ProcessMessages(0);
    for (int64_t i = 0; i < ms; ++i) {
      clock_.AdvanceMs(1);
      thread_->ProcessMessages(0);
    }
  }
  int64_t Since(int64_t at_ms) const { return at_ms - start_ms_; }

  DtmfTestClock clock_;
  rtc::ClockInterface* previous_clock_;
  rtc::Thread* thread_;
  std::unique_ptr<FakeDtmfProvider> provider_;
  RecordingDtmfObserver observer_;
  rtc::scoped_refptr<DtmfSender> sender_;
  int64_t start_ms_;
};

TEST(DtmfCodeTest, ToneTable) {
  const struct {
    char tone;
    bool valid;
    int code;
  } cases[] = {{',', true, -1},  {'0', true, 0},  {'9', true, 9},
               {'*', true, 10},  {'#', true, 11}, {'A', true, 12},
               {'a', true, 12},  {'d', true, 15}, {'D', true, 15},
               {'e', false, 0},  {'E', false, 0}, {' ', false, 0},
               {'\0', false, 0}, {'w', false, 0}, {'+', false, 0}};
  for (const auto& c : cases) {
    int code = 99;
    EXPECT_EQ(c.valid, GetDtmfCode(c.tone, &code)) << c.tone;
    if (c.valid) {
      EXPECT_EQ(c.code, code) << c.tone;
    }
  }
}

TEST_F(DtmfSenderTest, DurationAndGapLimits) {
  const struct {
    int duration;
    int gap;
    bool accepted;
  } cases[] = {{40, 30, true},    {6000, 50, true}, {39, 50, false},
               {6001, 50, false}, {100, 29, false}, {100, 30, true},
               {-1, 50, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.accepted, sender_->InsertDtmf("1", c.duration, c.gap))
        << c.duration << "/" << c.gap;
  }
  // A refused call leaves the values of the last accepted one.
  EXPECT_EQ(100, sender_->duration());
  EXPECT_EQ(30, sender_->inter_tone_gap());
}

TEST_F(DtmfSenderTest, PlaysTonesCommaPauseAndEndOnTheClock) {
  ASSERT_TRUE(sender_->InsertDtmf("1,a", 100, 50));
  EXPECT_EQ("1,a", sender_->tones());
  RunFor(3000);
  ASSERT_EQ(2u, provider_->played.size());
  EXPECT_EQ(1, provider_->played[0].code);
  EXPECT_EQ(100, provider_->played[0].duration);
  EXPECT_EQ(1, Since(provider_->played[0].at_ms));
  EXPECT_EQ(12, provider_->played[1].code);
  EXPECT_EQ(2151, Since(provider_->played[1].at_ms));

  ASSERT_EQ(4u, observer_.changes.size());
  const RecordingDtmfObserver::Change expected[] = {
      {"1", ",a", 1}, {",", "a", 151}, {"a", "", 2151}, {"", "", 2301}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].tone, observer_.changes[i].tone) << i;
    EXPECT_EQ(expected[i].buffer, observer_.changes[i].buffer) << i;
    EXPECT_EQ(expected[i].at_ms, Since(observer_.changes[i].at_ms)) << i;
  }
  EXPECT_EQ((std::vector<std::string>{"1", ",", "a", ""}), observer_.singles);
  EXPECT_EQ("", sender_->tones());
}

TEST_F(DtmfSenderTest, OnlyInvalidCharactersEndAfterOneMillisecond) {
  ASSERT_TRUE(sender_->InsertDtmf("xyz", 100, 50));
  RunFor(1);
  EXPECT_TRUE(provider_->played.empty());
  ASSERT_EQ(1u, observer_.changes.size());
  EXPECT_EQ("", observer_.changes[0].tone);
  EXPECT_EQ("", sender_->tones());
}

TEST_F(DtmfSenderTest, SecondInsertReplacesRunningSequence) {
  ASSERT_TRUE(sender_->InsertDtmf("123", 100, 50));
  RunFor(1);
  ASSERT_EQ(1u, provider_->played.size());
  ASSERT_TRUE(sender_->InsertDtmf("9", 100, 50));
  RunFor(1000);
  ASSERT_EQ(2u, provider_->played.size());
  EXPECT_EQ(9, provider_->played[1].code);
  EXPECT_EQ(2, Since(provider_->played[1].at_ms));
}

TEST_F(DtmfSenderTest, RefusedToneStopsWithoutNotifying) {
  provider_->accept = false;
  ASSERT_TRUE(sender_->InsertDtmf("12", 100, 50));
  RunFor(500);
  EXPECT_EQ(1u, provider_->played.size());
  EXPECT_TRUE(observer_.changes.empty());
  EXPECT_EQ("12", sender_->tones());
}

TEST_F(DtmfSenderTest, ProviderGoneStopsSequenceAndRefusesInserts) {
  provider_->can_insert = false;
  EXPECT_FALSE(sender_->CanInsertDtmf());
  EXPECT_FALSE(sender_->InsertDtmf("1", 100, 50));
  provider_->can_insert = true;
  ASSERT_TRUE(sender_->InsertDtmf("12", 100, 50));
  RunFor(1);
  provider_.reset();
  RunFor(1000);
  EXPECT_FALSE(sender_->CanInsertDtmf());
  EXPECT_FALSE(sender_->InsertDtmf("3", 100, 50));
  EXPECT_EQ("2", sender_->tones());
  EXPECT_EQ(1u, observer_.changes.size());
}

TEST_F(DtmfSenderTest, CreateWithoutThreadGivesNothing) {
  EXPECT_EQ(nullptr, DtmfSender::Create(nullptr, provider_.get()));
  EXPECT_EQ(nullptr, DtmfSenderProxyWithInternal::Create(thread_, nullptr));
}

TEST_F(DtmfSenderTest, ObserverMayUnregisterOrDropSenderInsideItsCall) {
  observer_.on_first = [this] { sender_->UnregisterObserver(); };
  ASSERT_TRUE(sender_->InsertDtmf("1", 100, 50));
  RunFor(1);
  EXPECT_EQ(1u, observer_.changes.size());
  EXPECT_TRUE(observer_.singles.empty());

  // The last reference dropped from inside a step: no deadlock, and the
  // sender goes once the step has returned.
  sender_->RegisterObserver(&observer_);
  observer_.on_first = [this] { sender_ = nullptr; };
  ASSERT_TRUE(sender_->InsertDtmf("2", 100, 50));
  RunFor(500);
  EXPECT_EQ(nullptr, sender_);
  EXPECT_EQ(2u, provider_->played.size());
}

TEST_F(DtmfSenderTest, ProxyRunsOnTargetThreadFromOtherThreadsAndAfterStop) {
  auto target = rtc::Thread::Create();
  ASSERT_TRUE(target->Start());
  FakeDtmfProvider provider;
  rtc::scoped_refptr<DtmfSenderInterface> proxy =
      target->Invoke<rtc::scoped_refptr<DtmfSenderInterface>>(
          RTC_FROM_HERE, [&] {
            return DtmfSenderProxyWithInternal::Create(
                target.get(), DtmfSender::Create(target.get(), &provider));
          });
  ASSERT_NE(nullptr, proxy);
  std::thread caller([&] {
    EXPECT_TRUE(proxy->CanInsertDtmf());
    EXPECT_FALSE(proxy->InsertDtmf("1", 39, 50));
    EXPECT_TRUE(proxy->InsertDtmf("1", 80, 40));
    EXPECT_EQ(80, proxy->duration());
    EXPECT_EQ(40, proxy->inter_tone_gap());
  });
  caller.join();
  // Inline on the target thread.
  target->Invoke<void>(RTC_FROM_HERE,
                       [&] { EXPECT_EQ(80, proxy->duration()); });
  target->Stop();
  // The owning thread no longer runs calls: empty answers, no wait.
  EXPECT_FALSE(proxy->CanInsertDtmf());
  EXPECT_EQ("", proxy->tones());
  EXPECT_EQ(0, proxy->duration());
  proxy = nullptr;  // released on this thread, without waiting
}

}  // namespace dtmf_sender_test
}  // namespace vexo
