// The shared steps of kit operations: synchronous runs that tell whether
// their closure ran, guarded posting, and the parameter texts.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "base/engine/lifetime_guard.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/kit_operation.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace test {
namespace kit_operation_test {

class GuardedOwner : public LifetimeGuard {
 public:
  ~GuardedOwner() override { Invalidate(); }
};

TEST(WeakQueueRefTest, InvokeSyncWithResultTellsWhetherTheClosureRan) {
  auto queue = std::make_shared<TaskQueue>(1, "kit_test_queue");
  queue->Start();
  WeakQueueRef ref(queue, VEXO_FROM_HERE);
  std::optional<int> result = ref.InvokeSyncWithResult([] { return 7; });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 7);

  // On the queue's own thread the closure runs inline.
  std::optional<int> inner;
  ref.InvokeSync([&] { inner = ref.InvokeSyncWithResult([] { return 5; }); });
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(*inner, 5);

  queue->Stop();
  bool ran = false;
  EXPECT_FALSE(ref.InvokeSyncWithResult([&] {
                    ran = true;
                    return 0;
                  })
                   .has_value());
  EXPECT_FALSE(ran);
  queue.reset();
  EXPECT_FALSE(ref.InvokeSyncWithResult([] { return 1; }).has_value());
}

TEST(KitOperationTest, InvokeKitSyncAnswersTheGoneValueWhenTheClosureNeverRan) {
  auto queue = std::make_shared<TaskQueue>(2, "kit_test_queue");
  queue->Start();
  EXPECT_EQ(InvokeKitSync(queue, VEXO_FROM_HERE, -1, [] { return 0; }), 0);
  queue->Stop();
  EXPECT_EQ(InvokeKitSync(queue, VEXO_FROM_HERE, -1, [] { return 0; }), -1);
}

TEST(KitOperationTest, QueuedTaskOfADestroyedOwnerNeverRuns) {
  auto queue = std::make_shared<TaskQueue>(3, "kit_test_queue");
  queue->Start();
  Latch hold;
  Latch holding;
  queue->PostTask(VEXO_FROM_HERE, [&] {
    holding.Open();
    hold.Wait();
  });
  std::atomic<bool> ran{false};
  auto owner = std::make_unique<GuardedOwner>();
  EXPECT_TRUE(
      PostGuardedTask(queue, *owner, VEXO_FROM_HERE, [&] { ran = true; }));
  ASSERT_TRUE(holding.Wait());
  owner.reset();
  hold.Open();
  WeakQueueRef(queue, VEXO_FROM_HERE).InvokeSync([] {});
  EXPECT_FALSE(ran.load());
  queue->Stop();
}

TEST(KitOperationTest, DestroyingTheOwnerWaitsForItsRunningTask) {
  auto queue = std::make_shared<TaskQueue>(4, "kit_test_queue");
  queue->Start();
  Latch started;
  Latch release;
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyed_while_running{true};
  auto owner = std::make_unique<GuardedOwner>();
  PostGuardedTask(queue, *owner, VEXO_FROM_HERE, [&] {
    started.Open();
    release.Wait();
    destroyed_while_running = destroyed.load();
  });
  ASSERT_TRUE(started.Wait());
  std::thread destroyer([&] {
    owner.reset();
    destroyed = true;
  });
  // Give the destroyer time to reach the gate; the result does not depend
  // on it, a broken guard is merely caught more often.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.Open();
  destroyer.join();
  EXPECT_FALSE(destroyed_while_running.load());
  queue->Stop();
}

TEST(KitOperationTest, PostingToAGoneQueueReportsIt) {
  GuardedOwner owner;
  std::weak_ptr<TaskQueue> gone;
  EXPECT_FALSE(PostGuardedTask(gone, owner, VEXO_FROM_HERE, [] {}));
  EXPECT_EQ(KitPostResult(false), -1);
  EXPECT_EQ(KitPostResult(true), 0);
}

TEST(KitOperationTest, ParameterTexts) {
  EXPECT_EQ(FormatApiParamInt("volume", 100), "{volume: 100}");
  EXPECT_EQ(KitPointerText(nullptr), "0x0000000000000000");
  EXPECT_EQ(KitPointerText(reinterpret_cast<void*>(0xabcdef)),
            "0x0000000000abcdef");
  EXPECT_EQ(AudioFormatToString(48000, 2),
            "{ audio_sample_rate: 48000, audio_channel: 2 }");
}

TEST(KitOperationTest, SetterAfterTheQueueStoppedHasNoEffect) {
  KitTestEngine engine;
  AudioKitImplBase kit(engine.engine());
  engine.engine().ShutdownRuntime();
  kit.SetPlaybackVolume(40);
  EXPECT_EQ(engine.audio_manager()->GetState().playback_volume, 100);
}

TEST(KitOperationTest, SynchronousOperationsAnswerGoneWhenTheQueueStopped) {
  KitTestEngine engine;
  AudioKitImplBase audio(engine.engine());
  RtmKitImplBase rtm(engine.engine());
  engine.engine().ShutdownRuntime();
  EXPECT_EQ(audio.SetAudioSourceType(vexortc::kAudioSourceTypeExternal), -1);
  EXPECT_EQ(audio.GetAudioRoute(), -1);
  vexortc::StreamSycnInfoConfig info;
  uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(audio.SendStreamSyncInfo(data, 4, info), -1);
  EXPECT_EQ(rtm.Login("token", "user"), -1);
  EXPECT_FALSE(engine.rtm_manager()->login_active());
}

TEST(KitOperationTest, SynchronousOperationOnTheWorkerThreadRunsInline) {
  KitTestEngine engine;
  AudioKitImplBase kit(engine.engine());
  kit.SetAudioRoute(vexortc::kAudioRouteSpeakerphone);
  int route = 0;
  WeakQueueRef(engine.engine().GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync([&] { route = kit.GetAudioRoute(); });
  EXPECT_EQ(route, vexortc::kAudioRouteSpeakerphone);
}

}  // namespace kit_operation_test
}  // namespace test
}  // namespace vexo
