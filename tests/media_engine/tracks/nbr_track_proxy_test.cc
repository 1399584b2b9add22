#include "media_engine/tracks/nbr_track_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// What the fake track saw: the thread of every call, calls running at the
// same time, and where it was deleted.
struct ProxyProbe {
  std::atomic<int> calls{0};
  std::atomic<int> in_flight{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> off_thread{0};
  std::atomic<bool> deleted{false};
  std::atomic<bool> deleted_on_thread{false};
  rtc::Thread* thread = nullptr;
};

// A video receive track that records each call; the kind with every
// argument form (values, references, moved shared pointers, copied texts).
class ProbeVideoReceiveTrack : public NBRVideoReceiveTrackInterface {
 public:
  ProbeVideoReceiveTrack(ProxyProbe* probe, std::shared_ptr<NBRTrackConfig> c)
      : NBRVideoReceiveTrackInterface("VRT9", std::move(c), nullptr),
        probe_(probe) {}
  ~ProbeVideoReceiveTrack() override {
    probe_->deleted_on_thread = probe_->thread->IsCurrent();
    probe_->deleted = true;
  }

  void release_pipelines() override { Enter(); }
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t) override {
    Enter();
    return nullptr;
  }
  bool link_pipelines() override { return Enter(), true; }
  int32_t set_state(int32_t state) override { return Enter(), state + 100; }
  int32_t get_parameters(VideoReceiveTrackParams& p) override {
    Enter();
    p.jitter_buffer_value = 77;
    return 0;
  }
  int32_t set_parameters(VideoReceiveTrackParams&) override {
    return Enter(), 3;
  }
  int32_t update_parameters(vexo::RtpParameters p) override {
    Enter();
    p.transaction_id = "changed by the track";
    last_transaction = p.transaction_id;
    return 0;
  }
  void set_subscribe_event_session_id(uint16_t) override { Enter(); }
  void update_subscribe_params(NBRVideoSubscribeParams) override { Enter(); }
  void set_jitter_buffer_minimum_delay(uint16_t) override { Enter(); }
  void set_event_observer(NBRTrackEventObserver*) override { Enter(); }
  int32_t set_video_sink(vexo::VideoSinkInterface*) override {
    return Enter(), 0;
  }
  int32_t set_video_render(std::shared_ptr<NBRVideoRender> r) override {
    Enter();
    render = std::move(r);
    return 0;
  }
  bool has_video_render() override { return Enter(), render != nullptr; }
  int32_t set_video_encoded_sink(
      std::shared_ptr<NBREncodedFrameSink>) override {
    return Enter(), 0;
  }
  int32_t set_video_decoder_controller(
      std::shared_ptr<NBRVideoDecoderController>) override {
    return Enter(), 0;
  }
  int32_t set_mute(bool) override { return Enter(), 3; }
  int32_t set_stream_direction(int32_t d) override { return Enter(), d; }
  int32_t set_avsync_stream_id(std::string id) override {
    Enter();
    id += "-copy";
    return static_cast<int32_t>(id.size());
  }

  std::shared_ptr<NBRVideoRender> render;
  std::string last_transaction;

 private:
  void Enter() {
    if (probe_->in_flight.fetch_add(1) != 0)
      ++probe_->overlaps;
    if (!probe_->thread->IsCurrent())
      ++probe_->off_thread;
    ++probe_->calls;
    // Widen the window in which an overlapping call would be seen.
    std::this_thread::yield();
    probe_->in_flight.fetch_sub(1);
  }

  ProxyProbe* const probe_;
};

class NullRenderTarget : public NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame>) override { return 0; }
};

class TrackProxyTest : public testing::Test {
 protected:
  TrackProxyTest() : worker_(rtc::Thread::Create()) {
    worker_->SetName("proxy_test_worker", nullptr);
    worker_->Start();
    probe_.thread = worker_.get();
    config_ = create_track_config(3, 9);
    auto track = std::make_unique<ProbeVideoReceiveTrack>(&probe_, config_);
    track_ = track.get();
    proxy_ = std::make_shared<NBRVideoReceiveTrackProxyWithInternal>(
        worker_.get(), std::move(track));
  }
  ~TrackProxyTest() override {
    proxy_.reset();
    worker_->Stop();
  }

  ProxyProbe probe_;
  std::unique_ptr<rtc::Thread> worker_;
  std::shared_ptr<NBRTrackConfig> config_;
  ProbeVideoReceiveTrack* track_ = nullptr;
  std::shared_ptr<NBRVideoReceiveTrackProxyWithInternal> proxy_;
};

TEST_F(TrackProxyTest, CrossThreadCallsRunOnTheWorkerOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> callers;
  std::atomic<int> wrong_results{0};
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (proxy_->set_stream_direction(t * 1000 + i) != t * 1000 + i)
          ++wrong_results;
        if (proxy_->set_state(1) != 101)
          ++wrong_results;
      }
    });
  }
  for (auto& caller : callers)
    caller.join();
  EXPECT_EQ(wrong_results.load(), 0);
  EXPECT_EQ(probe_.calls.load(), kThreads * kRounds * 2);
  EXPECT_EQ(probe_.overlaps.load(), 0);
  EXPECT_EQ(probe_.off_thread.load(), 0);
}

