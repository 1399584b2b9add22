#include "effects/music_dsp/processors/stream_source_processor.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace Melodan::VuzezAVO::Processors {
namespace {

AudioBuses makeStreamSourceBuses(const AudioChannelsLayout& layout) {
  AudioBusesDescription description;
  AudioBusDescription output;
  output.supportedAudioChannelsLayouts.push_back(layout);
  output.name = "Main Output";
  output.type = AudioBusType::Main;
  description.outputs.push_back(output);
  return AudioBuses(description);
}

// Four raw MIDI octets as an event: a channel message's status splits into
// type and channel; system messages (0xF0 and above) keep their status as
// the type on channel 0. The fourth octet carries nothing for these.
Core::MidiEvent midiEventFromMessage(const std::array<uint8_t, 4>& message,
                                     double time) {
  Core::MidiEvent event;
  event.time = time;
  if (message[0] >= 0xF0) {
    event.type = static_cast<Core::MidiEventType>(message[0]);
    event.channel = 0;
  } else {
    event.type = static_cast<Core::MidiEventType>(message[0] & 0xF0);
    event.channel = static_cast<uint8_t>(message[0] & 0x0F);
  }
  event.data1 = message[1];
  event.data2 = message[2];
  return event;
}

// The block's musical span and the offset of a time inside it.
struct StreamBlockSpan {
  double start = 0.0;   // beats
  double length = 0.0;  // beats
  double tempo = 120.0;
  double sampleRate = 48000.0;
  int32_t numSamples = 0;

  // -1 late, 0 due, 1 not yet. A time that is not finite (refused at the
  // push, but a quantised time over a NaN play head can become one) counts
  // as late, so it never holds a pending slot.
  int32_t classify(double t) const {
    if (!::isfinite(t) || t < start) {
      return -1;
    }
    return t < start + length ? 0 : 1;
  }
  // Rounded to the nearest sample, halves away from zero; a time in the last
  // half sample would round to numSamples, one past the block: it is the
  // block's last sample instead.
  int32_t offsetOf(double t) const {
    const double samples =
        (t - start) * 60.0 * 1000.0 / tempo * 0.001 * sampleRate;
    const double rounded = ::round(samples);
    const double last = static_cast<double>(numSamples - 1);
    return static_cast<int32_t>(std::max(0.0, std::min(rounded, last)));
  }
};

double quantisedTime(double start, double grid, double tolerance) {
  const double next = ::floor(start / grid) * grid + grid;
  return start < next - grid + tolerance ? start : next;
}

bool isValidGrid(double grid) {
  return ::isfinite(grid) && grid > 0.0;
}

bool addMidiIfRoom(Core::MidiEventBuffer& buffer,
                   const Core::MidiEvent& event) {
  if (buffer.isFull()) {
    return false;
  }
  return buffer.addEvent(event);
}

}  // namespace

StreamSourceProcessor::StreamSourceProcessor()
    : StreamSourceProcessor(AudioChannelsLayout()) {}

StreamSourceProcessor::StreamSourceProcessor(const AudioChannelsLayout& layout)
    : audioBuses_(makeStreamSourceBuses(layout)) {}

void StreamSourceProcessor::prepare(int32_t maximumBlockSize,
                                    double sampleRate) {
  maximumBlockSize_ = maximumBlockSize;
  sampleRate_ = sampleRate;
  reset();
}

void StreamSourceProcessor::reset() {
  // Quantised records survive a reset: they wait for a grid line, not for a
  // position of the stream that was left.
  MidiRecord midi;
  while (immediateMidi_.pop(midi)) {
  }
  while (scheduledMidi_.pop(midi)) {
  }
  ParameterRecord parameter;
  while (immediateParameters_.pop(parameter)) {
  }
  while (scheduledParameters_.pop(parameter)) {
  }
  pendingMidi_.count = 0;
  pendingParameters_.count = 0;
}

