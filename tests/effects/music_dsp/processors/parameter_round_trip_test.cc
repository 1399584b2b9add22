// A float parameter's plain value read back gives the plain value again:
// the single-precision laws are not exact inverses, and a stored state would
// otherwise move by an ulp at every save and load.
#include <string>

#include "effects/music_dsp/processors/parameter.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

TEST(ParameterRoundTripTest, PlainValuesOfEveryLawReadBackExactly) {
  using Mode = Parameter::ScalingMode;
  const struct {
    Mode mode;
    float min, max, power;
  } laws[] = {{Mode::Logarithmic, 0.25f, 4.0f, 1.0f},
              {Mode::Logarithmic, 20.0f, 20000.0f, 1.0f},
              {Mode::Logarithmic, 0.1f, 20.0f, 1.0f},
              {Mode::Linear, -24.0f, 0.0f, 1.0f},
              {Mode::Power, -70.0f, 35.0f, 0.5f}};
  for (const auto& law : laws) {
    Parameters parameters;
    parameters.addFloatParameter("p", law.mode, law.min, law.max, law.min,
                                 law.power);
    Parameter& p = parameters.at(0);
    int drifted = 0;
    for (int k = 0; k <= 2000; ++k) {
      p.setNormalisedValue(static_cast<float>(k) / 2000.0f * 0.999f + 0.0005f);
      const float plain = p.getPlainValue();
      // Through the values document a state holds, as the state reader
      // does, and through the plain setter.
      parameters.setValuesFromJson(parameters.getValuesJson());
      if (p.getPlainValue() != plain) {
        ++drifted;
      }
      p.setPlainValue(plain);
      if (p.getPlainValue() != plain) {
        ++drifted;
      }
    }
    EXPECT_EQ(drifted, 0) << law.min << ".." << law.max;
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
