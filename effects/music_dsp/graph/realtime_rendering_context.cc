#include "effects/music_dsp/graph/realtime_rendering_context.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "effects/music_dsp/core/note_value.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

int32_t outputChannelsOf(const std::shared_ptr<INode>& graph) {
  requireOneOutputAudioPort(graph.get());
  return graph->getNumberOfChannelsInOutputAudioPort(0);
}

// Adds the first `n` samples of each common channel of `from` into `to`.
void addPort(const AudioPort& from, AudioPort& to, int32_t n) {
  const int32_t channels = std::min(from.getNumChannels(), to.getNumChannels());
  for (int32_t c = 0; c < channels; ++c) {
    const float* source = from.getChannelPointer(c);
    float* target = to.getChannelPointer(c);
    for (int32_t i = 0; i < n; ++i) {
      target[i] += source[i];
    }
  }
}

}  // namespace

void RenderingGraphDeleter::operator()(
    RealtimeRenderingContextGraph* graph) const {
  // A send that took this graph before it was swapped out finishes its push
  // first; sends are a few atomic operations, so this wait is short. Only
  // the collector's thread and the owner's thread come here.
  while (hazard != nullptr && hazard->load() == graph) {
    std::this_thread::yield();
  }
  delete graph;
}

DSP::EnvelopeGenerator::Settings RealtimeRenderingContext::fadeSettings(
    double attackMs) {
  DSP::EnvelopeGenerator::Settings settings;
  settings.attackMs = static_cast<float>(attackMs);
  settings.decayMs = 0.0f;
  settings.sustainLevel = 1.0f;
  settings.holdMs = 0.0f;
  settings.releaseMs = 100.0f;
  settings.envelopeType = 0;
  settings.attackCurve = 0.31536f;
  settings.decayCurve = 0.75f;
  settings.releaseCurve = 0.75f;
  return settings;
}

RealtimeRenderingContext::RealtimeRenderingContext(std::shared_ptr<INode> graph)
    : RealtimeRenderingContext(std::move(graph), nullptr) {}

RealtimeRenderingContext::RealtimeRenderingContext(
    std::shared_ptr<INode> graph,
    std::shared_ptr<Core::Timer::Clock> collectorClock)
    : outputBlock_(std::make_shared<Core::Block>(outputChannelsOf(graph), 0)),
      outputPort_(outputBlock_),
      transport_(std::make_shared<HostTransport>()),
      collector_(kCollectorCapacity, 10.0f, std::move(collectorClock)) {
  transport_->tempo = 120.0;
  transport_->timeSignatureNumerator = 4;
  transport_->timeSignatureDenominator = 4;
  current_.store(makeGraph(std::move(graph), 0.0).release());
}

RealtimeRenderingContext::~RealtimeRenderingContext() {
  GraphPointer current(current_.exchange(nullptr), GraphDeleter{&sendHazard_});
  current.reset();
  // The members go in reverse order: callback maps, commands, the collector
  // (its thread stopped before its queue is freed), retired and pending
  // graphs, then the transport and the output.
}

RealtimeRenderingContext::GraphPointer RealtimeRenderingContext::makeGraph(
    std::shared_ptr<INode> graph,
    double attackMs) {
  return GraphPointer(new RealtimeRenderingContextGraph(
                          std::move(graph), transport_, fadeSettings(attackMs)),
                      GraphDeleter{&sendHazard_});
}

void RealtimeRenderingContext::prepare(int32_t maximumBlockSize,
                                       double sampleRate) {
  maximumBlockSize_ = maximumBlockSize;
  sampleRate_ = sampleRate;
  outputBlock_->setNumSamples(maximumBlockSize);
  transport_->sampleRate = sampleRate;
  current_.load()->prepare(maximumBlockSize, sampleRate);
  // Graphs waiting to be swapped in and graphs still fading out would
  // otherwise keep the old size and fail on every larger block.
  pendingGraphs_.forEachQueued([&](GraphPointer& pending) {
    if (pending) {
      pending->prepare(maximumBlockSize, sampleRate);
    }
  });
  for (int64_t i = 0; i < retiredCount_; ++i) {
    retiredGraphs_[static_cast<size_t>(i)]->prepare(maximumBlockSize,
                                                    sampleRate);
  }
}