void StreamSourceProcessor::process(Core::Block& /*input*/,
                                    Core::Block& output) {
  output.audio.clear();
  output.parameterChanges.clear();
  output.midiEvents.clear();

  if (hasCallback_) {
    callback_(&output);
  }

  StreamBlockSpan span;
  span.start = output.context.playHeadPosition;
  span.tempo = output.context.tempo;
  span.sampleRate = output.context.sampleRate;
  span.numSamples = std::max(0, output.context.numSamples);
  span.length = static_cast<double>(span.numSamples) / span.sampleRate *
                1000.0 * span.tempo / 60000.0;
  if (!(span.length > 0.0)) {
    // An empty block (or one without a musical span) delivers nothing due.
    span.length = 0.0;
  }

  QuantisedMidiRecord quantisedMidi;
  while (quantisedMidi_.pop(quantisedMidi)) {
    MidiRecord record;
    record.message = quantisedMidi.message;
    record.time =
        quantisedTime(span.start, quantisedMidi.grid, quantisedMidi.tolerance);
    pendingMidi_.append(record);
  }
  QuantisedParameterRecord quantisedParameter;
  while (quantisedParameters_.pop(quantisedParameter)) {
    ParameterRecord record;
    record.index = quantisedParameter.index;
    record.value = quantisedParameter.value;
    record.position = quantisedTime(span.start, quantisedParameter.grid,
                                    quantisedParameter.tolerance);
    pendingParameters_.append(record);
  }

  MidiRecord midi;
  while (scheduledMidi_.pop(midi)) {
    pendingMidi_.append(midi);
  }
  size_t kept = 0;
  for (size_t i = 0; i < pendingMidi_.count; ++i) {
    const MidiRecord& record = pendingMidi_.records[i];
    const int32_t when = span.classify(record.time);
    if (when == 0) {
      addMidiIfRoom(
          output.midiEvents,
          midiEventFromMessage(record.message, span.offsetOf(record.time)));
    } else if (when > 0) {
      pendingMidi_.records[kept++] = record;
    }
  }
  pendingMidi_.count = kept;

  ParameterRecord parameter;
  while (scheduledParameters_.pop(parameter)) {
    pendingParameters_.append(parameter);
  }
  kept = 0;
  for (size_t i = 0; i < pendingParameters_.count; ++i) {
    const ParameterRecord& record = pendingParameters_.records[i];
    const int32_t when = span.classify(record.position);
    if (when == 0) {
      Core::ParameterChangePoint point;
      point.position = span.offsetOf(record.position);
      point.value = record.value;
      output.parameterChanges.addParameterChange(record.index, point);
    } else if (when > 0) {
      pendingParameters_.records[kept++] = record;
    }
  }
  pendingParameters_.count = kept;

  while (immediateMidi_.pop(midi)) {
    addMidiIfRoom(output.midiEvents, midiEventFromMessage(midi.message, 0.0));
  }
  while (immediateParameters_.pop(parameter)) {
    Core::ParameterChangePoint point;
    point.position = 0.0;
    point.value = parameter.value;
    output.parameterChanges.addParameterChange(parameter.index, point);
  }
}

bool StreamSourceProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData StreamSourceProcessor::getState() const {
  return getBaseState(parameters_);
}

bool StreamSourceProcessor::setState(const Core::StateData& state) {
  Core::StateData copy = state;
  return setBaseState(copy, parameters_);
}

bool StreamSourceProcessor::pushMidiEvent(uint8_t b0,
                                          uint8_t b1,
                                          uint8_t b2,
                                          uint8_t b3) {
  MidiRecord record;
  record.message = {b0, b1, b2, b3};
  return immediateMidi_.push(std::move(record));
}

bool StreamSourceProcessor::pushQuantisedMidiEvent(uint8_t b0,
                                                   uint8_t b1,
                                                   uint8_t b2,
                                                   uint8_t b3,
                                                   double grid,
                                                   double tolerance) {
  if (!isValidGrid(grid)) {
    return false;
  }
  QuantisedMidiRecord record;
  record.message = {b0, b1, b2, b3};
  record.grid = grid;
  record.tolerance = tolerance;
  return quantisedMidi_.push(std::move(record));
}

bool StreamSourceProcessor::pushParameterChange(int32_t parameterIndex,
                                                float value) {
  if (!::isfinite(value)) {
    return false;
  }
  ParameterRecord record;
  record.index = parameterIndex;
  record.value = value;
  return immediateParameters_.push(std::move(record));
}

bool StreamSourceProcessor::pushQuantisedParameterChange(int32_t parameterIndex,
                                                         double grid,
                                                         float value,
                                                         double tolerance) {
  if (!isValidGrid(grid) || !::isfinite(value)) {
    return false;
  }
  QuantisedParameterRecord record;
  record.index = parameterIndex;
  record.value = value;
  record.grid = grid;
  record.tolerance = tolerance;
  return quantisedParameters_.push(std::move(record));
}

void StreamSourceProcessor::scheduleMidiEvent(uint8_t b0,
                                              uint8_t b1,
                                              uint8_t b2,
                                              uint8_t b3,
                                              double time) {
  if (!::isfinite(time)) {
    return;
  }
  MidiRecord record;
  record.message = {b0, b1, b2, b3};
  record.time = time;
  scheduledMidi_.push(std::move(record));
}

void StreamSourceProcessor::scheduleParameterChange(int32_t parameterIndex,
                                                    double time,
                                                    float value) {
  if (!::isfinite(time) || !::isfinite(value)) {
    return;
  }
  ParameterRecord record;
  record.index = parameterIndex;
  record.position = time;
  record.value = value;
  scheduledParameters_.push(std::move(record));
}

void StreamSourceProcessor::setSourceCallback(const SourceCallback& callback) {
  // An empty callable would raise std::bad_function_call on the rendering
  // thread every block: installing one removes the callback instead.
  callback_ = callback;
  hasCallback_ = static_cast<bool>(callback_);
}

}  // namespace Melodan::VuzezAVO::Processors
