#include "effects/music_dsp/processors/filterbank_vocoder_processor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/host_transport.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/music_dsp_test_files.h"
#include "tests/effects/music_dsp/processors/processor_test_support.h"

namespace Melodan::VuzezAVO::Processors::NonInteractive {
namespace {

using processor_test::configureChannels;

std::vector<float> vocoderNoise(size_t length, uint32_t seed, float amplitude) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
  std::vector<float> x(length);
  for (float& v : x) {
    v = distribution(generator);
  }
  return x;
}

// Runs the vocoder over one block whose input channels are `modulator`
// followed by `carrier`; returns the output channels.
std::vector<std::vector<float>> runVocoder(
    FilterbankVocoderProcessor& vocoder,
    const std::vector<std::vector<float>>& modulator,
    const std::vector<std::vector<float>>& carrier,
    int32_t outputChannels) {
  const int32_t n = static_cast<int32_t>(modulator[0].size());
  std::vector<std::vector<float>> inputs = modulator;
  inputs.insert(inputs.end(), carrier.begin(), carrier.end());
  return processor_test::runBlocks(vocoder, inputs, outputChannels, n);
}

float vocoderPeak(const std::vector<float>& y) {
  float p = 0.0f;
  for (float v : y) {
    p = std::max(p, std::fabs(v));
  }
  return p;
}

TEST(FilterbankVocoderProcessorTest, IdentityStateAndBuses) {
  FilterbankVocoderProcessor vocoder;
  EXPECT_EQ(vocoder.getName(), "NonInteractive::FilterbankVocoder");
  EXPECT_TRUE(vocoder.getParameters().empty());
  EXPECT_EQ(vocoder.getLatencySamples(), 0);
  EXPECT_EQ(vocoder.getTailSamples(), 0);
  const Core::StateData state = vocoder.getState();
  EXPECT_EQ(std::string(state.begin(), state.end()),
            "{\"parameters\":{},\"version\":\"13.0.0\"}");
  EXPECT_TRUE(vocoder.setState(state));
  const std::string bad = "{\"parameters\"";
  EXPECT_FALSE(vocoder.setState(Core::StateData(bad.begin(), bad.end())));

  const AudioBusesConfiguration& configuration =
      vocoder.getAudioBuses().getActiveConfiguration();
  ASSERT_EQ(configuration.inputs.size(), 2u);
  ASSERT_EQ(configuration.outputs.size(), 1u);
  for (const auto& bus : {configuration.inputs[0], configuration.inputs[1],
                          configuration.outputs[0]}) {
    EXPECT_EQ(bus.audioChannelsLayout.getNumChannels(), 2);
    EXPECT_TRUE(bus.isActive);
  }
  EXPECT_TRUE(configureChannels(vocoder, {1, 1}, {1}));
  EXPECT_FALSE(configureChannels(vocoder, {6, 1}, {1}));
  AudioBusesConfiguration inactive =
      vocoder.getAudioBuses().getActiveConfiguration();
  inactive.inputs[1].isActive = false;
  EXPECT_FALSE(vocoder.setAudioBusesConfiguration(inactive));
}

TEST(FilterbankVocoderProcessorTest, ChannelHandling) {
  const size_t n = 2048;
  const std::vector<float> voice = vocoderNoise(n, 1, 0.3f);
  const std::vector<float> voice2 = vocoderNoise(n, 2, 0.3f);
  const std::vector<float> carrierLeft = vocoderNoise(n, 3, 0.3f);
  const std::vector<float> carrierRight = vocoderNoise(n, 4, 0.3f);
  const std::vector<float> silence(n, 0.0f);

  const auto prepared = [&](std::vector<int32_t> inputs, int32_t outputs) {
    auto vocoder = std::make_unique<FilterbankVocoderProcessor>();
    EXPECT_TRUE(configureChannels(*vocoder, inputs, {outputs}));
    vocoder->prepare(static_cast<int32_t>(n), 48000.0);
    return vocoder;
  };

  // A mono carrier reaches both sides.
  auto monoCarrier = prepared({1, 1}, 2);
  const auto both = runVocoder(*monoCarrier, {voice}, {carrierLeft}, 2);
  EXPECT_GT(vocoderPeak(both[0]), 1e-3f);
  EXPECT_EQ(both[0], both[1]);

  // A mono output is the mean of the stereo result.
  auto stereoOut = prepared({1, 2}, 2);
  auto monoOut = prepared({1, 2}, 1);
  const auto s =
      runVocoder(*stereoOut, {voice}, {carrierLeft, carrierRight}, 2);
  const auto m = runVocoder(*monoOut, {voice}, {carrierLeft, carrierRight}, 1);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_NEAR(m[0][i], (s[0][i] + s[1][i]) * 0.5f, 1e-5f) << i;
  }

