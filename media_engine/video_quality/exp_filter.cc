#include "media_engine/video_quality/exp_filter.h"

#include <math.h>

namespace nbr {

void ExpFilter::Reset(float alpha) {
  alpha_ = alpha;
  filtered_ = kValueUndefined;
}

float ExpFilter::Apply(float exp, float sample) {
  if (filtered_ == kValueUndefined) {
    filtered_ = sample;
  } else if (exp == 1.0f) {
    filtered_ = alpha_ * filtered_ + (1.0f - alpha_) * sample;
  } else {
    const float a = powf(alpha_, exp);
    filtered_ = a * filtered_ + (1.0f - a) * sample;
  }
  if (max_ != kValueUndefined && filtered_ > max_)
    filtered_ = max_;
  return filtered_;
}

}  // namespace nbr