AudioPort& RealtimeRenderingContext::process(int32_t numSamples) {
  if (numSamples < 0 || numSamples > maximumBlockSize_) {
    throw std::out_of_range(
        "RealtimeRenderingContext: block of " + std::to_string(numSamples) +
        " samples, prepared for at most " + std::to_string(maximumBlockSize_));
  }
  // 1. Commands; a stop holds the rest back until it has completed.
  if (state_.load() != Stopping) {
    Command command;
    while (state_.load() != Stopping && commands_.pop(command)) {
      run(command);
    }
  }
  RealtimeRenderingContextGraph* current = current_.load();
  if (state_.load() == Stopping && current->isFinished()) {
    transport_->playing = false;
    transport_->samplePosition = 0;
    transport_->playHeadPosition = 0.0;
    current->setActive(false);
    current->reset();
    state_.store(Stopped);
  }

  // 2. and 3. The output and the transport for this block.
  outputBlock_->context.numSamples = numSamples;
  outputBlock_->audio.clear();
  transport_->blockSize = numSamples;
  transport_->timeStamp =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count();

  // 4. New graphs.
  swapGraphs();

  // 5. The current graph.
  current = current_.load();
  renderInto(*current, state_.load() != Stopping, numSamples);

  // 6. Graphs fading out; finished ones go to the collector when it has
  // room, and otherwise wait here (silent) for a later block.
  int64_t kept = 0;
  for (int64_t i = 0; i < retiredCount_; ++i) {
    GraphPointer& retired = retiredGraphs_[static_cast<size_t>(i)];
    if (!retired->isFinished()) {
      renderInto(*retired, false, numSamples);
    }
    if (!(retired->isFinished() && collector_.push(std::move(retired)))) {
      if (kept != i) {
        retiredGraphs_[static_cast<size_t>(kept)] = std::move(retired);
      }
      ++kept;
    }
  }
  retiredCount_ = kept;

  // 7. The play head.
  if (transport_->playing.load()) {
    transport_->advance(numSamples);
  }
  return outputPort_;
}

void RealtimeRenderingContext::swapGraphs() {
  GraphPointer incoming(nullptr, GraphDeleter{&sendHazard_});
  while (!pendingGraphs_.isEmpty()) {
    const bool retiredFull = retiredCount_ == kRetiredGraphCapacity;
    if (retiredFull && collector_.isFull()) {
      // Nowhere to put the outgoing graph without freeing it here: the swap
      // waits for a later block.
      return;
    }
    if (!pendingGraphs_.pop(incoming)) {
      return;
    }
    GraphPointer outgoing(current_.exchange(incoming.release()),
                          GraphDeleter{&sendHazard_});
    if (!retiredFull) {
      retiredGraphs_[static_cast<size_t>(retiredCount_++)] =
          std::move(outgoing);
    } else {
      // Checked above: only this thread fills the collector's queue.
      collector_.push(std::move(outgoing));
    }
  }
}

void RealtimeRenderingContext::renderInto(RealtimeRenderingContextGraph& graph,
                                          bool gate,
                                          int32_t n) {
  const AudioPort& rendered = graph.process(gate);
  addPort(rendered, outputPort_, n);
}

HostTransport* RealtimeRenderingContext::getHostTransport() {
  return transport_.get();
}

void RealtimeRenderingContext::post(const Command& command) {
  Command copy = command;
  commands_.push(std::move(copy));
}

void RealtimeRenderingContext::run(const Command& command) {
  switch (command.kind) {
    case CommandKind::Play:
      state_.store(Playing);
      current_.load()->setActive(true);
      transport_->playing = true;
      break;
    case CommandKind::Pause:
      if (state_.load() == Playing) {
        state_.store(Paused);
      }
      transport_->playing = false;
      break;
    case CommandKind::Stop:
      state_.store(Stopping);
      break;
    case CommandKind::SetPlayHeadPosition:
      transport_->playHeadPosition = command.value;
      transport_->samplePosition =
          Core::beatsToSamplesRounded(command.value, transport_->tempo.load(),
                                      transport_->sampleRate.load());
      break;
    case CommandKind::SetTempo:
      transport_->tempo = command.value;
      break;
    case CommandKind::SetTimeSignature:
      transport_->timeSignatureNumerator = command.numerator;
      transport_->timeSignatureDenominator = command.denominator;
      break;
  }
}

