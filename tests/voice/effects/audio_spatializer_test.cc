#include "voice/effects/audio_spatializer.h"

#include <math.h>

#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

NBRAudioFrame SpatialFrame(int32_t rate,
                           size_t channels,
                           const std::vector<int16_t>& pcm) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(pcm.data(), pcm.size() * 2,
                               NBRAudioFrame::kInt16, rate, channels));
  return frame;
}

std::vector<int16_t> SpatialTone(size_t frames,
                                 size_t channels,
                                 int amplitude) {
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c)
      pcm[i * channels + c] =
          static_cast<int16_t>(amplitude * sin(2 * M_PI * 440.0 * i / 48000));
  }
  return pcm;
}

std::vector<int16_t> SpatializedSamples(const NBRAudioFrame& f) {
  return std::vector<int16_t>(
      f.data(), f.data() + f.samples_per_channel() * f.num_channels());
}

TEST(AudioSpatializerTest, AzimuthTakesTheShorterWayAtTwoDegreesACall) {
  AudioSpatializer s(2, 480, 48000);
  std::vector<float> mono(480, 0.0f);
  // From -170 towards 170: across 180, to 188 rather than to -168.
  s.SetDirection(0.0f, -170.0f, 0.0f);
  for (int i = 0; i < 100; ++i)
    s.RenderMono(mono.data());
  ASSERT_FLOAT_EQ(s.smoothed_azimuth(), -170.0f);
  s.SetDirection(0.0f, 170.0f, 0.0f);
  s.RenderMono(mono.data());
  EXPECT_FLOAT_EQ(s.smoothed_azimuth(), 188.0f);
  for (int i = 0; i < 9; ++i)
    s.RenderMono(mono.data());
  EXPECT_FLOAT_EQ(s.smoothed_azimuth(), 170.0f);

  // 0 to 90 takes 45 calls.
  AudioSpatializer t(2, 480, 48000);
  t.SetDirection(0.0f, 90.0f, 0.0f);
  for (int i = 0; i < 44; ++i)
    t.RenderMono(mono.data());
  EXPECT_FLOAT_EQ(t.smoothed_azimuth(), 88.0f);
  t.RenderMono(mono.data());
  EXPECT_FLOAT_EQ(t.smoothed_azimuth(), 90.0f);
  EXPECT_FLOAT_EQ(spatial_renderer_get_azimuth(t.renderer()), 90.0f);
  t.RenderMono(nullptr);  // nothing
  EXPECT_FLOAT_EQ(t.smoothed_azimuth(), 90.0f);
}

TEST(AudioSpatializerTest, NonFiniteDirectionsAreIgnored) {
  AudioSpatializer s(2, 480, 48000);
  s.SetDirection(1.0f, 30.0f, 2.0f);
  s.SetDirection(NAN, INFINITY, 5.0f);
  EXPECT_EQ(s.direction()[0], 1.0f);
  EXPECT_EQ(s.direction()[1], 30.0f);
  EXPECT_EQ(s.direction()[2], 5.0f);
  s.SetDirectivityAngle(45.0f);
  s.SetDirectivityAngle(NAN);
  EXPECT_EQ(s.directivity_angle(), 45.0f);
}

TEST(AudioSpatializerTest, StereoFrameIsRenderedFromItsMonoMix) {
  // Left 1000 and right 3000 render as a mono 2000.
  AudioSpatializer a(2, 480, 48000), b(2, 480, 48000);
  std::vector<int16_t> stereo(960), mono(480, 2000);
  for (size_t i = 0; i < 480; ++i) {
    stereo[2 * i] = 1000;
    stereo[2 * i + 1] = 3000;
  }
  NBRAudioFrame fa = SpatialFrame(48000, 2, stereo);
  NBRAudioFrame fb = SpatialFrame(48000, 1, mono);
  a.ProcessFrame(&fa);
  b.ProcessFrame(&fb);
  const std::vector<float> oa(a.OutputBuffer(), a.OutputBuffer() + 960);
  const std::vector<float> ob(b.OutputBuffer(), b.OutputBuffer() + 960);
  EXPECT_EQ(oa, ob);
  EXPECT_EQ(SpatializedSamples(fa), SpatializedSamples(fb));
  EXPECT_EQ(fb.num_channels(), 2u);
  EXPECT_EQ(fb.samples_per_channel(), 480u);
  EXPECT_EQ(fb.sample_rate_hz(), 48000);
}

TEST(AudioSpatializerTest, RightSourceIsLouderOnTheRight) {
  // Noise from 90 degrees: the right ear gets more, though the room's
  // reflections (the same mono signal on both ears) narrow the difference.
  AudioSpatializer s(2, 480, 48000);
  s.SetDirection(0.0f, 90.0f, 0.0f);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  double el = 0, er = 0;
  for (int frame = 0; frame < 100; ++frame) {
    std::vector<int16_t> pcm(480);
    for (int16_t& v : pcm)
      v = static_cast<int16_t>(noise(gen));
    NBRAudioFrame f = SpatialFrame(48000, 1, pcm);
    s.ProcessFrame(&f);
    ASSERT_EQ(f.num_channels(), 2u);
    const int16_t* d = f.data();
    for (size_t i = 0; frame >= 50 && i < 480; ++i) {
      el += d[2 * i] * d[2 * i];
      er += d[2 * i + 1] * d[2 * i + 1];
    }
  }
  EXPECT_GT(er, 1.4 * el);
  // And the mirror image from -90.
  AudioSpatializer m(2, 480, 48000);
  m.SetDirection(0.0f, -90.0f, 0.0f);
  for (int i = 0; i < 50; ++i)
    m.RenderMono(std::vector<float>(480, 0.0f).data());
  EXPECT_FLOAT_EQ(m.smoothed_azimuth(), -90.0f);
  EXPECT_EQ(m.renderer()->pair->left_delay, 0u);
  EXPECT_EQ(m.renderer()->pair->right_delay, 27u);
}

