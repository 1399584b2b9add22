// Encoded-audio pushes through the media engine's media transport into the
// sink of an audio send track, alone and while another thread adds and
// removes audio send tracks on the engine's worker thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {
namespace nbr_engine_bench {

class TakingSink : public NBREncodedAudioPushSink {
 public:
  int32_t kind() const override { return 3; }
  int32_t push(std::unique_ptr<NBRBuffer> buffer) override {
    benchmark::DoNotOptimize(buffer.get());
    return 0;
  }
};

struct EngineRig {
  EngineRig()
      : signaling(rtc::Thread::Create()),
        network(rtc::Thread::Create()),
        worker(rtc::Thread::Create()) {
    signaling->Start();
    network->Start();
    worker->Start();
    worker->Invoke<void>(RTC_FROM_HERE, [&] {
      engine = std::make_unique<NBRMediaEngine>(
          signaling.get(), network.get(), worker.get(), nullptr, nullptr,
          nullptr, NBRMediaEngineOptions());
      engine->Init();
      NBRTrackInfo info;
      info.stream_id = "pushed";
      engine->AddAudioSendTrack(info, AudioSendTrackParams(),
                                std::make_shared<NBRTrackMediaDescription>());
      engine->FindStreamRecord("pushed", 0)->sink_slot.set_receiver(&sink);
    });
  }
  ~EngineRig() {
    worker->Invoke<void>(RTC_FROM_HERE, [&] {
      engine->FindStreamRecord("pushed", 0)->sink_slot.clear_receiver();
      engine.reset();
    });
    worker->Stop();
    network->Stop();
    signaling->Stop();
  }
  // Adds and removes one other audio send track.
  void Churn() {
    worker->Invoke<void>(RTC_FROM_HERE, [&] {
      NBRTrackInfo info;
      info.stream_id = "churn";
      engine->AddAudioSendTrack(info, AudioSendTrackParams(),
                                std::make_shared<NBRTrackMediaDescription>());
      engine->RemoveTrack(info.id, 0);
    });
  }

  std::unique_ptr<rtc::Thread> signaling;
  std::unique_ptr<rtc::Thread> network;
  std::unique_ptr<rtc::Thread> worker;
  TakingSink sink;
  std::unique_ptr<NBRMediaEngine> engine;
};

void PushEncodedAudio(benchmark::State& state, bool churn) {
  rtc::LogMessage::SetLogToStderr(false);
  EngineRig rig;
  NBRMediaTransport* transport = rig.engine->nbr_media_transport();
  std::atomic<bool> stop{false};
  std::atomic<int64_t> churns{0};
  std::thread churner;
  if (churn) {
    churner = std::thread([&] {
      while (!stop.load()) {
        rig.Churn();
        ++churns;
      }
    });
  }
  int64_t taken = 0;
  for (auto _ : state) {
    if (transport->push_encoded_audio("pushed", NBRBuffer::Create(3)) == 0)
      ++taken;
  }
  stop = true;
  if (churner.joinable())
    churner.join();
  state.SetItemsProcessed(taken);
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(taken), benchmark::Counter::kIsRate);
  state.counters["track_changes"] = static_cast<double>(churns.load());
}

void BM_PushEncodedAudio(benchmark::State& state) {
  PushEncodedAudio(state, false);
}
void BM_PushEncodedAudioWhileTracksChange(benchmark::State& state) {
  PushEncodedAudio(state, true);
}

BENCHMARK(BM_PushEncodedAudio)->UseRealTime();
BENCHMARK(BM_PushEncodedAudioWhileTracksChange)->UseRealTime();

}  // namespace nbr_engine_bench
}  // namespace nbr
