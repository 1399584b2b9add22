#include "voice/aec/live/frame_fifo.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

// Frame f of a test sequence: elements f x 200 + i, modulo 30000.
std::vector<int16_t> FifoFrame(int f, int length = 160) {
  std::vector<int16_t> v(length);
  for (int i = 0; i < length; ++i)
    v[i] = static_cast<int16_t>((f * 200 + i) % 30000);
  return v;
}

std::vector<int16_t> PopFrame(FrameFifo* fifo, int length = 160) {
  std::vector<int16_t> out(length, -1);
  EXPECT_EQ(0, fifo->Pop(out.data(), length));
  return out;
}

TEST(FrameFifoTest, DepthChoosesSlotsAndWatermarks) {
  struct Row {
    int depth;
    bool drain;
    int slots, high, persistence, low;
  };
  const Row rows[] = {
      {12, true, 16, 10, 400, 4},  // the live canceller's default
      {8, false, 16, 32767, 32767, 4},
      {16, true, 32, 13, 400, 5},
      {1, true, 2, 1, 400, 1},
      {3, true, 4, 3, 400, 1},
      {16383, true, 16384, 12288, 400, 4096},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.depth);
    FrameFifo fifo(r.depth == 16383 ? 1 : 160, r.depth, 2, true, false,
                   r.drain);
    ASSERT_TRUE(fifo.valid());
    EXPECT_EQ(r.slots, fifo.slot_count());
    EXPECT_EQ(r.high, fifo.high_watermark());
    EXPECT_EQ(r.persistence, fifo.persistence());
    EXPECT_EQ(r.low, fifo.low_watermark());
  }
}

TEST(FrameFifoTest, DepthsTheCountersCannotHoldAreRefused) {
  for (int depth : {0, -1, 16384, 40000}) {
    SCOPED_TRACE(depth);
    voice_log_test::VoiceLogCapture log;
    FrameFifo fifo(160, depth, 2, true, false, true);
    EXPECT_FALSE(fifo.valid());
    EXPECT_EQ(1u, log.Count(4, "[VexoVoice][FrameFifo][::FrameFifo] depth"));
    const std::vector<int16_t> in = FifoFrame(1);
    EXPECT_EQ(0, fifo.Push(in.data(), 160));
    EXPECT_EQ(std::vector<int16_t>(160, 0), PopFrame(&fifo));
    EXPECT_EQ(0, fifo.QueuedFrames());
  }
  // A slot larger than the 16-bit counters allow.
  voice_log_test::VoiceLogCapture log;
  FrameFifo wide(16384, 12, 2, true, false, true);
  EXPECT_FALSE(wide.valid());
  EXPECT_EQ(1u, log.Count(4, "[FrameFifo][::FrameFifo] no ring"));
}

int g_fifo_allocations_until_failure = 0;
void* FailingFifoAlloc(size_t count, size_t size) {
  if (g_fifo_allocations_until_failure-- == 0)
    return nullptr;
  return calloc(count, size);
}

TEST(FrameFifoTest, FailedAllocationIsReportedNotFatal) {
  voice_log_test::VoiceLogCapture log;
  g_fifo_allocations_until_failure = 2;  // the storage block
  frame_ring_set_allocator_for_testing(&FailingFifoAlloc);
  FrameFifo fifo(480, 12, 2, true, false, true);
  frame_ring_set_allocator_for_testing(nullptr);
  EXPECT_FALSE(fifo.valid());
  EXPECT_EQ(1u, log.Count(4, "allocation failed"));
  EXPECT_EQ(1u, log.Count(4, "[FrameFifo][::FrameFifo] no ring"));
  std::vector<int16_t> out(480, 3);
  EXPECT_EQ(0, fifo.Pop(out.data(), 480));
  EXPECT_EQ(std::vector<int16_t>(480, 0), out);
}

TEST(FrameFifoTest, FreshQueueGivesSilence) {
  FrameFifo fifo(160, 12, 2, true, false, true);
  EXPECT_EQ(std::vector<int16_t>(160, 0), PopFrame(&fifo));
  EXPECT_EQ(0, fifo.QueuedFrames());
  EXPECT_EQ(0, fifo.OverFullPops());
}

TEST(FrameFifoTest, HundredAndSixtySamplesMakeOneFrame) {
  FrameFifo fifo(160, 12, 2, true, false, true);
  const std::vector<int16_t> in = FifoFrame(3);
  EXPECT_EQ(100, fifo.Push(in.data(), 100));
  EXPECT_EQ(0, fifo.QueuedFrames());
  EXPECT_EQ(std::vector<int16_t>(160, 0), PopFrame(&fifo));
  EXPECT_EQ(60, fifo.Push(in.data() + 100, 60));
  EXPECT_EQ(1, fifo.QueuedFrames());
  EXPECT_EQ(in, PopFrame(&fifo));
  EXPECT_EQ(0, fifo.QueuedFrames());
}

TEST(FrameFifoTest, SeventeenFramesIntoSixteenSlotsLoseTheFirst) {
  FrameFifo fifo(160, 12, 2, true, false, false);
  for (int f = 0; f < 17; ++f)
    fifo.Push(FifoFrame(f).data(), 160);
  EXPECT_EQ(16, fifo.QueuedFrames());
  for (int f = 1; f < 17; ++f)
    EXPECT_EQ(FifoFrame(f), PopFrame(&fifo)) << f;
  EXPECT_EQ(std::vector<int16_t>(160, 0), PopFrame(&fifo));
}