TEST(AudioSpatializerTest, LoudToneIsLimited) {
  AudioSpatializer s(2, 480, 48000);
  int late_peak = 0;
  float rendered_peak = 0.0f;
  for (int frame = 0; frame < 100; ++frame) {
    NBRAudioFrame f = SpatialFrame(48000, 1, SpatialTone(480, 1, 30000));
    s.ProcessFrame(&f);
    for (size_t i = 0; frame >= 50 && i < 960; ++i) {
      late_peak = std::max(late_peak, abs(f.data()[i]));
      rendered_peak = std::max(rendered_peak, fabsf(s.OutputBuffer()[i]));
    }
  }
  // The rendered tone goes past full scale; the limiter brings it towards
  // -6 dBFS (16422; its attack lets part of each cycle's peak through).
  EXPECT_GT(rendered_peak, 32768.0f);
  EXPECT_GT(late_peak, 15000);
  EXPECT_LT(late_peak, 21000);
}

TEST(AudioSpatializerTest, FramesItCannotRenderPassUnchanged) {
  struct Case {
    const char* name;
    int32_t rate;
    size_t channels;
    size_t frames;
  };
  const Case cases[] = {
      {"44.1 kHz", 44100, 1, 441},
      {"96 kHz", 96000, 1, 960},
      {"192 kHz", 192000, 2, 1920},
      {"more than 480 at 48 kHz", 48000, 1, 960},
      {"16 kHz stereo", 16000, 2, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSpatializer s(2, 480, 48000);
    // A rendered frame first: nothing of it may come out again.
    NBRAudioFrame first = SpatialFrame(48000, 1, SpatialTone(480, 1, 20000));
    s.ProcessFrame(&first);
    const std::vector<int16_t> pcm = SpatialTone(c.frames, c.channels, 7000);
    NBRAudioFrame f = SpatialFrame(c.rate, c.channels, pcm);
    s.ProcessFrame(&f);
    EXPECT_EQ(SpatializedSamples(f), pcm);
    EXPECT_EQ(f.num_channels(), c.channels);
    EXPECT_EQ(f.sample_rate_hz(), c.rate);
    EXPECT_EQ(f.samples_per_channel(), c.frames);
  }
  AudioSpatializer s(2, 480, 48000);
  NBRAudioFrame empty;
  s.ProcessFrame(&empty);
  s.ProcessFrame(nullptr);
  EXPECT_EQ(empty.samples_per_channel(), 0u);
}

TEST(AudioSpatializerTest, RateChangesReplaceTheRenderer) {
  AudioSpatializer s(2, 480, 48000);
  const SpatialRenderer* first = s.renderer();
  ASSERT_NE(first, nullptr);
  s.SetSampleRate(44100);
  EXPECT_EQ(s.sample_rate(), 44100);
  ASSERT_NE(s.renderer(), nullptr);
  EXPECT_EQ(spatial_renderer_get_azimuth(s.renderer()), 0.0f);
  // Back at 48 kHz frames render again.
  s.SetSampleRate(48000);
  NBRAudioFrame f = SpatialFrame(48000, 1, SpatialTone(480, 1, 8000));
  s.ProcessFrame(&f);
  EXPECT_EQ(f.num_channels(), 2u);
  // Frames shorter than 480 render their own count.
  NBRAudioFrame g = SpatialFrame(48000, 1, SpatialTone(160, 1, 8000));
  s.ProcessFrame(&g);
  EXPECT_EQ(g.num_channels(), 2u);
  EXPECT_EQ(g.samples_per_channel(), 160u);
  EXPECT_EQ(s.frame_count(), 160);
}

TEST(AudioSpatializerTest, DestroyedAwayFrom48kHzFreesItsRenderer) {
  ASSERT_EQ(spatial_renderer_shared_uses(), 0);
  {
    AudioSpatializer s(2, 480, 48000);
    NBRAudioFrame f = SpatialFrame(44100, 1, SpatialTone(441, 1, 8000));
    s.ProcessFrame(&f);
    EXPECT_EQ(spatial_renderer_shared_uses(), 1);
  }
  // Nothing leaked, and the shared tables went with the last renderer.
  EXPECT_EQ(spatial_renderer_shared_uses(), 0);
  {
    AudioSpatializer never(2, 480, 16000);
    EXPECT_EQ(never.renderer(), nullptr);
    EXPECT_EQ(spatial_renderer_shared_uses(), 0);
  }
}

}  // namespace
}  // namespace nbr
