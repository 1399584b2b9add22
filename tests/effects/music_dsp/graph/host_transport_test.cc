#include "effects/music_dsp/graph/host_transport.h"

#include <stdexcept>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

TEST(HostTransportTest, NewTransportCopiesAsAStoppedContext) {
  const HostTransport transport;
  Core::ProcessingContext context;
  context.numSamples = 99;
  transport.copyToProcessingContext(context);
  EXPECT_FALSE(context.isPlaying);
  EXPECT_EQ(context.numSamples, 0);
  EXPECT_EQ(context.tempo, 120.0);
  EXPECT_EQ(context.timeSignature, Core::TimeSignature(4, 4));
  EXPECT_EQ(context.sampleRate, 1.0);
  EXPECT_EQ(context.playHeadPosition, 0.0);
  EXPECT_EQ(context.samplePosition, 0);
}

TEST(HostTransportTest, AdvanceMovesBothPositions) {
  HostTransport transport;
  transport.sampleRate = 44100.0;
  transport.advance(441);
  EXPECT_EQ(transport.samplePosition.load(), 441);
  EXPECT_NEAR(transport.playHeadPosition.load(), 0.02, 1e-12);
  transport.advance(441);
  EXPECT_EQ(transport.samplePosition.load(), 882);
  EXPECT_NEAR(transport.playHeadPosition.load(), 0.04, 1e-12);
}

TEST(HostTransportTest, CopyCarriesEveryFieldAndRefusesBadDenominators) {
  HostTransport transport;
  transport.playing = true;
  transport.blockSize = 480;
  transport.timeStamp = 123456789;
  transport.samplePosition = 960;
  transport.tempo = 90.0;
  transport.timeSignatureNumerator = 7;
  transport.timeSignatureDenominator = 8;
  transport.playHeadPosition = 3.5;
  transport.sampleRate = 48000.0;
  Core::ProcessingContext context;
  transport.copyToProcessingContext(context);
  EXPECT_TRUE(context.isPlaying);
  EXPECT_EQ(context.numSamples, 480);
  EXPECT_EQ(context.timeStamp, 123456789);
  EXPECT_EQ(context.samplePosition, 960);
  EXPECT_EQ(context.tempo, 90.0);
  EXPECT_EQ(context.timeSignature, Core::TimeSignature(7, 8));
  EXPECT_EQ(context.playHeadPosition, 3.5);
  EXPECT_EQ(context.sampleRate, 48000.0);
  transport.timeSignatureDenominator = 3;
  EXPECT_THROW(transport.copyToProcessingContext(context), std::runtime_error);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
