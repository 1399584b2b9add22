// Codec objects on several threads at once: each decoder's concealment has
// its own state, and they share only the process-wide one-time tables (the
// vector primitives, the random table, the zero block) and a thread-safe
// real-time factor meter.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio/codec/expand_interface.h"
#include "audio/codec/nbr_audio_sync_buffer.h"
#include "tests/audio/codec/codec_test_signals.h"
#include "voice/base/audio_rtf_meter.h"

namespace nbr {
namespace codec_threads_test {

TEST(CodecThreadsTest, ConcealmentOnParallelDecoders) {
  AudioRtfMeter meter;
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &meter, &ok] {
      ExpandInterface expand(16000, 1 + t % 2);
      const int ch = 1 + t % 2;
      auto voice = codec_test::VoicedSignal(16000, ch, 160 * 6);
      std::vector<int16_t> out(160 * ch);
      for (int f = 0; f < 6; ++f) {
        std::vector<int16_t> frame(voice.begin() + f * 160 * ch,
                                   voice.begin() + (f + 1) * 160 * ch);
        expand.AddGoodData(frame.data(), 160 * ch);
        meter.AddSample(1000, 10000000);
      }
      for (int f = 0; f < 5; ++f) {
        ok[t] += expand.Conceal(out.data(), 160) == 1;
        meter.GetRtf();
      }
      NBRAudioSyncBuffer buffer;
      buffer.Init(16000, ch, 640, 10);
      buffer.Append(out.data(), 160 * ch);
      buffer.set_muted(true);
      ok[t] += buffer.PopFrame(out.data()) == static_cast<uint32_t>(160 * ch);
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(ok[t], 6);
  }
  // 24 samples so far: the factor is published on the 201st.
  EXPECT_EQ(meter.GetRtf(), 0.0);
  for (int i = 24; i < 201; ++i)
    meter.AddSample(1000, 10000000);
  EXPECT_NEAR(meter.GetRtf(), 1e-4, 1e-9);
}

}  // namespace codec_threads_test
}  // namespace nbr