TEST(FrameFifoTest, ShorterPopTakesTheStartOfTheFrame) {
  FrameFifo fifo(160, 12, 2, true, false, false);
  fifo.Push(FifoFrame(1).data(), 160);
  fifo.Push(FifoFrame(2).data(), 160);
  std::vector<int16_t> out(200, -1);
  EXPECT_EQ(0, fifo.Pop(out.data(), 80));
  const std::vector<int16_t> first = FifoFrame(1);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 80, out.begin()));
  EXPECT_EQ(-1, out[80]);  // nothing written past the count
  EXPECT_EQ(1, fifo.QueuedFrames());
  // A longer count gets the frame and zeros after it.
  out.assign(200, -1);
  EXPECT_EQ(0, fifo.Pop(out.data(), 200));
  const std::vector<int16_t> second = FifoFrame(2);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin()));
  EXPECT_EQ(0, out[160]);
  EXPECT_EQ(0, out[199]);
  EXPECT_EQ(0, fifo.Pop(nullptr, 160));
}

// Keeps the queue over-full: each round pops one frame and pushes one.
struct DrainRun {
  FrameFifo* fifo;
  int next_frame = 0;
  void Fill(int frames) {
    for (int i = 0; i < frames; ++i)
      fifo->Push(FifoFrame(next_frame++).data(), 160);
  }
  // Pops, returns the fill just after the pop, then pushes a frame.
  int Round() {
    PopFrame(fifo);
    const int fill = fifo->QueuedFrames();
    Fill(1);
    return fill;
  }
};

TEST(FrameFifoTest, DrainCutsBackOnTheFourHundredFirstOverFullPop) {
  FrameFifo fifo(160, 12, 2, true, false, true);
  DrainRun run{&fifo};
  run.Fill(16);
  for (int pop = 1; pop <= 400; ++pop) {
    ASSERT_EQ(15, run.Round()) << pop;
    ASSERT_EQ(pop, fifo.OverFullPops());
  }
  EXPECT_EQ(4, run.Round());
  EXPECT_EQ(0, fifo.OverFullPops());
  // The newest frames stay: the four left were pushed last before the cut
  // (frames 413 .. 416 of 417 pushed); then the one pushed after it.
  for (int f = 412; f < 417; ++f)
    EXPECT_EQ(FifoFrame(f), PopFrame(&fifo)) << f;
}

TEST(FrameFifoTest, OnePopAtTheHighWatermarkRestartsTheCount) {
  FrameFifo fifo(160, 12, 2, true, false, true);
  DrainRun run{&fifo};
  run.Fill(16);
  for (int pop = 0; pop < 300; ++pop)
    ASSERT_EQ(15, run.Round());
  // Pop without pushing until a pop leaves 10 (not above the watermark).
  while (fifo.QueuedFrames() > 11)
    PopFrame(&fifo);
  EXPECT_EQ(300 + 5, fifo.OverFullPops());
  PopFrame(&fifo);
  ASSERT_EQ(10, fifo.QueuedFrames());
  EXPECT_EQ(0, fifo.OverFullPops());
  // Back above: 400 over-full pops are tolerated, the 401st cuts.
  run.Fill(6);
  for (int pop = 1; pop <= 400; ++pop)
    ASSERT_EQ(15, run.Round()) << pop;
  EXPECT_EQ(4, run.Round());
}

TEST(FrameFifoTest, WithoutDrainTheQueueIsNeverCut) {
  FrameFifo fifo(160, 12, 2, true, false, false);
  DrainRun run{&fifo};
  run.Fill(16);
  for (int pop = 0; pop < 2000; ++pop)
    ASSERT_EQ(15, run.Round()) << pop;
  EXPECT_EQ(0, fifo.OverFullPops());
}

// Render and capture on two threads: every frame popped is silence or one
// whole run of consecutive samples, and the runs come out in order.
TEST(FrameFifoTest, RenderAndCaptureThreadsShareTheQueue) {
  constexpr int kFrame = 480;
  constexpr int kSamples = 480 * 3000;
  FrameFifo fifo(kFrame, 12, 2, true, false, true);
  std::atomic<bool> done{false};
  std::thread render([&] {
    // Pieces of varying length; the sample value is the running count
    // modulo 28800 (60 frames).
    const int pieces[] = {100, 380, 480, 960, 1, 479, 240};
    std::vector<int16_t> buf(1000);
    int sent = 0;
    for (int p = 0; sent < kSamples; ++p) {
      const int n = std::min(pieces[p % 7], kSamples - sent);
      for (int i = 0; i < n; ++i)
        buf[i] = static_cast<int16_t>((sent + i) % 28800);
      fifo.Push(buf.data(), n);
      sent += n;
      if (p % 5 == 0)
        std::this_thread::yield();
    }
    done.store(true);
  });
  std::vector<int16_t> out(kFrame);
  int frames = 0;
  int silent = 0;
  int64_t last_start = -1;
  bool ordered = true;
  bool whole = true;
  while (!done.load() || fifo.QueuedFrames() > 0) {
    fifo.Pop(out.data(), kFrame);
    ++frames;
    bool zero = true;
    for (int16_t v : out)
      zero = zero && v == 0;
    if (zero) {
      ++silent;
      continue;
    }
    for (int i = 1; i < kFrame; ++i)
      whole = whole && out[i] == (out[i - 1] + 1) % 28800;
    // Starts are multiples of the frame length in the running count.
    whole = whole && out[0] % 480 == 0;
    const int64_t start = out[0];
    ordered = ordered && (last_start < 0 || start != last_start);
    last_start = start;
  }
  render.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_GT(frames - silent, 0);
}

}  // namespace
}  // namespace nbr