  // A stereo modulator is analysed as the mean of its channels.
  std::vector<float> mean(n);
  for (size_t i = 0; i < n; ++i) {
    mean[i] = (voice[i] + voice2[i]) / 2.0f;
  }
  auto stereoModulator = prepared({2, 2}, 2);
  auto monoModulator = prepared({1, 2}, 2);
  const auto fromStereo = runVocoder(*stereoModulator, {voice, voice2},
                                     {carrierLeft, carrierRight}, 2);
  const auto fromMean =
      runVocoder(*monoModulator, {mean}, {carrierLeft, carrierRight}, 2);
  EXPECT_EQ(fromStereo, fromMean);

  // Silence on either side gives silence.
  auto quietVoice = prepared({1, 2}, 2);
  EXPECT_EQ(vocoderPeak(runVocoder(*quietVoice, {silence},
                                   {carrierLeft, carrierRight}, 2)[0]),
            0.0f);
  auto quietCarrier = prepared({1, 2}, 2);
  EXPECT_EQ(
      vocoderPeak(runVocoder(*quietCarrier, {voice}, {silence, silence}, 2)[0]),
      0.0f);
}

TEST(FilterbankVocoderProcessorTest, RatesAndBlockSizes) {
  const size_t n = 512;
  const std::vector<float> voice = vocoderNoise(n, 5, 0.3f);
  const std::vector<float> carrier = vocoderNoise(n, 6, 0.3f);

  FilterbankVocoderProcessor lowOnly;
  lowOnly.prepare(512, 4000.0);
  EXPECT_EQ(lowOnly.core().bandCount(), 0);
  EXPECT_EQ(vocoderPeak(
                runVocoder(lowOnly, {voice, voice}, {carrier, carrier}, 2)[0]),
            0.0f);

  FilterbankVocoderProcessor reference;
  reference.prepare(512, 48000.0);
  const auto expected =
      runVocoder(reference, {voice, voice}, {carrier, carrier}, 2);
  FilterbankVocoderProcessor kept;
  kept.prepare(512, 48000.0);
  kept.prepare(512, 4000.0);
  EXPECT_EQ(kept.core().bandCount(), 48);
  EXPECT_EQ(runVocoder(kept, {voice, voice}, {carrier, carrier}, 2), expected);

  FilterbankVocoderProcessor twice;
  twice.prepare(512, 48000.0);
  runVocoder(twice, {voice, voice}, {carrier, carrier}, 2);
  twice.prepare(512, 48000.0);
  twice.prepare(512, 48000.0);
  EXPECT_EQ(runVocoder(twice, {voice, voice}, {carrier, carrier}, 2), expected);

  // A block of 600 after prepare (512, 48000) leaves the output as it was.
  Core::Block input(4, 600);
  Core::Block output(2, 600);
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < 600; ++i) {
      output.audio.getArrayOfChannels()[c][i] = 0.25f;
      input.audio.getArrayOfChannels()[c][i] = 0.5f;
    }
  }
  EXPECT_TRUE(reference.isBlockTooLarge(600));
  EXPECT_FALSE(reference.isBlockTooLarge(512));
  reference.process(input, output);
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < 600; ++i) {
      ASSERT_EQ(output.audio.getSample(c, i), 0.25f);
    }
  }
  // Never prepared: even a one-sample block is refused; an empty block
  // clears the output.
  FilterbankVocoderProcessor fresh;
  Core::Block one(4, 1);
  Core::Block oneOut(2, 1);
  oneOut.audio.getArrayOfChannels()[0][0] = 0.25f;
  fresh.process(one, oneOut);
  EXPECT_EQ(oneOut.audio.getSample(0, 0), 0.25f);
  Core::Block none(4, 0);
  fresh.process(none, oneOut);
  EXPECT_EQ(oneOut.audio.getSample(0, 0), 0.0f);
  // A block narrower than the configuration is not read past its channels.
  Core::Block narrow(1, 64);
  reference.process(narrow, output);
}

TEST(FilterbankVocoderProcessorTest, BandFiltersMatchSoxBandpass) {
  ASSERT_TRUE(music_dsp_test::toolExists("/usr/bin/sox"))
      << "sox is missing (scripts/install_deps.sh installs it)";
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  for (double rate : {44100.0, 48000.0}) {
    FilterbankVocoderProcessor vocoder;
    vocoder.prepare(512, rate);
    const DSP::FilterbankVocoder& core = vocoder.core();
    ASSERT_EQ(core.bandCount(), 48);
    const double r = std::pow(12000.0 / 80.0, 1.0 / 48.0);
    const std::vector<float> x = vocoderNoise(9600, 9, 0.1f);
    const std::string in = folder.file("in.f32");
    ASSERT_TRUE(music_dsp_test::writeRaw(in, x.data(), x.size()));
    for (int32_t band : {0, 1, 12, 30, 47}) {
      const DSP::FilterbankVocoder::Biquad& b = core.analysisFilter(band);
      std::vector<float> ours(x.size());
      float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
      for (size_t i = 0; i < x.size(); ++i) {
        const float y =
            b.b0 * x[i] + b.b1 * x1 + b.b2 * x2 - b.a1 * y1 - b.a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y;
        ours[i] = y;
      }
      const double centre = core.bandCentre(band);
      const double width = band == 0 ? r : r - 1.0 / r;
      char effect[96];
      std::snprintf(effect, sizeof(effect), "bandpass %.12g %.12go", centre,
                    width);
      const std::string out = folder.file("out.f32");
      const std::string raw = "-t raw -r " +
                              std::to_string(static_cast<int>(rate)) +
                              " -e floating-point -b 32 -c 1 ";
      std::string output;
      const std::string command =
          "/usr/bin/sox -D " + raw + in + " " + raw + out + " " + effect;
      ASSERT_EQ(music_dsp_test::runCommand(command, &output), 0) << output;
      const std::vector<float> theirs = music_dsp_test::readRaw<float>(out);
      ASSERT_EQ(theirs.size(), ours.size());
      float worst = 0.0f;
      for (size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
      }
      EXPECT_LE(worst, 1e-5f) << effect << " at " << rate;
    }
  }
}

