// The HRTF path against ffmpeg's sofalizer filter (time domain) on the same
// MIT KEMAR file: for noise from either side, front and back, both put the
// louder ear and the interaural delay on the same side, with level
// differences in the same band.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "voice/effects/spatial_renderer.h"

namespace nbr {
namespace {

constexpr char kKemar[] = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
constexpr size_t kSamples = 48000;

struct EarMeasure {
  double level_difference_db;  // right over left
  int lag;                     // > 0: the left ear hears it later
};

EarMeasure Measure(const std::vector<float>& left,
                   const std::vector<float>& right) {
  double el = 0, er = 0;
  for (size_t i = 2000; i < left.size(); ++i) {
    el += left[i] * left[i];
    er += right[i] * right[i];
  }
  int best_lag = 0;
  double best = -1e300;
  for (int lag = -60; lag <= 60; ++lag) {
    double c = 0;
    for (size_t i = 2000; i + 2000 < left.size(); ++i)
      c += left[i + lag] * right[i];
    if (c > best) {
      best = c;
      best_lag = lag;
    }
  }
  return {10 * log10(er / el), best_lag};
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = vexo_test::TempRoot() + "/sofalizer_check_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty())
      (void)system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(SpatialRendererSofalizerTest, HrtfPathAgreesWithSofalizer) {
  std::ifstream sofa(kKemar);
  ASSERT_TRUE(sofa.good()) << kKemar
                           << " missing: install the Debian package "
                              "libmysofa1 (bash scripts/install_deps.sh)";
  TempFolder dir;
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
  std::vector<float> noise(kSamples);
  for (float& x : noise)
    x = dist(gen);
  {
    std::ofstream out(dir.File("in.raw"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(noise.data()),
              noise.size() * sizeof(float));
  }
  for (float azimuth : {30.0f, -30.0f, 90.0f, -90.0f, 150.0f, -150.0f}) {
    SCOPED_TRACE(azimuth);
    // sofalizer turns the speakers towards the left for positive angles.
    char cmd[1024];
    snprintf(cmd, sizeof(cmd),
             "ffmpeg -nostdin -loglevel error -y -f f32le -ar 48000 -ac 1 "
             "-i '%s' -af 'sofalizer=sofa=%s:type=time:rotation=%g' "
             "-ar 48000 -f f32le '%s' 2>&1",
             dir.File("in.raw").c_str(), kKemar, -azimuth,
             dir.File("out.raw").c_str());
    ASSERT_EQ(system(cmd), 0) << "ffmpeg (Debian package ffmpeg) failed";
    std::ifstream in(dir.File("out.raw"), std::ios::binary);
    std::vector<float> stereo(2 * kSamples);
    in.read(reinterpret_cast<char*>(stereo.data()),
            stereo.size() * sizeof(float));
    ASSERT_EQ(static_cast<size_t>(in.gcount()), stereo.size() * sizeof(float));
    std::vector<float> fl(kSamples), fr(kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
      fl[i] = stereo[2 * i];
      fr[i] = stereo[2 * i + 1];
    }

    SpatialRenderer* r = spatial_renderer_create(0.0f);
    ASSERT_NE(r, nullptr);
    spatial_renderer_set_reflections_enabled(r, 0);
    spatial_renderer_set_distance_gain_enabled(r, 0);
    spatial_renderer_set_directivity_enabled(r, 0);
    spatial_renderer_set_azimuth(r, azimuth);
    std::vector<float> ol(kSamples), orr(kSamples);
    for (size_t done = 0; done < kSamples; done += 480)
      spatial_renderer_process(r, noise.data() + done, ol.data() + done,
                               orr.data() + done, 480);
    spatial_renderer_free(r);

    const EarMeasure theirs = Measure(fl, fr);
    const EarMeasure ours = Measure(ol, orr);
    printf("azimuth %g: level difference %.2f / %.2f dB, lag %d / %d\n",
           azimuth, ours.level_difference_db, theirs.level_difference_db,
           ours.lag, theirs.lag);
    const double side = azimuth > 0 ? 1.0 : -1.0;
    EXPECT_GT(ours.level_difference_db * side, 2.0);
    EXPECT_GT(theirs.level_difference_db * side, 2.0);
    EXPECT_GT(ours.lag * side, 0);
    EXPECT_GT(theirs.lag * side, 0);
    EXPECT_NEAR(ours.level_difference_db, theirs.level_difference_db, 1.5);
    EXPECT_NEAR(ours.lag, theirs.lag, 4);
  }
}

}  // namespace
}  // namespace nbr
