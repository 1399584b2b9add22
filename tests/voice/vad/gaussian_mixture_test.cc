#include "voice/vad/gaussian_mixture.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "voice/vad/vad_gmm_models.h"

namespace nbr {
namespace {

struct OraclePoint {
  double x[3];
  double noise;
  double voice;
};

// Runs the numpy model with `seed`; with `table_path`, the script writes a
// random covariance table there and evaluates the models with it.
std::vector<OraclePoint> RunOracle(int seed, const std::string& table_path) {
  std::vector<OraclePoint> points;
  if (access("/usr/bin/python3", X_OK) != 0) {
    ADD_FAILURE() << "/usr/bin/python3 is missing (scripts/install_deps.sh)";
    return points;
  }
  const std::string command = "/usr/bin/python3 " VEXO_TEST_DATA_DIR
                              "/voice/vad_gmm_oracle.py " +
                              std::to_string(seed) + " " + table_path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return points;
  }
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe))
    output += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(0, status) << "the numpy model failed (python3-numpy missing?):\n"
                       << output;
  std::istringstream lines(output);
  OraclePoint p;
  while (lines >> p.x[0] >> p.x[1] >> p.x[2] >> p.noise >> p.voice)
    points.push_back(p);
  return points;
}

GaussianMixture NoiseModel(const VadInverseCovariances inverse) {
  return {kVadNoiseLogWeights, &kVadNoiseMeans[0][0], &inverse[0][0][0],
          kVadGmmDimension, kVadGmmMixtures};
}

GaussianMixture VoiceModel(const VadInverseCovariances inverse) {
  return {kVadVoiceLogWeights, &kVadVoiceMeans[0][0], &inverse[0][0][0],
          kVadGmmDimension, kVadGmmMixtures};
}

void ExpectMatchesOracle(const std::vector<OraclePoint>& points) {
  ASSERT_EQ(24u, points.size());
  VadInverseCovariances noise;
  VadInverseCovariances voice;
  CopyVadInverseCovariances(noise, voice);
  const GaussianMixture noise_model = NoiseModel(noise);
  const GaussianMixture voice_model = VoiceModel(voice);
  for (const OraclePoint& p : points) {
    EXPECT_NEAR(p.noise, GmmDensity(p.x, noise_model), 1e-10 * p.noise + 1e-300)
        << p.x[0] << " " << p.x[1] << " " << p.x[2];
    EXPECT_NEAR(p.voice, GmmDensity(p.x, voice_model), 1e-10 * p.voice + 1e-300)
        << p.x[0] << " " << p.x[1] << " " << p.x[2];
  }
}

class GaussianMixtureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVadInverseCovariancesForTesting(); }
  void TearDown() override { ResetVadInverseCovariancesForTesting(); }
};

// The built-in blocks, written out in the table format, give the numpy
// model the detector's densities.
TEST_F(GaussianMixtureTest, BuiltInModelsMatchTheNumpyModel) {
  EXPECT_TRUE(VadInverseCovariancesAreBuiltIn());
  VadInverseCovariances noise;
  VadInverseCovariances voice;
  CopyVadInverseCovariances(noise, voice);
  char folder[] = "/tmp/vad_gmm_builtin_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string table = std::string(folder) + "/built_in.bin";
  {
    std::ofstream f(table, std::ios::binary);
    f.write("VXIC\x01\x00\x00\x00", 8);
    for (const VadInverseCovariances* model : {&noise, &voice}) {
      for (int m = 1; m < kVadGmmMixtures; ++m)
        f.write(reinterpret_cast<const char*>((*model)[m]), 9 * sizeof(double));
    }
  }
  ExpectMatchesOracle(RunOracle(17, "--read " + table));
  unlink(table.c_str());
  rmdir(folder);
}

TEST_F(GaussianMixtureTest, LoadedTableMatchesTheNumpyModel) {
  std::string folder_buffer = vexo_test::TempRoot() + "/vad_gmm_oracle_XXXXXX";
  char* folder = folder_buffer.data();
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string table = std::string(folder) + "/inverse_covariances.bin";
  const std::vector<OraclePoint> points = RunOracle(23, table);
  ASSERT_TRUE(LoadVadInverseCovariancesFromFile(table));
  EXPECT_FALSE(VadInverseCovariancesAreBuiltIn());
  ExpectMatchesOracle(points);
  unlink(table.c_str());
  rmdir(folder);
}

TEST_F(GaussianMixtureTest, DimensionAndMixtureLimits) {
  const double log_weights[2] = {log(0.25), log(0.5)};
  const double means[2] = {0.0, 0.0};
  const double inverse[2] = {1.0, 1.0};
  const double x[kGmmMaxDimension + 1] = {2.0};
  struct Case {
    int dimension;
    int mixtures;
    double want;
  };
  const Case cases[] = {
      {1, 2, 0.75 * exp(-2.0)},  // both at x = 2, q = 4
      {0, 2, 0.75},              // no dimension: the weights alone
      {1, 0, 0.0},
      {1, -1, 0.0},
      {kGmmMaxDimension + 1, 2, -1.0},
  };
  for (const Case& c : cases) {
    const GaussianMixture model = {log_weights, means, inverse, c.dimension,
                                   c.mixtures};
    EXPECT_DOUBLE_EQ(c.want, GmmDensity(x, model))
        << c.dimension << " " << c.mixtures;
  }
}

}  // namespace
}  // namespace nbr