// A mono source for the graph test: a sawtooth of the given frequency and
// amplitude at 48 kHz (0 gives silence).
class VocoderGraphSource : public IProcessor {
 public:
  VocoderGraphSource(float hz, float amplitude)
      : hz_(hz), amplitude_(amplitude), buses_(description()) {}

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block&, Core::Block& output) override {
    for (int32_t i = 0; i < output.context.numSamples; ++i) {
      const double phase = std::fmod(hz_ * (position_ + i) / 48000.0, 1.0);
      output.audio.getArrayOfChannels()[0][i] =
          amplitude_ * static_cast<float>(2.0 * phase - 1.0);
    }
    position_ += output.context.numSamples;
  }
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(const AudioBusesConfiguration&) override {
    return false;
  }
  std::string getName() const override { return "VocoderGraphSource"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override {
    return createParametersState(parameters_);
  }
  bool setState(const Core::StateData&) override { return true; }

 private:
  static AudioBusesDescription description() {
    AudioBusesDescription buses;
    AudioBusDescription output;
    output.name = "out";
    output.supportedAudioChannelsLayouts = {AudioChannelsLayout::mono()};
    buses.outputs.push_back(output);
    return buses;
  }

  double hz_;
  float amplitude_;
  AudioBuses buses_;
  Parameters parameters_;
  int64_t position_ = 0;
};

// The vocoder as a graph node: mono modulator, carrier and output buses,
// the modulator source on input port 0 and the carrier on port 1. Returns
// the energy of the last of `blocks` 480-sample blocks.
double vocoderGraphEnergy(float modulatorAmplitude, float carrierAmplitude) {
  auto vocoder = std::make_shared<FilterbankVocoderProcessor>();
  AudioBusesConfiguration mono;
  mono.inputs = {{AudioChannelsLayout::mono(), true},
                 {AudioChannelsLayout::mono(), true}};
  mono.outputs = {{AudioChannelsLayout::mono(), true}};
  EXPECT_TRUE(vocoder->setAudioBusesConfiguration(mono));
  auto node = std::make_shared<Graph::ProcessorNode>(vocoder);
  auto modulator = std::make_shared<Graph::ProcessorNode>(
      std::make_shared<VocoderGraphSource>(180.0f, modulatorAmplitude));
  auto carrier = std::make_shared<Graph::ProcessorNode>(
      std::make_shared<VocoderGraphSource>(110.0f, carrierAmplitude));
  node->addUpstreamAudioConnection(Graph::AudioConnection(modulator, 0, 0));
  node->addUpstreamAudioConnection(Graph::AudioConnection(carrier, 0, 1));
  auto transport = std::make_shared<Graph::HostTransport>();
  transport->blockSize = 480;
  transport->sampleRate = 48000.0;
  for (Graph::INode* n : {static_cast<Graph::INode*>(modulator.get()),
                          static_cast<Graph::INode*>(carrier.get()),
                          static_cast<Graph::INode*>(node.get())}) {
    n->prepare(480, 48000.0);
    n->setProcessingContext(transport);
  }
  double energy = 0.0;
  for (int block = 0; block < 20; ++block) {
    modulator->beginNextBlock();
    carrier->beginNextBlock();
    node->beginNextBlock();
    Graph::AudioPort& out = node->pullAudioPort(0);
    EXPECT_EQ(out.getNumChannels(), 1);
    energy = 0.0;
    for (int32_t i = 0; i < out.getNumSamples(); ++i) {
      const float x = out.getChannelPointer(0)[i];
      EXPECT_TRUE(std::isfinite(x));
      energy += static_cast<double>(x) * x;
    }
  }
  return energy;
}

TEST(FilterbankVocoderProcessorTest, RendersInsideAGraph) {
  EXPECT_GT(vocoderGraphEnergy(0.5f, 0.5f), 1e-3);
  EXPECT_EQ(vocoderGraphEnergy(0.0f, 0.5f), 0.0);
  EXPECT_EQ(vocoderGraphEnergy(0.5f, 0.0f), 0.0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors::NonInteractive
