#include "voice/vad/vad_gmm_models.h"

#include <math.h>
#include <string.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "voice/base/voice_log.h"

namespace nbr {

const double kVadNoiseLogWeights[kVadGmmMixtures] = {
    -10.942283, -11.084790, -13.676759, -17.978936, -14.283017, -15.650023,
    -18.312499, -16.997944, -11.232942, -14.131179, -14.717186, -13.596336};

const double kVadNoiseMeans[kVadGmmMixtures][kVadGmmDimension] = {
    {-2.013861, 169.7022, 74.1716},   {-1.946846, 142.3984, 164.1863},
    {-2.293193, 386.4154, 213.4522},  {-3.254872, 1086.6871, 233.1199},
    {-2.131596, 4838.2170, 68.6786},  {-2.261714, 4794.2019, 153.2225},
    {-3.321667, 4351.6114, 133.2064}, {-2.192903, 3983.2551, 213.2492},
    {-2.028985, 7370.3989, 112.5185}, {-2.261502, 1548.9675, 149.7174},
    {-2.004177, 3824.3476, 107.4389}, {-2.301930, 1439.5370, 70.4085}};

const double kVadVoiceLogWeights[kVadGmmMixtures] = {
    -13.978969, -11.952772, -13.239632, -10.943682, -11.344003, -11.220072,
    -10.253732, -16.078986, -10.339449, -18.320794, -13.118604, -9.524800};

const double kVadVoiceMeans[kVadGmmMixtures][kVadGmmDimension] = {
    {-2.150202, 497.0791, 477.0781}, {-0.892098, 592.0650, 181.0451},
    {-1.294358, 498.4503, 171.9913}, {-1.039252, 499.5113, 105.8383},
    {-1.292290, 415.0268, 112.8611}, {-0.788748, 448.7393, 189.7842},
    {-0.877777, 486.6203, 113.4777}, {-2.064660, 633.3850, 232.7585},
    {-0.698894, 593.6221, 192.5370}, {-2.559012, 1559.1492, 139.7700},
    {-1.920700, 487.9839, 102.7455}, {-0.729188, 522.7177, 116.3779}};

namespace {

constexpr double kNoiseBlock0[3][3] = {
    {7.36219567593, 0.0048306078518, 0.0123335151498},
    {0.0048306078518, 0.000165289507048, -0.00024149058817},
    {0.0123335151498, -0.00024149058817, 0.00659472060689}};
constexpr double kVoiceBlock0[3][3] = {
    {1.8367382558, -0.00080979163757, 0.00460106414366},
    {-0.00080979163757, 0.000889351738395, -0.000980188953278},
    {0.00460106414366, -0.000980188953278, 0.00138706060207}};

struct CovarianceTable {
  VadInverseCovariances noise;
  VadInverseCovariances voice;
  bool built_in;
};

void FillBuiltIn(CovarianceTable* table) {
  memcpy(table->noise[0], kNoiseBlock0, sizeof(kNoiseBlock0));
  memcpy(table->voice[0], kVoiceBlock0, sizeof(kVoiceBlock0));
  for (int m = 1; m < kVadGmmMixtures; ++m) {
    memcpy(table->noise[m], kVadTrainedNoiseInverseCovariances[m - 1],
           sizeof(table->noise[m]));
    memcpy(table->voice[m], kVadTrainedVoiceInverseCovariances[m - 1],
           sizeof(table->voice[m]));
  }
  table->built_in = true;
}

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

CovarianceTable& Table() {
  static CovarianceTable table = [] {
    CovarianceTable t;
    FillBuiltIn(&t);
    return t;
  }();
  return table;
}

double ReadDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | p[i];
  double value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

// Symmetric with positive leading principal minors (Sylvester).
bool SymmetricPositiveDefinite(const double b[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!isfinite(b[i][j]) || b[i][j] != b[j][i])
        return false;
    }
  }
  const double m1 = b[0][0];
  const double m2 = b[0][0] * b[1][1] - b[0][1] * b[1][0];
  const double m3 = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                    b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                    b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
  return m1 > 0.0 && m2 > 0.0 && m3 > 0.0;
}

bool Refuse(const char* why) {
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
      "[%s][%s][::%s] table refused: %s", nimbra::kVoiceLogModule,
      "PitchBasedVad", "LoadVadInverseCovariances", why);
  return false;
}

}  // namespace

bool LoadVadInverseCovariances(const uint8_t* data, size_t size) {
  if (!data || size != kVadCovarianceTableSize)
    return Refuse("wrong size");
  if (memcmp(data, "VXIC", 4) != 0)
    return Refuse("bad magic");
  const uint32_t version = static_cast<uint32_t>(data[4]) |
                           static_cast<uint32_t>(data[5]) << 8 |
                           static_cast<uint32_t>(data[6]) << 16 |
                           static_cast<uint32_t>(data[7]) << 24;
  if (version != kVadCovarianceTableVersion)
    return Refuse("unknown version");
  CovarianceTable loaded;
  FillBuiltIn(&loaded);
  const uint8_t* p = data + 8;
  for (size_t block = 0; block < kVadCovarianceTableBlocks; ++block) {
    const int mixture = 1 + static_cast<int>(block % (kVadGmmMixtures - 1));
    double(*target)[3] = block < kVadGmmMixtures - 1 ? loaded.noise[mixture]
                                                     : loaded.voice[mixture];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j, p += 8)
        target[i][j] = ReadDouble(p);
    }
    if (!SymmetricPositiveDefinite(target))
      return Refuse("a block is not symmetric positive definite");
  }
  loaded.built_in = false;
  std::lock_guard<std::mutex> lock(TableMutex());
  Table() = loaded;
  return true;
}

bool LoadVadInverseCovariancesFromFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return Refuse("cannot open the file");
  // One octet more than a table is enough to tell a longer file.
  std::vector<uint8_t> data(kVadCovarianceTableSize + 1);
  file.read(reinterpret_cast<char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  return LoadVadInverseCovariances(data.data(),
                                   static_cast<size_t>(file.gcount()));
}

bool VadInverseCovariancesAreBuiltIn() {
  std::lock_guard<std::mutex> lock(TableMutex());
  return Table().built_in;
}

void CopyVadInverseCovariances(VadInverseCovariances noise,
                               VadInverseCovariances voice) {
  std::lock_guard<std::mutex> lock(TableMutex());
  memcpy(noise, Table().noise, sizeof(VadInverseCovariances));
  memcpy(voice, Table().voice, sizeof(VadInverseCovariances));
}

void ResetVadInverseCovariancesForTesting() {
  std::lock_guard<std::mutex> lock(TableMutex());
  FillBuiltIn(&Table());
}

}  // namespace nbr
