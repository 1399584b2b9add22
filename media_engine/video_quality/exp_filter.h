/*
 * Exponential smoothing filter of the quality and bitrate controllers
 * (single precision). A filtered value of -1 means "no value yet"; a maximum
 * of -1 means "no maximum".
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_EXP_FILTER_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_EXP_FILTER_H_

namespace nbr {

class ExpFilter {
 public:
  static constexpr float kValueUndefined = -1.0f;

  explicit ExpFilter(float alpha, float max = kValueUndefined) : max_(max) {
    Reset(alpha);
  }

  void Reset(float alpha);
  // filtered := a * filtered + (1 - a) * sample, with a = alpha^exp.
  float Apply(float exp, float sample);
  void UpdateBase(float alpha) { alpha_ = alpha; }
  float filtered() const { return filtered_; }

 private:
  float alpha_ = 0.0f;
  float filtered_ = kValueUndefined;
  float max_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_EXP_FILTER_H_
