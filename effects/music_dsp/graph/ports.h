// The ports through which graph nodes hand one block of data to each other.
//
// An `AudioPort` is a view of a contiguous range of channels of a shared
// `Block`'s audio; a `MidiPort` and a `ParameterChangePort` are the block's
// MIDI events and parameter changes. Ports share their block with the node
// that owns it and with the other ports over it; copying a port copies the
// shared pointer, never samples. Ports hold no lock and are used by the
// thread that renders the graph. Misuse raises std::runtime_error (texts
// below) or std::out_of_range and changes nothing.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_PORTS_H_
#define EFFECTS_MUSIC_DSP_GRAPH_PORTS_H_

#include <stdint.h>

#include <memory>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/core/midi_event.h"
#include "effects/music_dsp/core/parameter_changes.h"

namespace Melodan::VuzezAVO::Graph {

class AudioPort {
 public:
  // Covers every channel of the block from channel 0.
  explicit AudioPort(std::shared_ptr<Core::Block> block);
  // Covers `numChannels` channels from block channel `blockChannelOffset`.
  // Raises std::runtime_error "Can't construct an AudioPort with
  // num_channels = <n> and block_channel_offset = <o>, resulting in a maximum
  // channel index of <o+n-1>, for a block with only <c> channels." when the
  // range leaves the block, and std::runtime_error for negative values or a
  // null block.
  AudioPort(std::shared_ptr<Core::Block> block,
            int32_t numChannels,
            int32_t blockChannelOffset);

  int32_t getNumChannels() const { return numChannels_; }
  // The block's nominal sample count (its context's numSamples).
  int32_t getNumSamples() const { return block_->context.numSamples; }
  // Sample 0 of port channel `channel`; std::out_of_range outside the port.
  float* getChannelPointer(int32_t channel);
  const float* getChannelPointer(int32_t channel) const;

  // Copies the nominal sample count of every channel the two ports have in
  // common into the destination's channel of the same index. Raises
  // std::runtime_error "AudioPort cannot copy channel data to an AudioPort
  // with a different number of samples in its block" when the nominal counts
  // differ, and when they exceed either block's storage.
  void copyTo(AudioPort& destination) const;
  // Copies the nominal sample count of every channel into the buffer's
  // channel of the same index (channels the buffer lacks are skipped) from
  // `destinationSampleOffset` on. Raises std::runtime_error "AudioPort cannot
  // copy channel data beyond the sample bounds of a destination AudioBuffer"
  // when the samples would not fit.
  void copyTo(Core::AudioBuffer& destination,
              int32_t destinationSampleOffset) const;

  // {channels, nominal sample count, the block's channel pointers from the
  // port's first channel}.
  Core::AudioBufferView getView() const;

  const std::shared_ptr<Core::Block>& getBlock() const { return block_; }
  int32_t getBlockChannelOffset() const { return blockChannelOffset_; }

 private:
  std::shared_ptr<Core::Block> block_;
  int32_t numChannels_ = 0;
  int32_t blockChannelOffset_ = 0;
};

// The MIDI events of a block.
class MidiPort {
 public:
  // Raises std::runtime_error for a null block.
  explicit MidiPort(std::shared_ptr<Core::Block> block);

  Core::MidiEventBuffer& getMidiEventBuffer() { return block_->midiEvents; }
  const Core::MidiEventBuffer& getMidiEventBuffer() const {
    return block_->midiEvents;
  }
  // The buffer's sorted insertion; false when it was full.
  bool addEvent(const Core::MidiEvent& event) {
    return block_->midiEvents.addEvent(event);
  }
  const std::shared_ptr<Core::Block>& getBlock() const { return block_; }

 private:
  std::shared_ptr<Core::Block> block_;
};

// The parameter changes of a block.
class ParameterChangePort {
 public:
  // Raises std::runtime_error for a null block.
  explicit ParameterChangePort(std::shared_ptr<Core::Block> block);

  Core::ParameterChanges& getParameterChanges() {
    return block_->parameterChanges;
  }
  const Core::ParameterChanges& getParameterChanges() const {
    return block_->parameterChanges;
  }
  // ParameterChanges::addParameterChange; false when refused.
  bool addParameterChange(int32_t parameterIndex,
                          const Core::ParameterChangePoint& point) {
    return block_->parameterChanges.addParameterChange(parameterIndex, point);
  }
  const std::shared_ptr<Core::Block>& getBlock() const { return block_; }

 private:
  std::shared_ptr<Core::Block> block_;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_PORTS_H_
