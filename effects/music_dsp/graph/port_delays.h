// What one connection between two nodes owns to carry its data into the
// downstream input: a `ChannelAdapter` when the channel counts differ, an
// `AudioPortDelay` for the audio's latency compensation, and the event delay
// lines for MIDI events and parameter changes.
//
// All storage is allocated at construction, `prepare` or `setDelay`; the
// per-block operations (`adapt`, `process`) never allocate. The event
// delay lines are bounded single-producer single-consumer rings of 2049
// slots (2048 usable): the writer moves only the write index and the reader
// only the read index, both with atomic exchanges, so `reset` (read side
// only) is safe beside a writer. A full ring drops new entries silently.
// Everything else is used by the thread that renders the graph.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_PORT_DELAYS_H_
#define EFFECTS_MUSIC_DSP_GRAPH_PORT_DELAYS_H_

#include <stdint.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/dsp/delay_lines.h"
#include "effects/music_dsp/graph/ports.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"

namespace Melodan::VuzezAVO::Graph {

// A connection's own block, shaped like the downstream input bus, into which
// upstream audio of another channel count is copied.
class ChannelAdapter {
 public:
  // A block of the layout's channel count and 0 samples.
  explicit ChannelAdapter(const Processors::AudioChannelsLayout& layout);

  // Sizes the block (storage and nominal count) to the maximum block size;
  // allocates.
  void prepare(int32_t maximumBlockSize);
  // The upstream port itself when its channel count is the block's;
  // otherwise the upstream block's nominal samples copied with
  // copyAdaptingChannels into the adapter's port, which is returned. Raises
  // std::runtime_error when the upstream block is longer than the adapter
  // was prepared for.
  const AudioPort& adapt(const AudioPort& upstream);

  int32_t getNumChannels() const { return port_.getNumChannels(); }
  const AudioPort& getPort() const { return port_; }

 private:
  std::shared_ptr<Core::Block> block_;
  AudioPort port_;
};

// One AudioDelayLine per channel; the channel count is fixed at
// construction.
class AudioPortDelay {
 public:
  // Raises std::invalid_argument for a negative count.
  explicit AudioPortDelay(int32_t numChannels);

  // Every line's length; a negative value raises the line's
  // std::invalid_argument "AudioDelayLine can't have length < 0".
  void setDelay(int32_t numSamples);
  int32_t getDelay() const;
  // Zeroes the stored samples.
  void reset();
  // Delays `numSamples` samples of each upstream channel into the same
  // downstream channel and returns the channel count. Raises
  // std::runtime_error "AudioPortDelay can't process upstream or downstream
  // ports with numbers of audio channels that are different to its number of
  // internal channels (upstream: <u>, downstream: <d>, internal: <k>)."
  int32_t process(const AudioPort& upstream,
                  AudioPort& downstream,
                  int32_t numSamples);

  int32_t getNumChannels() const { return static_cast<int32_t>(lines_.size()); }

 private:
  std::vector<DSP::AudioDelayLine> lines_;
};

// The ring shared by the two event delay lines. `Entry` has a double `time`.
template <typename Entry>
class EventDelayRing {
 public:
  static constexpr int32_t kCapacity = 2049;

  EventDelayRing() : entries_(kCapacity) {}

  int32_t size() const {
    int32_t count = writeIndex_.load() - readIndex_.load();
    return count < 0 ? count + kCapacity : count;
  }
  bool isFull() const { return size() == kCapacity - 1; }

  // False (nothing written) when full.
  bool push(const Entry& entry) {
    if (isFull()) {
      return false;
    }
    const int32_t write = writeIndex_.load();
    entries_[write] = entry;
    writeIndex_.exchange(next(write));
    return true;
  }
  Entry pop() {
    const int32_t read = readIndex_.load();
    Entry entry = entries_[read];
    readIndex_.exchange(next(read));
    return entry;
  }
  void clear() {
    while (readIndex_.load() != writeIndex_.load()) {
      readIndex_.exchange(next(readIndex_.load()));
    }
  }

  // Queues the entry at its time plus `length`; an entry whose time is not
  // finite would never fall due and is dropped, as is one that finds the
  // ring full.
  void enqueueDelayed(Entry entry, int32_t length) {
    entry.time += static_cast<double>(length);
    if (std::isfinite(entry.time)) {
      push(entry);
    }
  }
  // Examines every queued entry once, first in first out: one due in this
  // block of `blockLength` samples goes to `emit` with its time unchanged,
  // the others are queued again with their times counted from the next
  // block's start.
  template <typename Emit>
  void drain(int32_t blockLength, Emit emit) {
    const int32_t queued = size();
    const double blockEnd = static_cast<double>(blockLength);
    for (int32_t i = 0; i < queued; ++i) {
      Entry entry = pop();
      if (blockEnd > entry.time) {
        emit(entry);
      } else {
        entry.time -= blockEnd;
        push(entry);
      }
    }
  }

 private:
  static int32_t next(int32_t index) {
    return index == kCapacity - 1 ? 0 : index + 1;
  }

  std::vector<Entry> entries_;
  std::atomic<int32_t> readIndex_{0};
  std::atomic<int32_t> writeIndex_{0};
};

// Delays MIDI events by a whole number of samples across blocks.
class MidiDelayLine {
 public:
  // Raises std::invalid_argument "MidiDelayLine cannot have negative length"
  // (after the slots are allocated).
  explicit MidiDelayLine(int32_t length);

  // The same error for a negative value, keeping the previous length;
  // queued events keep their times.
  void setLength(int32_t length);
  int32_t getLength() const { return length_; }
  // Enqueues the input's events at their time plus the length, then moves
  // every queued event due before `blockLength` into the output at its time
  // in this block.
  void process(const Core::MidiEventBuffer& input,
               Core::MidiEventBuffer& output,
               int32_t blockLength);
  // Drops every queued event.
  void reset() { ring_->clear(); }
  int32_t getNumQueued() const { return ring_->size(); }

 private:
  // On the heap so that the line can move into a node's list.
  std::unique_ptr<EventDelayRing<Core::MidiEvent>> ring_;
  int32_t length_ = 0;
};

// One queued parameter change.
struct ParameterChangeDelayEntry {
  int32_t parameterIndex = 0;
  double time = 0.0;
  float value = 0.0f;
};

// Delays parameter changes by a whole number of samples across blocks.
class ParameterChangeDelayLine {
 public:
  // Raises std::invalid_argument "ParameterChangeDelayLine can't have
  // negative length" (after the slots are allocated).
  explicit ParameterChangeDelayLine(int32_t length);

  // The same error for a negative value, keeping the previous length.
  void setLength(int32_t length);
  int32_t getLength() const { return length_; }
  // As MidiDelayLine::process, over every point of every parameter's curve
  // in the input's order.
  void process(const Core::ParameterChanges& input,
               Core::ParameterChanges& output,
               int32_t blockLength);
  // Drops every queued change.
  void reset() { ring_->clear(); }
  int32_t getNumQueued() const { return ring_->size(); }

 private:
  std::unique_ptr<EventDelayRing<ParameterChangeDelayEntry>> ring_;
  int32_t length_ = 0;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_PORT_DELAYS_H_
