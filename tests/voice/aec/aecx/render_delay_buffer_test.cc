#include "voice/aec/aecx/render_delay_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

std::vector<std::string>* g_buffer_lines = nullptr;

void CollectBufferLines(int level, const char* text) {
  if (g_buffer_lines != nullptr)
    g_buffer_lines->push_back(std::to_string(level) + " " + text);
}

class RenderDelayBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    slot_ = nimbra::GetVoiceLogHandler();
    saved_ = *slot_;
    g_buffer_lines = &lines_;
    *slot_ = CollectBufferLines;
  }
  void TearDown() override {
    *slot_ = saved_;
    g_buffer_lines = nullptr;
  }

  // A render block of `bands` bands, every sample `value`.
  static std::vector<std::vector<float>> Block(float value,
                                               size_t bands = 1,
                                               size_t band0 = 160) {
    std::vector<std::vector<float>> block(bands,
                                          std::vector<float>(160, value));
    block[0].assign(band0, value);
    return block;
  }

  size_t CountLines(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines_)
      n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  nimbra::VoiceLogHandler* slot_ = nullptr;
  nimbra::VoiceLogHandler saved_ = nullptr;
  std::vector<std::string> lines_;
};

TEST_F(RenderDelayBufferTest, DefaultSizes) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 2);
  EXPECT_EQ(buffer.down_sampling_factor(), 8);
  EXPECT_EQ(buffer.subblock_size(), 20);
  EXPECT_EQ(buffer.ring_size(), 89);
  EXPECT_EQ(buffer.positions().size, 1200);
  EXPECT_EQ(buffer.Latency(), 1);
  const RenderView* view = buffer.GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->second_spectra, nullptr);
  EXPECT_FALSE(view->render_active);
  EXPECT_EQ(view->blocks->blocks[0].size(), 2u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(RenderDelayBufferTest, BadDownSamplingFactorIsTakenAsEight) {
  struct Case {
    int64_t factor;
    int32_t subblock;
    bool logged;
  };
  const Case kCases[] = {{4, 40, false},  {8, 20, false}, {0, 20, true},
                         {161, 20, true}, {-4, 20, true}, {5, 20, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.factor);
    lines_.clear();
    AecxConfig config;
    config.delay.down_sampling_factor = c.factor;
    RenderDelayBufferImplX buffer(config, 1);
    EXPECT_EQ(buffer.subblock_size(), c.subblock);
    EXPECT_EQ(buffer.positions().size, c.subblock * 60);
    EXPECT_EQ(CountLines("down-sampling factor"), c.logged ? 1u : 0u);
    // The buffer works: lockstep insert and capture stay normal.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(buffer.Insert(Block(1.0f), 1), 0);
      EXPECT_EQ(buffer.PrepareCaptureProcessing(), 0);
    }
  }
}

TEST_F(RenderDelayBufferTest, UnderrunLeavesPositionsAndClearsOnce) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(buffer.Insert(Block(500.0f), 1), 0);
    ASSERT_EQ(buffer.PrepareCaptureProcessing(), 0);
  }
  // The block left from the reset is consumed first.
  EXPECT_EQ(buffer.PrepareCaptureProcessing(), 0);
  const int32_t read = buffer.positions().read;
  for (int n = 1; n <= 1100; ++n) {
    ASSERT_EQ(buffer.PrepareCaptureProcessing(), 1) << n;
    ASSERT_EQ(buffer.positions().read, read);
    ASSERT_EQ(buffer.underrun_run(), std::min<int64_t>(n, 1000));
    const size_t logged = CountLines("Continus Render buffer underrun");
    ASSERT_EQ(logged, n < 200 ? 0u : 1u) << n;
    if (n == 199) {
      // Not cleared yet: the stored render is still there.
      EXPECT_NE(
          buffer.GetView()->powers->spectra[buffer.GetView()->powers->write][0],
          0.0f);
    }
    if (n == 200) {
      const RenderView* view = buffer.GetView();
      for (const auto& p : view->powers->spectra)
        for (float v : p)
          ASSERT_EQ(v, 0.0f);
      for (const auto& s : view->spectra->spectra)
        for (float v : s.values)
          ASSERT_EQ(v, 0.0f);
      for (const auto& block : view->blocks->blocks)
        for (float v : block[0])
          ASSERT_EQ(v, 0.0f);
    }
  }
  ASSERT_EQ(CountLines("Continus Render buffer underrun"), 1u);
  EXPECT_NE(lines_[0].find("3 [VexoVoice][RenderDelayBufferImplX]"
                           "[::PrepareCaptureProcessing] Continus Render "
                           "buffer underrun detected at block 204"),
            std::string::npos)
      << lines_[0];

  // A normal block ends the run; the next run logs again at its 200th.
  ASSERT_EQ(buffer.Insert(Block(1.0f), 1), 0);
  ASSERT_EQ(buffer.PrepareCaptureProcessing(), 0);
  EXPECT_EQ(buffer.underrun_run(), 0);
  for (int n = 1; n <= 200; ++n)
    ASSERT_EQ(buffer.PrepareCaptureProcessing(), 1);
  EXPECT_EQ(CountLines("Continus Render buffer underrun"), 2u);
}