void RealtimeRenderingContext::play() {
  post({CommandKind::Play, 0.0, 0, 0});
}

void RealtimeRenderingContext::pause() {
  post({CommandKind::Pause, 0.0, 0, 0});
}

void RealtimeRenderingContext::stop() {
  post({CommandKind::Stop, 0.0, 0, 0});
}

void RealtimeRenderingContext::setPlayHeadPosition(double position) {
  post({CommandKind::SetPlayHeadPosition, position, 0, 0});
}

void RealtimeRenderingContext::setTempo(double bpm) {
  post({CommandKind::SetTempo, bpm, 0, 0});
}

void RealtimeRenderingContext::setTimeSignature(int32_t numerator,
                                                int32_t denominator) {
  post({CommandKind::SetTimeSignature, 0.0, numerator, denominator});
}

bool RealtimeRenderingContext::setGraph(std::shared_ptr<INode> graph) {
  GraphPointer made = makeGraph(std::move(graph), 100.0);
  for (const auto& [index, callback] : audioCallbacks_) {
    made->setAudioSourceCallback(index, callback);
  }
  for (const auto& [index, callback] : midiCallbacks_) {
    made->setMidiSourceCallback(index, callback);
  }
  for (const auto& [index, callback] : parameterCallbacks_) {
    made->setParameterSourceCallback(index, callback);
  }
  made->prepare(maximumBlockSize_, sampleRate_);
  // A full queue leaves the graph here; it is freed on this thread.
  return pendingGraphs_.push(std::move(made));
}

RealtimeRenderingContextGraph* RealtimeRenderingContext::acquireCurrent() {
  RealtimeRenderingContextGraph* graph = current_.load();
  for (;;) {
    sendHazard_.store(graph);
    RealtimeRenderingContextGraph* again = current_.load();
    if (again == graph) {
      return graph;
    }
    graph = again;
  }
}

void RealtimeRenderingContext::release() {
  sendHazard_.store(nullptr);
}

bool RealtimeRenderingContext::sendMidiMessage(int32_t sourceIndex,
                                               uint8_t b0,
                                               uint8_t b1,
                                               uint8_t b2,
                                               uint8_t b3,
                                               double grid,
                                               double tolerance) {
  const bool sent = acquireCurrent()->sendMidiMessage(sourceIndex, b0, b1, b2,
                                                      b3, grid, tolerance);
  release();
  return sent;
}

bool RealtimeRenderingContext::sendParameterChange(int32_t sourceIndex,
                                                   int32_t parameterIndex,
                                                   float value,
                                                   double grid,
                                                   double tolerance) {
  const bool sent = acquireCurrent()->sendParameterChange(
      sourceIndex, parameterIndex, value, grid, tolerance);
  release();
  return sent;
}

void RealtimeRenderingContext::sendMidiMessageAtPosition(int32_t sourceIndex,
                                                         uint8_t b0,
                                                         uint8_t b1,
                                                         uint8_t b2,
                                                         uint8_t b3,
                                                         double position) {
  acquireCurrent()->sendMidiMessageAtPosition(sourceIndex, b0, b1, b2, b3,
                                              position);
  release();
}

void RealtimeRenderingContext::sendParameterChangeAtPosition(
    int32_t sourceIndex,
    int32_t parameterIndex,
    double position,
    float value) {
  acquireCurrent()->sendParameterChangeAtPosition(sourceIndex, parameterIndex,
                                                  position, value);
  release();
}

bool RealtimeRenderingContext::setAudioSourceCallback(
    int32_t inputIndex,
    const AudioSourceCallback& callback) {
  audioCallbacks_[inputIndex] = callback;
  return current_.load()->setAudioSourceCallback(inputIndex, callback);
}

bool RealtimeRenderingContext::setMidiSourceCallback(
    int32_t inputIndex,
    const MidiSourceCallback& callback) {
  midiCallbacks_[inputIndex] = callback;
  return current_.load()->setMidiSourceCallback(inputIndex, callback);
}

bool RealtimeRenderingContext::setParameterSourceCallback(
    int32_t inputIndex,
    const ParameterSourceCallback& callback) {
  parameterCallbacks_[inputIndex] = callback;
  return current_.load()->setParameterSourceCallback(inputIndex, callback);
}

}  // namespace Melodan::VuzezAVO::Graph
