#include "video/quality/nbr_resolution_class.h"

#include <math.h>

#include <algorithm>
#include <limits>

namespace nbr {

namespace nbr_resolution_class {

// kbit/s columns of one class.
struct ClassRow {
  int32_t width;
  int32_t height;
  uint32_t max_layers;
  int32_t max_kbps;
  int32_t target_kbps;
  int32_t third_kbps;
  int32_t min_kbps;
};

constexpr ClassRow kClassRows[] = {
    {1920, 1080, 3, 3000, 3000, 1500, 800},
    {1280, 720, 3, 1200, 1200, 750, 510},
    {1120, 630, 3, 1000, 1000, 700, 450},
    {960, 540, 3, 900, 900, 600, 350},
    {800, 450, 3, 800, 800, 400, 250},
    {640, 360, 2, 600, 500, 300, 160},
    {480, 270, 2, 400, 400, 200, 50},
    {320, 180, 1, 300, 250, 80, 30},
    {256, 144, 1, 200, 150, 50, 20},
    {160, 90, 1, 100, 50, 30, 15},
    {0, 0, 1, 100, 50, 30, 15},
};
constexpr int32_t kClassCount =
    static_cast<int32_t>(sizeof(kClassRows) / sizeof(kClassRows[0]));

// The product as the 32-bit arithmetic of the table takes it (wrapping).
int32_t Pixels32(int32_t width, int32_t height) {
  return static_cast<int32_t>(static_cast<uint32_t>(
      static_cast<int64_t>(width) * static_cast<int64_t>(height)));
}

const ClassRow& RowOf(int32_t width, int32_t height) {
  const int32_t index = ResolutionClassOf(width, height);
  return kClassRows[index < 0 ? kClassCount - 1 : index];
}

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
}

int64_t SumOfTargets(const std::vector<LayerBitrateSpec>& layers) {
  int64_t sum = 0;
  for (const LayerBitrateSpec& layer : layers)
    sum += layer.target_bitrate;
  return sum;
}

}  // namespace nbr_resolution_class

int32_t ResolutionClassOf(int32_t width, int32_t height) {
  static constexpr int32_t kThresholds[] = {2073599, 921599, 705599, 518399,
                                            359999,  230399, 129599, 57599,
                                            36863,   14399};
  const int32_t p = nbr_resolution_class::Pixels32(width, height);
  if (p < 0)
    return -1;
  int32_t index = 0;
  for (int32_t threshold : kThresholds) {
    if (p > threshold)
      return index;
    ++index;
  }
  return index;
}

size_t ClassMaxLayers(int32_t width, int32_t height) {
  return nbr_resolution_class::RowOf(width, height).max_layers;
}

int32_t ClassMaxBitrateBps(int32_t width, int32_t height) {
  return nbr_resolution_class::RowOf(width, height).max_kbps * 1000;
}

int32_t ClassTargetBitrateBps(int32_t width, int32_t height) {
  return nbr_resolution_class::RowOf(width, height).target_kbps * 1000;
}

int32_t ClassThirdBitrateBps(int32_t width, int32_t height) {
  return nbr_resolution_class::RowOf(width, height).third_kbps * 1000;
}

int32_t ClassMinBitrateBps(int32_t width, int32_t height) {
  return nbr_resolution_class::RowOf(width, height).min_kbps * 1000;
}

std::vector<LayerBitrateSpec> BuildScreenShareLayers(int32_t count,
                                                     int32_t width,
                                                     int32_t height) {
  if (count <= 0)
    return {};
  std::vector<LayerBitrateSpec> layers(static_cast<size_t>(count));
  LayerBitrateSpec& low = layers[0];
  low.width = width;
  low.height = height;
  low.min_bitrate = 30000;
  low.max_bitrate = 1000000;
  low.target_bitrate = 200000;
  low.max_framerate = 5;
  if (count == 2) {
    LayerBitrateSpec& high = layers[1];
    high.width = width;
    high.height = height;
    high.max_framerate = 30;
    high.min_bitrate = 600000;
    high.max_bitrate =
        std::clamp(ClassMaxBitrateBps(width, height), 600000, 1250000);
    high.target_bitrate = high.max_bitrate;
  }
  return layers;
}

