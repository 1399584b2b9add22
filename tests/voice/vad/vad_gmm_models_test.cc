#include "voice/vad/vad_gmm_models.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nbr {
namespace {

void PutDouble(std::vector<uint8_t>* out, double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof(bits));
  for (int i = 0; i < 8; ++i)
    out->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A valid table: block b is diag(1 + b, 2 + b, 3 + b) with 0.1 off the
// diagonal.
std::vector<uint8_t> ValidTable() {
  std::vector<uint8_t> t = {'V', 'X', 'I', 'C', 1, 0, 0, 0};
  for (size_t b = 0; b < kVadCovarianceTableBlocks; ++b) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        PutDouble(&t, i == j ? 1.0 + i + b : 0.1);
    }
  }
  return t;
}

// Offset of element (i, j) of block b in the table.
size_t At(size_t b, int i, int j) {
  return 8 + (b * 9 + i * 3 + j) * 8;
}

void SetDouble(std::vector<uint8_t>* t, size_t offset, double v) {
  std::vector<uint8_t> bytes;
  PutDouble(&bytes, v);
  memcpy(t->data() + offset, bytes.data(), 8);
}

class VadGmmModelsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVadInverseCovariancesForTesting(); }
  void TearDown() override { ResetVadInverseCovariancesForTesting(); }
};

double Determinant(const double b[3][3]) {
  return b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
         b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
         b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
}

// Each log weight has its mixture's Gaussian normalisation folded in, so
// with the right blocks the mixture weights it implies,
// exp(log weight) * sqrt((2 pi)^3 / det(inverse covariance)), sum to one per
// model. Mixture 0's block in every slot gives 0.29 (noise) and 4.39
// (voice): the voice model then outweighs the noise model fifteen-fold.
TEST_F(VadGmmModelsTest, BuiltInBlocksFitTheirLogWeights) {
  EXPECT_TRUE(VadInverseCovariancesAreBuiltIn());
  VadInverseCovariances noise;
  VadInverseCovariances voice;
  CopyVadInverseCovariances(noise, voice);
  EXPECT_DOUBLE_EQ(7.36219567593, noise[0][0][0]);
  EXPECT_DOUBLE_EQ(0.00138706060207, voice[0][2][2]);
  struct Model {
    const char* name;
    const VadInverseCovariances* inverse;
    const double* log_weights;
  };
  for (const Model& model : {Model{"noise", &noise, kVadNoiseLogWeights},
                             Model{"voice", &voice, kVadVoiceLogWeights}}) {
    double sum = 0.0;
    for (int m = 0; m < kVadGmmMixtures; ++m) {
      const double det = Determinant((*model.inverse)[m]);
      ASSERT_GT(det, 0.0) << model.name << " " << m;
      sum += exp(model.log_weights[m]) * sqrt(pow(2.0 * M_PI, 3) / det);
      if (m > 0) {
        EXPECT_NE(0, memcmp((*model.inverse)[0], (*model.inverse)[m],
                            sizeof((*model.inverse)[0])))
            << model.name << " mixture " << m << " holds mixture 0's block";
      }
    }
    EXPECT_NEAR(1.0, sum, 0.15) << model.name;
  }
}

TEST_F(VadGmmModelsTest, ValidTableReplacesMixturesOneToEleven) {
  const std::vector<uint8_t> t = ValidTable();
  ASSERT_EQ(kVadCovarianceTableSize, t.size());
  ASSERT_TRUE(LoadVadInverseCovariances(t.data(), t.size()));
  EXPECT_FALSE(VadInverseCovariancesAreBuiltIn());
  VadInverseCovariances noise;
  VadInverseCovariances voice;
  CopyVadInverseCovariances(noise, voice);
  EXPECT_DOUBLE_EQ(7.36219567593, noise[0][0][0]);  // mixture 0 stays
  EXPECT_DOUBLE_EQ(1.8367382558, voice[0][0][0]);
  for (int m = 1; m < kVadGmmMixtures; ++m) {
    EXPECT_EQ(1.0 + (m - 1), noise[m][0][0]) << m;
    EXPECT_EQ(3.0 + (m - 1), noise[m][2][2]) << m;
    EXPECT_EQ(1.0 + (m - 1) + 11, voice[m][0][0]) << m;
    EXPECT_EQ(0.1, voice[m][0][1]) << m;
  }
}

TEST_F(VadGmmModelsTest, BadTablesAreRefusedAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> t = ValidTable();
  t.pop_back();
  cases.push_back({"one octet short", t});
  t = ValidTable();
  t.push_back(0);
  cases.push_back({"one octet long", t});
  t = ValidTable();
  t[0] = 'W';
  cases.push_back({"magic", t});
  t = ValidTable();
  t[4] = 2;
  cases.push_back({"version", t});
  t = ValidTable();
  SetDouble(&t, At(5, 0, 1), 0.2);  // (0,1) differs from (1,0)
  cases.push_back({"not symmetric", t});
  t = ValidTable();
  SetDouble(&t, At(21, 2, 2), -1.0);
  cases.push_back({"not positive definite", t});
  t = ValidTable();
  SetDouble(&t, At(0, 0, 1), 5.0);  // |off-diagonal| above the diagonal
  SetDouble(&t, At(0, 1, 0), 5.0);
  cases.push_back({"indefinite", t});
  t = ValidTable();
  SetDouble(&t, At(11, 1, 1), nan);
  cases.push_back({"not finite", t});
  for (const Case& c : cases) {
    EXPECT_FALSE(LoadVadInverseCovariances(c.table.data(), c.table.size()))
        << c.name;
    EXPECT_TRUE(VadInverseCovariancesAreBuiltIn()) << c.name;
  }
  EXPECT_FALSE(LoadVadInverseCovariances(nullptr, kVadCovarianceTableSize));
}

TEST_F(VadGmmModelsTest, FileOneOctetShortIsRefused) {
  std::string folder_buffer = vexo_test::TempRoot() + "/vad_gmm_table_XXXXXX";
  char* folder = folder_buffer.data();
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string path = std::string(folder) + "/table.bin";
  std::vector<uint8_t> t = ValidTable();
  for (size_t size : {t.size() - 1, t.size() + 1, t.size()}) {
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      std::vector<uint8_t> bytes = t;
      bytes.resize(size, 0);
      f.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(size == t.size(), LoadVadInverseCovariancesFromFile(path))
        << size;
  }
  EXPECT_FALSE(VadInverseCovariancesAreBuiltIn());
  EXPECT_FALSE(LoadVadInverseCovariancesFromFile(path + ".missing"));
  unlink(path.c_str());
  rmdir(folder);
}

// Loads from one thread while others copy the blocks: each copy is the
// built-in blocks or the loaded table whole, never a mix.
TEST_F(VadGmmModelsTest, CopiesNeverSeeAHalfLoadedTable) {
  const std::vector<uint8_t> t = ValidTable();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        VadInverseCovariances noise;
        VadInverseCovariances voice;
        CopyVadInverseCovariances(noise, voice);
        const bool built_in =
            noise[1][0][0] == kVadTrainedNoiseInverseCovariances[0][0][0];
        const bool voice_built_in =
            voice[11][0][0] == kVadTrainedVoiceInverseCovariances[10][0][0];
        if (built_in != voice_built_in)
          torn.fetch_add(1);
        VadInverseCovariancesAreBuiltIn();
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(LoadVadInverseCovariances(t.data(), t.size()));
    ResetVadInverseCovariancesForTesting();
  }
  stop.store(true);
  for (std::thread& th : readers)
    th.join();
  EXPECT_EQ(0, torn.load());
}

}  // namespace
}  // namespace nbr
