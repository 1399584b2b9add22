// An input node of a music DSP graph ("StreamSource"): each block it
// produces the audio, MIDI events and parameter changes that the graph's
// owner supplies from outside the rendering thread.
//
// Two ways in:
// - six lock-free single-producer queues of 512 records each (immediate,
//   quantised to a musical grid, and at a musical time, for MIDI and for
//   parameter changes), pushed from any one producer thread per queue while
//   the rendering thread processes;
// - a source callback, called at the start of every block with the block
//   being produced; it is set while the graph is not being rendered.
//
// Timed and quantised records wait in two pending lists of 512 until due
// (delivered at their sample offset) or late (dropped). Records whose time,
// grid or value is not finite, or whose grid is not above 0, are refused at
// the push (false) or dropped by the schedule calls, so they can never fill
// the pending lists. All storage is made at construction; process and reset
// never allocate.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_STREAM_SOURCE_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_STREAM_SOURCE_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <string>

#include "effects/music_dsp/graph/lock_free_fifo.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

class StreamSourceProcessor : public IProcessor {
 public:
  static constexpr int32_t kQueueCapacity = 512;
  static constexpr size_t kPendingCapacity = 512;

  using SourceCallback = std::function<void(Core::Block*)>;

  // No channels: the source of a MIDI or parameter-change input.
  StreamSourceProcessor();
  // One output bus "Main Output" whose only layout is `layout`.
  explicit StreamSourceProcessor(const AudioChannelsLayout& layout);

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "StreamSource"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  // Producer side. The push forms answer false when the queue is full or
  // the record is refused; the schedule forms drop such records silently.
  virtual bool pushMidiEvent(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
  virtual bool pushQuantisedMidiEvent(uint8_t b0,
                                      uint8_t b1,
                                      uint8_t b2,
                                      uint8_t b3,
                                      double grid,
                                      double tolerance);
  virtual bool pushParameterChange(int32_t parameterIndex, float value);
  virtual bool pushQuantisedParameterChange(int32_t parameterIndex,
                                            double grid,
                                            float value,
                                            double tolerance);
  virtual void scheduleMidiEvent(uint8_t b0,
                                 uint8_t b1,
                                 uint8_t b2,
                                 uint8_t b3,
                                 double time);
  virtual void scheduleParameterChange(int32_t parameterIndex,
                                       double time,
                                       float value);

  // Installs a copy of `callback`, called with the output block at the
  // start of every block; an empty callable removes the callback. Not while
  // a block is processed.
  void setSourceCallback(const SourceCallback& callback);
  bool hasSourceCallback() const { return hasCallback_; }

  int32_t getMaximumBlockSize() const { return maximumBlockSize_; }
  double getSampleRate() const { return sampleRate_; }

 private:
  struct MidiRecord {
    double time = 0.0;  // beats
    std::array<uint8_t, 4> message{};
  };
  struct QuantisedMidiRecord {
    std::array<uint8_t, 4> message{};
    double grid = 0.0;
    double tolerance = 0.0;
  };
  struct ParameterRecord {
    int32_t index = 0;
    double position = 0.0;  // beats
    float value = 0.0f;
  };
  struct QuantisedParameterRecord {
    int32_t index = 0;
    float value = 0.0f;
    double grid = 0.0;
    double tolerance = 0.0;
  };

  // Fixed storage, shifted on removal so arrival order is kept.
  template <typename Record>
  struct PendingList {
    std::array<Record, kPendingCapacity> records{};
    size_t count = 0;
    bool append(const Record& record) {
      if (count == records.size()) {
        return false;
      }
      records[count++] = record;
      return true;
    }
  };

  Parameters parameters_;
  AudioBuses audioBuses_;
  Core::LockFreeFifo<MidiRecord> immediateMidi_{kQueueCapacity};
  Core::LockFreeFifo<QuantisedMidiRecord> quantisedMidi_{kQueueCapacity};
  Core::LockFreeFifo<MidiRecord> scheduledMidi_{kQueueCapacity};
  PendingList<MidiRecord> pendingMidi_;
  Core::LockFreeFifo<ParameterRecord> immediateParameters_{kQueueCapacity};
  Core::LockFreeFifo<QuantisedParameterRecord> quantisedParameters_{
      kQueueCapacity};
  Core::LockFreeFifo<ParameterRecord> scheduledParameters_{kQueueCapacity};
  PendingList<ParameterRecord> pendingParameters_;
  double sampleRate_ = 0.0;
  int32_t maximumBlockSize_ = 0;
  bool hasCallback_ = false;
  SourceCallback callback_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_STREAM_SOURCE_PROCESSOR_H_