int32_t TotalLayerBitrate(const std::vector<LayerBitrateSpec>& layers) {
  if (layers.empty())
    return 0;
  return nbr_resolution_class::Saturate(
      nbr_resolution_class::SumOfTargets(layers) + layers.back().max_bitrate);
}

void RaiseTopLayerMaximum(int32_t max_bitrate,
                          std::vector<LayerBitrateSpec>* layers) {
  if (layers == nullptr || layers->empty())
    return;
  const int64_t sum = nbr_resolution_class::SumOfTargets(*layers);
  LayerBitrateSpec& top = layers->back();
  if (int64_t{max_bitrate} - sum - top.max_bitrate > 0)
    top.max_bitrate = nbr_resolution_class::Saturate(max_bitrate - sum);
}

PixelBudgetRequest::PixelBudgetRequest() : a(0.0f), b(-1), choice(), c(1.0f) {
  choice.config = MakeVideoCodecConfig(0, 0, 1, 0);
  choice.preset = kEncoderPresetFast;
}

void PixelBudgetRequest::Reset() {
  const int32_t preset = choice.preset;
  *this = PixelBudgetRequest();
  choice.preset = preset;
}

EncodePixelBudgetEstimator::EncodePixelBudgetEstimator()
    : openh264_curve_{{921600, 2.817109f},  {518400, 2.0009832f},
                      {230400, 1.0f},       {129600, 0.567355f},
                      {57600, 0.23303834f}, {28800, 0.11996067f}},
      x264_curve_{{921600, 1.2281219f},  {518400, 0.80039334f},
                  {230400, 0.41101277f}, {129600, 0.25860375f},
                  {57600, 0.14552605f},  {28800, 0.09832842f}} {}

EncodePixelBudgetEstimator::~EncodePixelBudgetEstimator() = default;

int32_t EncodePixelBudgetEstimator::MaxEncodePixels(
    const PixelBudgetRequest& request) const {
  // H.264, software, baseline: OpenH264 at medium or x264 at fast.
  EncoderChoice openh264;
  openh264.config =
      MakeVideoCodecConfig(0, kVideoCodecImplSoftware, 2, kVideoEngineOpenH264);
  openh264.preset = kEncoderPresetMedium;
  EncoderChoice x264;
  x264.config =
      MakeVideoCodecConfig(0, kVideoCodecImplSoftware, 2, kVideoEngineX264);
  x264.preset = kEncoderPresetFast;

  if (!(request.a > 0.0f) || request.b <= 0)
    return -1;
  const bool is_openh264 = request.choice == openh264;
  if (!is_openh264 && request.choice != x264)
    return -1;

  const float k = expf(-0.422f * request.a) * 545.53f;
  const float q = static_cast<float>(request.b) / (k / 5.0f * request.c + k);
  const Curve& curve = is_openh264 ? openh264_curve_ : x264_curve_;

  size_t found = curve.size();
  for (size_t i = 0; i < curve.size(); ++i) {
    if (q > curve[i].second) {
      found = i;
      break;
    }
  }
  if (found == curve.size())
    return curve.back().first;
  if (found == 0)
    return -1;
  const float p1 = static_cast<float>(curve[found].first);
  const float f1 = curve[found].second;
  const float p0 = static_cast<float>(curve[found - 1].first);
  const float f0 = curve[found - 1].second;
  const float pixels = p1 + (q - f1) * (p0 - p1) / (f0 - f1);
  // Between two curve points, so within the first point's pixel count.
  return static_cast<int32_t>(pixels);
}

}  // namespace nbr
