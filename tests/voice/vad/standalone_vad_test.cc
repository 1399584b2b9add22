#include "voice/vad/standalone_vad.h"

#include <vector>

#include "base/engine/not_available.h"
#include "gtest/gtest.h"

namespace nbr {
namespace {

// A frame detector that answers what the test sets and records its input.
class ScriptedStandaloneVad : public StandaloneVad {
 public:
  int decision = 1;
  int refused_mode = -1;
  std::vector<int16_t> last_frame;

 protected:
  int ProcessFrame(const int16_t* samples, size_t length) override {
    last_frame.assign(samples, samples + length);
    return decision;
  }
  int SetFrameMode(int mode) override { return mode == refused_mode ? -1 : 0; }
};

std::vector<int16_t> Frame(int16_t value) {
  return std::vector<int16_t>(StandaloneVad::kFrameLength, value);
}

TEST(StandaloneVadTest, CreateWithoutAFrameDetectorReportsItOnce) {
  vexo::ResetNotAvailableReportsForTesting();
  EXPECT_EQ(nullptr, StandaloneVad::Create());
  // The stand-in logged its one line already.
  EXPECT_FALSE(vexo::ReportNotAvailable("FrameVad", "Create"));
  EXPECT_EQ(nullptr, StandaloneVad::Create());
  vexo::ResetNotAvailableReportsForTesting();
}

TEST(StandaloneVadTest, AddAudioTakesTenMilliseconds) {
  ScriptedStandaloneVad vad;
  const std::vector<int16_t> frame = Frame(1);
  for (size_t length : {0u, 80u, 159u, 161u, 320u})
    EXPECT_EQ(-1, vad.AddAudio(frame.data(), length)) << length;
  EXPECT_EQ(-1, vad.AddAudio(nullptr, 160));
  double p[3];
  EXPECT_EQ(-1, vad.GetActivity(p, 3));  // nothing was buffered
  EXPECT_EQ(0, vad.AddAudio(frame.data(), 160));
}

TEST(StandaloneVadTest, ActivityCoversTheBufferedFrames) {
  struct Case {
    int frames;
    int decision;
    double want;
  };
  const Case cases[] = {{1, 1, 0.5}, {2, 0, 0.01}, {3, 1, 0.5}, {3, 0, 0.01}};
  for (const Case& c : cases) {
    ScriptedStandaloneVad vad;
    vad.decision = c.decision;
    for (int i = 0; i < c.frames; ++i)
      ASSERT_EQ(0,
                vad.AddAudio(Frame(static_cast<int16_t>(i + 1)).data(), 160));
    double p[3] = {-1.0, -1.0, -1.0};
    EXPECT_EQ(c.decision, vad.GetActivity(p, 3));
    EXPECT_EQ(160u * c.frames, vad.last_frame.size());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(i < c.frames ? c.want : -1.0, p[i]) << c.frames << " " << i;
    EXPECT_EQ(-1, vad.GetActivity(p, 3));  // emptied
  }
}

TEST(StandaloneVadTest, FailuresKeepTheBuffer) {
  ScriptedStandaloneVad vad;
  ASSERT_EQ(0, vad.AddAudio(Frame(1).data(), 160));
  ASSERT_EQ(0, vad.AddAudio(Frame(2).data(), 160));
  double p[3];
  EXPECT_EQ(-1, vad.GetActivity(p, 1));  // room for one of two
  EXPECT_EQ(-1, vad.GetActivity(nullptr, 3));
  vad.decision = -1;
  EXPECT_EQ(-1, vad.GetActivity(p, 3));
  vad.decision = 1;
  EXPECT_EQ(1, vad.GetActivity(p, 2));
  EXPECT_EQ(320u, vad.last_frame.size());
}

TEST(StandaloneVadTest, FourthFrameRestartsTheBuffer) {
  ScriptedStandaloneVad vad;
  for (int16_t i = 1; i <= 4; ++i)
    ASSERT_EQ(0, vad.AddAudio(Frame(i).data(), 160));
  double p[3];
  ASSERT_EQ(1, vad.GetActivity(p, 3));
  EXPECT_EQ(Frame(4), vad.last_frame);
}

TEST(StandaloneVadTest, SetMode) {
  ScriptedStandaloneVad vad;
  EXPECT_EQ(3, vad.mode());
  EXPECT_EQ(-1, vad.SetMode(-1));
  EXPECT_EQ(-1, vad.SetMode(4));
  EXPECT_EQ(0, vad.SetMode(1));
  EXPECT_EQ(1, vad.mode());
  vad.refused_mode = 2;
  EXPECT_EQ(-1, vad.SetMode(2));
  EXPECT_EQ(1, vad.mode());
}

}  // namespace
}  // namespace nbr
