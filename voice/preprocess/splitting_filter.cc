#include "voice/preprocess/splitting_filter.h"

#include <algorithm>

#include "voice/base/voice_checks.h"
#include "voice/signal/spl_resample.h"

namespace nbr {

SplittingFilter::SplittingFilter(size_t num_channels,
                                 size_t num_bands,
                                 size_t num_frames)
    : num_bands_(num_bands) {
  if (!VOICE_CHECK(num_bands_ == 2 || num_bands_ == 3))
    return;
  if (num_bands_ == 2) {
    two_bands_states_.resize(num_channels);
  } else {
    for (size_t c = 0; c < num_channels; ++c) {
      three_band_filter_banks_.push_back(
          std::make_unique<ThreeBandFilterBank>(num_frames));
    }
  }
}

SplittingFilter::~SplittingFilter() = default;

void SplittingFilter::Analysis(const nimbra::IntFloatChannelBuffer* data,
                               nimbra::IntFloatChannelBuffer* bands) {
  if (data == nullptr || bands == nullptr)
    return;
  if (bands->num_bands() == 2)
    TwoBandsAnalysis(data, bands);
  else if (bands->num_bands() == 3)
    ThreeBandsAnalysis(data, bands);
}

void SplittingFilter::Synthesis(const nimbra::IntFloatChannelBuffer* bands,
                                nimbra::IntFloatChannelBuffer* data) {
  if (data == nullptr || bands == nullptr)
    return;
  if (bands->num_bands() == 2)
    TwoBandsSynthesis(bands, data);
  else if (bands->num_bands() == 3)
    ThreeBandsSynthesis(bands, data);
}

void SplittingFilter::TwoBandsAnalysis(
    const nimbra::IntFloatChannelBuffer* data,
    nimbra::IntFloatChannelBuffer* bands) {
  const size_t channels =
      std::min({two_bands_states_.size(), data->num_channels(),
                bands->ibuf_const()->ChannelCount()});
  const int16_t* const* in = data->ibuf_const()->ChannelsConst();
  int16_t* const* low = bands->ibuf()->ChannelsOfBand(0);
  int16_t* const* high = bands->ibuf()->ChannelsOfBand(1);
  for (size_t c = 0; c < channels; ++c) {
    TwoBandsStates& s = two_bands_states_[c];
    SplQmfAnalysis(in[c], data->num_frames(), low[c], high[c],
                   s.analysis_state1, s.analysis_state2);
  }
}

void SplittingFilter::TwoBandsSynthesis(
    const nimbra::IntFloatChannelBuffer* bands,
    nimbra::IntFloatChannelBuffer* data) {
  const size_t channels =
      std::min({two_bands_states_.size(), data->num_channels(),
                bands->ibuf_const()->ChannelCount()});
  const int16_t* const* low = bands->ibuf_const()->ChannelsOfBandConst(0);
  const int16_t* const* high = bands->ibuf_const()->ChannelsOfBandConst(1);
  int16_t* const* out = data->ibuf()->Channels();
  for (size_t c = 0; c < channels; ++c) {
    TwoBandsStates& s = two_bands_states_[c];
    SplQmfSynthesis(low[c], high[c], bands->num_frames_per_band(), out[c],
                    s.synthesis_state1, s.synthesis_state2);
  }
}

void SplittingFilter::ThreeBandsAnalysis(
    const nimbra::IntFloatChannelBuffer* data,
    nimbra::IntFloatChannelBuffer* bands) {
  const size_t channels =
      std::min({three_band_filter_banks_.size(), data->num_channels(),
                bands->fbuf_const()->ChannelCount()});
  const float* const* in = data->fbuf_const()->ChannelsConst();
  nimbra::ChannelBuffer<float>* out = bands->fbuf();
  for (size_t c = 0; c < channels; ++c) {
    three_band_filter_banks_[c]->Analysis(in[c], data->num_frames(),
                                          out->BandsOfChannel(c));
  }
}

void SplittingFilter::ThreeBandsSynthesis(
    const nimbra::IntFloatChannelBuffer* bands,
    nimbra::IntFloatChannelBuffer* data) {
  const size_t channels =
      std::min({three_band_filter_banks_.size(), data->num_channels(),
                bands->fbuf_const()->ChannelCount()});
  const nimbra::ChannelBuffer<float>* in = bands->fbuf_const();
  float* const* out = data->fbuf()->Channels();
  for (size_t c = 0; c < channels; ++c) {
    three_band_filter_banks_[c]->Synthesis(
        in->BandsOfChannelConst(c), bands->num_frames_per_band(), out[c]);
  }
}

}  // namespace nbr
