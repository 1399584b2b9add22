#include "effects/music_dsp/processors/parameter_change_transform_processor.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::stateOctets;
using processor_test::stateText;

const char kTwoTransforms[] =
    "{\"transforms\":[{\"input_parameter_index\":3,\"transforms\":["
    "{\"output_parameter_index\":5,\"transform_curve\":[[0.0,100.0],"
    "[1.0,200.0]]},{\"output_parameter_index\":6,\"transform_curve\":"
    "[[0.0,1.0],[0.5,0.0]]}]}],\"version\":\"13.0.0\"}";

struct Point {
  int32_t index;
  double position;
  float value;
};

std::vector<Point> outputPoints(ParameterChangeTransformProcessor& processor,
                                const std::vector<Point>& in) {
  Core::Block input(0, 64);
  Core::Block output(1, 64);
  output.audio.getArrayOfChannels()[0][3] = 1.0f;
  for (const Point& p : in) {
    input.parameterChanges.addParameterChange(p.index, {p.position, p.value});
  }
  processor.process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 3), 0.0f);
  std::vector<Point> out;
  for (const Core::ParameterChange& change : output.parameterChanges) {
    for (const Core::ParameterChangePoint& point : change.getPoints()) {
      out.push_back({change.parameterIndex, point.position, point.value});
    }
  }
  return out;
}

TEST(ParameterChangeTransformProcessorTest, CurvesMapIncomingPoints) {
  ParameterChangeTransformProcessor processor;
  ASSERT_TRUE(processor.setState(stateOctets(kTwoTransforms)));
  EXPECT_EQ(stateText(processor.getState()), kTwoTransforms);
  const std::vector<Point> out = outputPoints(
      processor,
      {{3, 0.0, 0.25f}, {3, 7.0, -1.0f}, {3, 9.0, 3.0f}, {4, 1.0, 0.5f}});
  // Three points on 3 give three points on 5 and three on 6, in order and
  // at the same positions; parameter 4 has no entry.
  const std::vector<Point> want = {{5, 0.0, 125.0f}, {5, 7.0, 100.0f},
                                   {5, 9.0, 200.0f}, {6, 0.0, 0.5f},
                                   {6, 7.0, 1.0f},   {6, 9.0, 0.0f}};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(out[i].index, want[i].index) << i;
    EXPECT_EQ(out[i].position, want[i].position) << i;
    EXPECT_EQ(out[i].value, want[i].value) << i;
  }
}

TEST(ParameterChangeTransformProcessorTest, DefaultAndEmptyStates) {
  ParameterChangeTransformProcessor processor;
  EXPECT_EQ(stateText(processor.getState()),
            "{\"transforms\":{},\"version\":\"13.0.0\"}");
  ASSERT_TRUE(processor.setState(processor.getState()));
  EXPECT_TRUE(processor.table().empty());
  EXPECT_EQ(getNumBuses(processor.getAudioBuses(), 0), 0);
  EXPECT_EQ(getNumBuses(processor.getAudioBuses(), 1), 0);
  ASSERT_TRUE(processor.setState(stateOctets(kTwoTransforms)));
  // Without "transforms" the table empties.
  ASSERT_TRUE(processor.setState(stateOctets("{\"version\":\"13.0.0\"}")));
  EXPECT_TRUE(processor.table().empty());
}

TEST(ParameterChangeTransformProcessorTest, MalformedStatesKeepTheOldTable) {
  const char* const refused[] = {
      "",
      "{\"transforms\":[{\"input_parameter_index\":1,\"transforms\":"
      "[{\"output_parameter_index\":2,\"transform_curve\":[]}]}]}",
      // An element without its own "transforms".
      "{\"transforms\":[{\"input_parameter_index\":1}]}",
      "{\"transforms\":[{\"transforms\":[]}]}",
      "{\"transforms\":[{\"input_parameter_index\":\"x\",\"transforms\":[]}]}",
      "{\"transforms\":[{\"input_parameter_index\":1,\"transforms\":"
      "[{\"transform_curve\":[[0,1]]}]}]}",
      "{\"transforms\":[{\"input_parameter_index\":1,\"transforms\":"
      "[{\"output_parameter_index\":2,\"transform_curve\":[[0]]}]}]}",
      "{\"transforms\":[{\"input_parameter_index\":1,\"transforms\":"
      "[{\"output_parameter_index\":2,\"transform_curve\":[[0,true]]}]}]}",
      "{\"transforms\":[{\"input_parameter_index\":4294967297,\"transforms\":"
      "[]}]}",
      "{\"transforms\":5,\"version\":\"13.0.0\"}",
      "{\"transforms\":[",
  };
  for (const char* state : refused) {
    ParameterChangeTransformProcessor processor;
    ASSERT_TRUE(processor.setState(stateOctets(kTwoTransforms)));
    EXPECT_FALSE(processor.setState(stateOctets(state))) << state;
    EXPECT_EQ(stateText(processor.getState()), kTwoTransforms) << state;
  }
}

TEST(ParameterChangeTransformProcessorTest, RepeatsKeepTheFirstAndOldTexts) {
  ParameterChangeTransformProcessor processor;
  // Input 2 twice: the first entry stays; a repeated curve input keeps its
  // first point; an empty transform list is written as null.
  ASSERT_TRUE(processor.setState(stateOctets(
      "{\"transforms\":[{\"input_parameter_index\":2,\"transforms\":"
      "[{\"output_parameter_index\":1,\"transform_curve\":[[0,0],[0,9],"
      "[1,1]]}]},{\"input_parameter_index\":2,\"transforms\":[]},"
      "{\"input_parameter_index\":-1,\"transforms\":[]}],"
      "\"version\":\"13.0.0\"}")));
  EXPECT_EQ(stateText(processor.getState()),
            "{\"transforms\":[{\"input_parameter_index\":-1,\"transforms\":"
            "null},{\"input_parameter_index\":2,\"transforms\":[{"
            "\"output_parameter_index\":1,\"transform_curve\":[[0.0,0.0],"
            "[1.0,1.0]]}]}],\"version\":\"13.0.0\"}");
  // A state before 13.0.0 stored its numbers as texts.
  ASSERT_TRUE(processor.setState(stateOctets(
      "{\"transforms\":[{\"input_parameter_index\":\"-1\",\"transforms\":"
      "[{\"output_parameter_index\":\"0\",\"transform_curve\":[[\"0.0\","
      "\"0.0\"],[\"1.0\",\"0.4444444444444444\"]]}]}],"
      "\"version\":\"12.0.0\"}")));
  const std::vector<Point> out = outputPoints(processor, {{-1, 3.0, 0.5f}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].index, 0);
  EXPECT_FLOAT_EQ(out[0].value, 0.2222222f);
}

TEST(ParameterChangeTransformProcessorTest, FullOutputDropsThePoint) {
  ParameterTransformTable table;
  table[0].push_back(
      {7, DSP::LinearlyInterpolatingMap(std::map<double, double>{{0.0, 0.0}})});
  ParameterChangeTransformProcessor processor(table);
  Core::Block input(0, 8);
  Core::Block output(0, 8);
  output.parameterChanges = Core::ParameterChanges(0);
  input.parameterChanges.addParameterChange(0, {0.0, 0.5f});
  processor.process(input, output);
  EXPECT_EQ(output.parameterChanges.size(), 0u);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
