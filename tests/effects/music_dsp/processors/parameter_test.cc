#include "effects/music_dsp/processors/parameter.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using Mode = Parameter::ScalingMode;

TEST(ParameterTest, LogarithmicLawMatchesGeometricMean) {
  Parameter p = Parameter::createFloatParameter(0, "Freq", Mode::Logarithmic,
                                                20.0f, 20000.0f, 1000.0f, 1.0f);
  EXPECT_NEAR(p.normalisedToPlain(0.5f), 632.456f, 1e-3f);
  EXPECT_NEAR(p.plainToNormalised(632.456f), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(p.plainToNormalised(10.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.plainToNormalised(30000.0f), 1.0f);
}

TEST(ParameterTest, NegativeLogarithmicBoundsAreAccepted) {
  Parameter p = Parameter::createFloatParameter(
      0, "n", Mode::Logarithmic, -1000.0f, -10.0f, -100.0f, 1.0f);
  EXPECT_NEAR(p.getNormalisedValue(), 0.5f, 1e-6f);
  EXPECT_NEAR(p.normalisedToPlain(1.0f), -10.0f, 1e-4f);
}

TEST(ParameterTest, FactoryArgumentErrors) {
  struct Case {
    Mode mode;
    float min, max, power;
    const char* message;
  };
  const char* kPower =
      "Parameter::createFloatParameter: scaling_power should be greater than "
      "0.";
  const char* kLog =
      "Invalid min and max values for logarithmic scaling parameter. Must be "
      "both positive or both negative.";
  const std::vector<Case> cases = {
      {Mode::Linear, 0.0f, 1.0f, 0.0f, kPower},
      {Mode::Logarithmic, 1.0f, 10.0f, -1.0f, kPower},
      {Mode::Logarithmic, -1.0f, 10.0f, 1.0f, kLog},
      {Mode::Logarithmic, 0.0f, 10.0f, 1.0f, kLog},
      {static_cast<Mode>(3), 0.0f, 1.0f, 1.0f,
       "Vuzez AVO float Parameter constructed with unrecognised ScalingMode"},
  };
  for (const Case& c : cases) {
    Parameters list;
    try {
      list.addFloatParameter("x", c.mode, c.min, c.max, 0.5f, c.power);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(list.size(), 0u);
  }
}

TEST(ParameterTest, ClampingRoundingAndIndices) {
  Parameters list;
  const int32_t f =
      list.addFloatParameter("f", Mode::Linear, -5.0f, 5.0f, 0.0f, 1.0f);
  const int32_t i = list.addIntParameter("i", -10, 10, 0);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(i, 1);
  list.at(f).setNormalisedValue(1.7f);
  EXPECT_FLOAT_EQ(list.at(f).getNormalisedValue(), 1.0f);
  list.at(f).setNormalisedValue(-0.2f);
  EXPECT_FLOAT_EQ(list.at(f).getNormalisedValue(), 0.0f);
  list.at(i).setPlainValue(2.5f);
  EXPECT_EQ(list.at(i).getIntValue(), 3);
  list.at(i).setPlainValue(-2.5f);
  EXPECT_EQ(list.at(i).getIntValue(), -3);
  EXPECT_EQ(roundToInt(2.4999f), 2);
  EXPECT_FALSE(list.isValidIndex(-1));
  EXPECT_FALSE(list.isValidIndex(2));
  EXPECT_THROW(list.at(2), std::out_of_range);
}

TEST(ParameterTest, TextsByType) {
  Parameters list;
  const int32_t f =
      list.addFloatParameter("f", Mode::Linear, 0.0f, 1.0f, 0.5f, 1.0f);
  const int32_t i = list.addIntParameter("i", 0, 10, 0);
  const int32_t b = list.addBoolParameter("b", true);
  EXPECT_EQ(list.at(f).getValueAsText(), "0.500000");
  list.at(i).setValueFromText("3.7");
  EXPECT_EQ(list.at(i).getIntValue(), 3);
  for (const char* text : {"True", "1", "yes"}) {
    list.at(b).setBoolValue(true);
    list.at(b).setValueFromText(text);
    EXPECT_FALSE(list.at(b).getBoolValue()) << text;
  }
  list.at(b).setValueFromText("true");
  EXPECT_TRUE(list.at(b).getBoolValue());
  EXPECT_THROW(list.at(f).setValueFromText("loud"), std::invalid_argument);
  EXPECT_THROW(list.at(i).setValueFromText("99999999999"), std::out_of_range);
}

TEST(ParameterTest, NaNIsNeverStored) {
  Parameter p = Parameter::createFloatParameter(0, "f", Mode::Linear, 0.0f,
                                                10.0f, 2.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  p.setNormalisedValue(nan);
  EXPECT_FLOAT_EQ(p.getNormalisedValue(), 0.2f);
  p.setPlainValue(nan);
  EXPECT_FLOAT_EQ(p.getNormalisedValue(), 0.2f);
  for (const char* text : {"nan", "NaN", "-nan", "nan(123)"}) {
    EXPECT_THROW(p.setValueFromText(text), std::invalid_argument) << text;
  }
  EXPECT_FLOAT_EQ(p.getNormalisedValue(), 0.2f);
}

TEST(ParameterTest, LogarithmicValueAcrossZeroTakesTheEndNearestZero) {
  Parameter positive = Parameter::createFloatParameter(
      0, "Wet LP Freq", Mode::Logarithmic, 20.0f, 20000.0f, 1000.0f, 1.0f);
  positive.setPlainValue(-5.0f);
  EXPECT_FLOAT_EQ(positive.getNormalisedValue(), 0.0f);
  EXPECT_FLOAT_EQ(positive.getPlainValue(), 20.0f);
  Parameter negative = Parameter::createFloatParameter(
      0, "n", Mode::Logarithmic, -1000.0f, -10.0f, -100.0f, 1.0f);
  negative.setPlainValue(5.0f);
  EXPECT_FLOAT_EQ(negative.getNormalisedValue(), 1.0f);
}

TEST(ParameterTest, EqualBoundsReadNormalisedZero) {
  Parameter single =
      Parameter::createChoiceParameter(0, "c", 1, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(single.getNormalisedValue(), 0.0f);
  single.setValueFromText("0");
  EXPECT_FLOAT_EQ(single.getNormalisedValue(), 0.0f);
  EXPECT_EQ(single.getValueAsText(), "0");
}

TEST(ParameterTest, ChoiceParameter) {
  const std::vector<std::string> labels = {"Low", "Bell", "High"};
  Parameter c = Parameter::createChoiceParameter(
      0, "Type", 3, 1, [labels](int32_t i) { return labels.at(i); },
      [labels](const std::string& text) {
        for (size_t i = 0; i < labels.size(); ++i) {
          if (labels[i] == text) {
            return static_cast<int32_t>(i);
          }
        }
        throw std::invalid_argument("no such choice");
      });
  EXPECT_FLOAT_EQ(c.getMin(), 0.0f);
  EXPECT_FLOAT_EQ(c.getMax(), 2.0f);
  EXPECT_FLOAT_EQ(c.getNormalisedValue(), 0.5f);
  EXPECT_EQ(c.getValueAsText(), "Bell");
  c.setValueFromText("High");
  EXPECT_FLOAT_EQ(c.getNormalisedValue(), 1.0f);
  EXPECT_EQ(c.describe(),
            "{\"default\":\"Bell\",\"index\":0,\"name\":\"Type\",\"range\":["
            "\"Low\",\"Bell\",\"High\"],\"type\":\"Choice\"}");
}

TEST(ParameterTest, Descriptions) {
  Parameters list;
  EXPECT_EQ(list.describe(), "[]");
  list.addBoolParameter("bypass", true);
  list.addIntParameter("n", 1, 8, 2);
  list.addFloatParameter("g", Mode::Linear, -1.0f, 1.5f, 0.25f, 1.0f);
  EXPECT_EQ(
      list.at(0).describe(),
      "{\"default\":true,\"index\":0,\"name\":\"bypass\",\"range\":[false,"
      "true],\"type\":\"Bool\"}");
  EXPECT_EQ(
      list.describe(),
      "[{\"default\":true,\"index\":0,\"name\":\"bypass\",\"range\":["
      "false,true],\"type\":\"Bool\"},{\"default\":2,\"index\":1,"
      "\"name\":\"n\",\"range\":[1,8],\"type\":\"Int\"},{\"default\":0.25,"
      "\"index\":2,\"name\":\"g\",\"range\":[-1.0,1.5],\"type\":\"Float\"}]");
}

TEST(ParameterTest, CustomFloatParameter) {
  Parameter p = Parameter::createCustomFloatParameter(
      0, "sq", [](float n) { return n * n * 4.0f; },
      [](float x) { return std::sqrt(x / 4.0f); }, 1.0f);
  EXPECT_FLOAT_EQ(p.getMax(), 4.0f);
  EXPECT_FLOAT_EQ(p.getNormalisedValue(), 0.5f);
  EXPECT_THROW(Parameter::createCustomFloatParameter(
                   0, "x", nullptr, [](float x) { return x; }, 0.0f),
               std::bad_function_call);
}

TEST(ParameterTest, BlockRateChangesTakeTheLastPoint) {
  Parameters list;
  for (int k = 0; k < 5; ++k) {
    list.addFloatParameter("p" + std::to_string(k), Mode::Linear, 0.0f, 1.0f,
                           0.0f, 1.0f);
  }
  Core::ParameterChanges changes(4);
  changes.addParameterChange(1, {0.0, 0.2f});
  changes.addParameterChange(1, {5.0, 0.9f});
  changes.addParameterChange(99, {0.0, 0.5f});
  changes.addParameterChange(2, {0.0, 1.5f});
  changes.addParameterChange(3, {0.0, std::numeric_limits<float>::quiet_NaN()});
  list.at(3).setNormalisedValue(0.3f);
  list.applyParameterChanges(changes);
  EXPECT_FLOAT_EQ(list.at(1).getNormalisedValue(), 0.9f);
  EXPECT_FLOAT_EQ(list.at(2).getNormalisedValue(), 1.0f);
  EXPECT_FLOAT_EQ(list.at(3).getNormalisedValue(), 0.3f);

  Core::ParameterChanges empty(1);
  empty.appendEntry(0);
  try {
    list.applyParameterChanges(empty);
    ADD_FAILURE() << "an entry without points must be refused";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "FixedCapacityVector::at: out_of_range");
  }
}

TEST(ParameterTest, ValueIsSetAndReadFromTwoThreads) {
  Parameters list;
  list.addFloatParameter("g", Mode::Power, -70.0f, 35.0f, 0.0f, 0.5f);
  Parameter& gain = list.at(0);
  const float initial = gain.getNormalisedValue();
  std::thread writer([&gain] {
    for (int i = 0; i < 20000; ++i) {
      gain.setNormalisedValue((i % 2) ? 0.25f : 0.75f);
    }
  });
  bool onlyWrittenValues = true;
  for (int i = 0; i < 20000; ++i) {
    const float v = gain.getNormalisedValue();
    onlyWrittenValues =
        onlyWrittenValues && (v == 0.25f || v == 0.75f || v == initial);
  }
  writer.join();
  EXPECT_TRUE(onlyWrittenValues);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