TEST_F(RenderDelayBufferTest, ExcessRenderResetsAfterAWholeWindow) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 1);
  // Ten render blocks ahead: latency 11, above the limit of 8.
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(buffer.Insert(Block(1.0f), 1), 0);
  EXPECT_EQ(buffer.Latency(), 11);
  // The window that the reset started measures from a minimum of 0, so
  // only the following whole window sees the excess.
  int first_reset = 0;
  for (int n = 1; n <= 600 && first_reset == 0; ++n) {
    ASSERT_EQ(buffer.Insert(Block(1.0f), 1), 0);
    const int result = buffer.PrepareCaptureProcessing();
    if (result == 2)
      first_reset = n;
    else
      ASSERT_EQ(result, 0) << n;
  }
  EXPECT_EQ(first_reset, 500);
  EXPECT_EQ(buffer.Latency(), 1);
  EXPECT_EQ(buffer.GetView()->blocks->read, buffer.GetView()->blocks->write);

  // In lockstep the latency stays at 2 before the capture: no more resets.
  for (int n = 1; n <= 600; ++n) {
    ASSERT_EQ(buffer.Insert(Block(1.0f), 1), 0);
    ASSERT_EQ(buffer.Latency(), 2);
    ASSERT_EQ(buffer.PrepareCaptureProcessing(), 0) << n;
  }
}

TEST_F(RenderDelayBufferTest, OverrunResets) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 1);
  // 1200 positions of 20: the 59th block ahead of the capture meets the
  // read position.
  int overrun_at = 0;
  for (int n = 1; n <= 100 && overrun_at == 0; ++n) {
    if (buffer.Insert(Block(1.0f), 1) == 2)
      overrun_at = n;
  }
  EXPECT_EQ(overrun_at, 59);
  EXPECT_EQ(buffer.Latency(), 1);
}

TEST_F(RenderDelayBufferTest, ActivityLatchesAfterTwentyActiveBlocks) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 1);
  // Band-0 energy 160 * v^2 against 100^2 * 256: active above v = 126.5.
  const float kActive = 127.0f;
  const float kQuiet = 126.0f;
  const RenderView* view = buffer.GetView();
  // Active blocks count whether or not quiet ones come between.
  for (int n = 1; n <= 19; ++n) {
    ASSERT_EQ(buffer.Insert(Block(kActive), 1), 0);
    ASSERT_EQ(buffer.Insert(Block(kQuiet), 1), 0);
    buffer.PrepareCaptureProcessing();
    buffer.PrepareCaptureProcessing();
    ASSERT_FALSE(view->render_active) << n;
  }
  ASSERT_EQ(buffer.Insert(Block(kActive), 1), 0);
  buffer.PrepareCaptureProcessing();
  EXPECT_TRUE(view->render_active);
  // Reported for exactly one capture block; the count starts again.
  buffer.PrepareCaptureProcessing();
  EXPECT_FALSE(view->render_active);
  for (int n = 1; n <= 19; ++n) {
    ASSERT_EQ(buffer.Insert(Block(kActive), 1), 0);
    buffer.PrepareCaptureProcessing();
    ASSERT_FALSE(view->render_active) << n;
  }
  ASSERT_EQ(buffer.Insert(Block(kActive), 1), 0);
  buffer.PrepareCaptureProcessing();
  EXPECT_TRUE(view->render_active);

  // Quiet render never latches.
  RenderDelayBufferImplX quiet(config, 1);
  for (int n = 1; n <= 100; ++n) {
    ASSERT_EQ(quiet.Insert(Block(kQuiet), 1), 0);
    quiet.PrepareCaptureProcessing();
    ASSERT_FALSE(quiet.GetView()->render_active) << n;
  }
}