TEST_F(TrackProxyTest, CallOnTheWorkerRunsInline) {
  // From inside a task on the worker the call must not wait for the worker.
  int result = worker_->Invoke<int>(
      RTC_FROM_HERE, [this] { return proxy_->set_stream_direction(5); });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(probe_.off_thread.load(), 0);
  NBRVideoReceiveTrackInterface* internal =
      worker_->Invoke<NBRVideoReceiveTrackInterface*>(
          RTC_FROM_HERE, [this] { return proxy_->internal(); });
  EXPECT_EQ(internal, track_);
}

TEST_F(TrackProxyTest, ReadsComeFromTheWrappedTrack) {
  config_->params_flag = false;
  EXPECT_TRUE(proxy_->config_flag());
  EXPECT_EQ(proxy_->get_config(), config_.get());
  EXPECT_EQ(proxy_->name(), "VRT9");
  EXPECT_EQ(proxy_->id(), 9u);
  EXPECT_EQ(proxy_->type(), 3);
  VideoReceiveTrackParams params;
  EXPECT_EQ(proxy_->get_parameters(params), 0);
  EXPECT_EQ(params.jitter_buffer_value, 77);  // references travel unchanged
}

TEST_F(TrackProxyTest, ValueArgumentsAreCopiedAndSharedPointersMoved) {
  vexo::RtpParameters parameters;
  parameters.transaction_id = "mine";
  EXPECT_EQ(proxy_->update_parameters(parameters), 0);
  EXPECT_EQ(parameters.transaction_id, "mine");
  EXPECT_EQ(track_->last_transaction, "changed by the track");

  std::string stream_id = "abc";
  EXPECT_EQ(proxy_->set_avsync_stream_id(stream_id), 8);
  EXPECT_EQ(stream_id, "abc");

  auto render = std::make_shared<NullRenderTarget>();
  std::weak_ptr<NullRenderTarget> watch = render;
  EXPECT_EQ(proxy_->set_video_render(std::move(render)), 0);
  EXPECT_EQ(watch.use_count(), 1);  // only the track holds it
  EXPECT_TRUE(proxy_->has_video_render());
}

TEST_F(TrackProxyTest, DestructionDeletesTheTrackOnTheWorker) {
  proxy_.reset();
  EXPECT_TRUE(probe_.deleted.load());
  EXPECT_TRUE(probe_.deleted_on_thread.load());
}

TEST_F(TrackProxyTest, LastReferenceDroppedOnTheWorkerDeletesInline) {
  worker_->Invoke<void>(RTC_FROM_HERE, [this] { proxy_.reset(); });
  EXPECT_TRUE(probe_.deleted.load());
  EXPECT_TRUE(probe_.deleted_on_thread.load());
}

TEST_F(TrackProxyTest, CallsAfterTheWorkerStoppedReturnFailureValues) {
  worker_->Stop();
  test::LogCapture log;
  EXPECT_EQ(proxy_->set_state(1), 1);
  EXPECT_FALSE(proxy_->link_pipelines());
  EXPECT_FALSE(proxy_->is_linked());
  EXPECT_EQ(proxy_->get_pipeline(8), nullptr);
  EXPECT_EQ(proxy_->name(), "");
  EXPECT_EQ(proxy_->id(), 0u);
  EXPECT_EQ(proxy_->get_config(), nullptr);
  proxy_->set_jitter_buffer_minimum_delay(10);
  EXPECT_EQ(probe_.calls.load(), 0);
  EXPECT_TRUE(log.Contains("set_state not run: track thread stopped"));
  EXPECT_TRUE(log.Contains("nbr_video_receive_track_proxy.h"));
  // With no worker left the track is deleted here instead of leaking.
  proxy_.reset();
  EXPECT_TRUE(probe_.deleted.load());
  EXPECT_FALSE(probe_.deleted_on_thread.load());
  EXPECT_TRUE(log.Contains(
      "~NBRVideoReceiveTrackProxyWithInternal not run: track thread stopped"));
}

TEST_F(TrackProxyTest, CallsWhileTheWorkerQuitsNeverHang) {
  // Callers keep calling while the worker is stopped under them: each call
  // either runs or comes back with the failure value.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      while (!stop.load()) {
        const int32_t result = proxy_->set_stream_direction(4);
        if (result == 4 || result == 1)
          ++answered;
      }
    });
  }
  while (answered.load() < 30)
    std::this_thread::yield();
  worker_->Stop();
  stop = true;
  for (auto& caller : callers)
    caller.join();
  EXPECT_GE(answered.load(), 30);
}

TEST(TrackProxyKindsTest, AudioSendProxyOverARealTrack) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  auto config = create_track_config(0, 21);
  config->params_flag = false;
  auto proxy = create_audio_send_track_proxy(config, worker.get(), nullptr);
  EXPECT_EQ(proxy->name(), "AST21");
  EXPECT_EQ(proxy->type(), 0);
  EXPECT_TRUE(proxy->config_flag());
  EXPECT_EQ(proxy->ssrc(), 0u);  // no media engine
  EXPECT_EQ(proxy->set_mute(true), 1);
  EXPECT_EQ(proxy->update_local_sdp(nullptr), 3);
  proxy.reset();
  worker->Stop();
}

}  // namespace
}  // namespace nbr