TEST_F(RenderDelayBufferTest, StoresBlocksAndAnalysesBandZero) {
  AecxConfig config;
  config.two_channel_render = true;
  RenderDelayBufferImplX buffer(config, 2);
  const RenderView* view = buffer.GetView();
  ASSERT_NE(view->second_spectra, nullptr);
  // A tone on bin 32 of the 512-point analysis in channel 0, silence in
  // channel 1, a constant in band 1.
  std::vector<float> stream(160 * 4);
  for (size_t i = 0; i < stream.size(); ++i)
    stream[i] =
        1000.0f * static_cast<float>(std::sin(2.0 * M_PI * 32 * i / 512));
  for (int b = 0; b < 4; ++b) {
    std::vector<std::vector<float>> block(2);
    block[0].assign(stream.begin() + b * 160, stream.begin() + (b + 1) * 160);
    block[0].resize(320, 0.0f);
    block[1].assign(160, 3.0f);
    ASSERT_EQ(buffer.Insert(block, 2), 0);
  }
  const int32_t w = view->blocks->write;
  EXPECT_EQ(view->blocks->blocks[w][0][159], stream[639]);
  EXPECT_EQ(view->blocks->blocks[w][1][0], 3.0f);
  const std::vector<float>& power = view->powers->spectra[view->powers->write];
  size_t peak = 0;
  for (size_t k = 0; k < power.size(); ++k)
    peak = power[k] > power[peak] ? k : peak;
  EXPECT_EQ(peak, 32u);
  const SplitSpectrum& s = view->spectra->spectra[view->spectra->write];
  EXPECT_FLOAT_EQ(power[32], s.re(32) * s.re(32) + s.im(32) * s.im(32));
  for (float v :
       view->second_spectra->spectra[view->second_spectra->write].values)
    ASSERT_EQ(v, 0.0f);

  // Without two-channel render only the first channel is analysed.
  const AecxConfig mono;
  RenderDelayBufferImplX single(mono, 1);
  EXPECT_EQ(single.GetView()->second_spectra, nullptr);
  std::vector<std::vector<float>> block(1, std::vector<float>(320, 0.0f));
  for (int i = 160; i < 320; ++i)
    block[0][i] = 5000.0f;
  ASSERT_EQ(single.Insert(block, 2), 0);
  const std::vector<float>& p =
      single.GetView()->powers->spectra[single.GetView()->powers->write];
  for (float v : p)
    ASSERT_EQ(v, 0.0f);

  // Short or missing bands count as zeros.
  std::vector<std::vector<float>> empty;
  EXPECT_EQ(buffer.Insert(empty, 1), 0);
  EXPECT_EQ(view->blocks->blocks[view->blocks->write][1][0], 0.0f);
}

TEST_F(RenderDelayBufferTest, ClearKeepsPositions) {
  const AecxConfig config;
  RenderDelayBufferImplX buffer(config, 1);
  for (int i = 0; i < 3; ++i)
    buffer.Insert(Block(700.0f), 1);
  const RenderView* view = buffer.GetView();
  const int32_t write = view->spectra->write;
  const int32_t read = view->spectra->read;
  const int64_t latency = buffer.Latency();
  buffer.Clear();
  EXPECT_EQ(view->spectra->write, write);
  EXPECT_EQ(view->spectra->read, read);
  EXPECT_EQ(buffer.Latency(), latency);
  for (const auto& p : view->powers->spectra)
    for (float v : p)
      ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace nbr
