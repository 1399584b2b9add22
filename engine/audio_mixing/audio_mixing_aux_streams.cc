#include "engine/audio_mixing/audio_mixing_aux_streams.h"

#include <utility>

#include "audio/engine/vae_audio_engine.h"
#include "audio/va_audio_aux_interface.h"

namespace vexo {

MixingAuxStream::MixingAuxStream(const char* name) : name_(name ? name : "") {}

MixingAuxStream::~MixingAuxStream() {
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = std::move(source_);
  }
  // Stopped here, not by whoever drops the last reference: once stopped a
  // source reports nothing more to this stream.
  if (source)
    source->stop_aux_stream();
}

const char* MixingAuxStream::get_name() const {
  return name_.c_str();
}

MixingAuxStream::SourceRef MixingAuxStream::Source() {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_;
}

void MixingAuxStream::set_gain(int32_t gain) {
  if (gain < 0 || gain > 400)
    return;
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gain_ = gain;
    source = source_;
  }
  if (source)
    source->set_aux_stream_gain(gain);
}

int32_t MixingAuxStream::get_gain() {
  SourceRef source = Source();
  return source ? source->get_aux_stream_gain() : 100;
}

int32_t MixingAuxStream::set_stream_format(const VaeAudioFormat& format) {
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
    if (!source) {
      format_ = format;
      return 0;
    }
  }
  return source->set_aux_stream_format(format);
}

int32_t MixingAuxStream::set_value(int32_t key, const VaeValue& value) {
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
    switch (key) {
      case kAuxOptionKind:
        // The kind a source is made for; read only from a made source.
        kind_ = value.AsInt32();
        return 0;
      case kAuxOptionAudioTrack:
        track_ = value.AsInt32();
        break;
      case kAuxOptionPosition:
        // A seek belongs to the source it was asked of; a later source
        // starts where its own start asks.
        if (!source) {
          pending_position_ = value.AsInt32();
          return 0;
        }
        break;
      default:
        options_[key] = value;
        break;
    }
  }
  return source ? source->set_value(key, value) : 0;
}

int32_t MixingAuxStream::get_value(int32_t key, VaeValue* value) {
  if (value == nullptr)
    return -1;
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (key == kAuxOptionKind) {
      if (kind_ < 0)
        return -1;
      *value = VaeValue(kind_);
      return 0;
    }
    source = source_;
    if (!source) {
      if (key == kAuxOptionRunning || key == kAuxOptionPreloaded) {
        *value = VaeValue(false);
        return 0;
      }
      auto it = options_.find(key);
      if (it == options_.end())
        return -1;
      *value = it->second;
      return 0;
    }
  }
  VaeValue read = source->get_value(key);
  if (!read.is_set())
    return -1;
  *value = read;
  return 0;
}

int32_t MixingAuxStream::pause_stream() {
  SourceRef source = Source();
  if (!source)
    return -1;
  source->pause_aux_stream();
  return 0;
}

int32_t MixingAuxStream::resume_stream() {
  SourceRef source = Source();
  if (!source)
    return -1;
  source->resume_aux_stream();
  return 0;
}

MixingAuxStream::SourceRef MixingAuxStream::SourceForStart() {
  SourceRef old;
  SourceRef made;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t kind = kind_ < 0 ? kAuxKindFile : kind_;
    if (source_) {
      const int32_t state = source_->state();
      if (state == nbr::kAuxStatePlaying || state == nbr::kAuxStatePaused)
        return source_;
      const bool same = source_path_ == path_ && source_kind_ == kind &&
                        source_track_ == track_;
      // A source that played keeps its reader where it stopped; only an
      // unstarted or a preloaded one starts again from its beginning.
      if (same && (state == nbr::kAuxStateReady ||
                   source_->get_value(nbr::kAuxOptPreloaded).AsBool())) {
        return source_;
      }
    }
    made = std::make_shared<nbr::VaeAuxInterface>(path_, kind, nullptr,
                                                  track_ < 1 ? 1 : track_);
    made->set_aux_stream_sink(this);
    if (gain_)
      made->set_aux_stream_gain(*gain_);
    if (format_)
      made->set_aux_stream_format(*format_);
    for (const auto& option : options_)
      made->set_value(option.first, option.second);
    if (pending_position_) {
      made->set_value(kAuxOptionPosition, VaeValue(*pending_position_));
      pending_position_.reset();
    }
    old = std::move(source_);
    source_ = made;
    source_path_ = path_;
    source_kind_ = kind;
    source_track_ = track_;
  }
  if (old)
    old->stop_aux_stream();
  return made;
}

int32_t MixingAuxStream::preload_stream() {
  return SourceForStart()->preload_aux_stream();
}

int32_t MixingAuxStream::start_stream() {
  return SourceForStart()->start_aux_stream();
}

int32_t MixingAuxStream::stop_stream() {
  SourceRef source = Source();
  return source ? source->stop_aux_stream() : 0;
}

void MixingAuxStream::set_aux_stream_sink(vexo::IVexoAudioAuxSink* sink) {
  sink_.store(sink);
}

void MixingAuxStream::set_aux_stream_source_path(const char* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path ? path : "";
}

int32_t MixingAuxStream::push_audio_frame(const VaeAudioBuffer& buffer) {
  SourceRef source = Source();
  const int64_t samples = static_cast<int64_t>(buffer.length / 2);
  if (!source) {
    dropped_samples_.fetch_add(samples);
    return -1;
  }
  ::VexoAudioStreamBuffer pcm;
  pcm.data = reinterpret_cast<int16_t*>(buffer.payload);
  pcm.length = buffer.length;
  pcm.format = buffer.format;
  const int32_t result = source->push_pcm(pcm);
  if (result == 0)
    pushed_samples_.fetch_add(samples);
  else
    dropped_samples_.fetch_add(samples);
  return result;
}

AuxStreamStats MixingAuxStream::get_report_stats() {
  AuxStreamStats stats;
  SourceRef source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stats.kind = kind_ < 0 ? kAuxKindFile : kind_;
    source = source_;
  }
  if (source) {
    if (stats.kind == kAuxKindFile)
      stats.played_ms = source->get_value(kAuxOptionPosition).AsInt32();
    stats.playout_level = source->get_aux_stream_stats().playout_level;
  }
  stats.pushed_samples = pushed_samples_.load();
  stats.dropped_samples = dropped_samples_.load();
  return stats;
}

// Fills the engine's pull buffer from the mixing's sink: the sink writes
// into the buffer's room; a length beyond it reads as empty.
static int32_t PullMixingBufferFromSink(vexo::IVexoAudioAuxSink* sink,
                                        vexo::VexoAudioAuxStream* stream,
                                        ::VexoAudioStreamBuffer* buffer) {
  if (sink == nullptr || buffer == nullptr)
    return -1;
  VaeAudioBuffer pull;
  pull.payload = reinterpret_cast<uint8_t*>(buffer->data);
  pull.capacity = buffer->length;
  pull.length = 0;
  pull.format = buffer->format;
  const int32_t result = sink->on_pull_audio_buffer(stream, &pull);
  if (result != 0)
    return result;
  buffer->length = pull.length <= pull.capacity ? pull.length : 0;
  buffer->format = pull.format;
  return 0;
}

int32_t MixingAuxStream::on_pull_audio_buffer(::VexoAudioAuxStream*,
                                              ::VexoAudioStreamBuffer* buffer) {
  return PullMixingBufferFromSink(sink_.load(), this, buffer);
}

void MixingAuxStream::on_aux_mixing_begin(::VexoAudioAuxStream*) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_begin(this);
}

void MixingAuxStream::on_aux_mixing_end(::VexoAudioAuxStream*) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_end(this);
}

void MixingAuxStream::on_aux_mixing_progress(::VexoAudioAuxStream*,
                                             int64_t position_ms) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_progress(this, position_ms);
}

void MixingAuxStream::on_aux_file_opened(::VexoAudioAuxStream*, bool opened) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_file_opened(this, opened);
}

EngineMixingAuxStream::EngineMixingAuxStream(
    std::shared_ptr<IVexoAudioEngine> engine,
    ::VexoAudioAuxStream* stream)
    : engine_(std::move(engine)), stream_(stream) {
  stream_->set_aux_stream_sink(this);
}

EngineMixingAuxStream::~EngineMixingAuxStream() {
  // The engine stops the stream's source (and its threads) before it
  // returns, so no sink call reaches this stream afterwards.
  engine_->destroy_aux_stream(stream_);
}

const char* EngineMixingAuxStream::get_name() const {
  return stream_->get_name().c_str();
}

void EngineMixingAuxStream::set_gain(int32_t gain) {
  if (gain < 0 || gain > 400)
    return;
  stream_->set_gain(static_cast<uint32_t>(gain));
}

int32_t EngineMixingAuxStream::get_gain() {
  return stream_->get_gain();
}

int32_t EngineMixingAuxStream::set_stream_format(const VaeAudioFormat& format) {
  return stream_->set_stream_format(format);
}

int32_t EngineMixingAuxStream::set_value(int32_t key, const VaeValue& value) {
  const int32_t result = stream_->set_value(key, value);
  if (result == 0 && key == kAuxOptionKind)
    kind_.store(value.AsInt32());
  if (result == 0 && key == kAuxOptionMixId)
    mix_id_.store(value.AsInt32());
  if (result == 0 && key == nbr::kAuxOptCallerFlagB)
    caller_flag_.store(value.AsBool() ? 1 : 0);
  return result;
}

int32_t EngineMixingAuxStream::get_value(int32_t key, VaeValue* value) {
  if (value == nullptr)
    return -1;
  if (key == kAuxOptionKind) {
    const int32_t kind = kind_.load();
    if (kind < 0)
      return -1;
    *value = VaeValue(kind);
    return 0;
  }
  if (key == kAuxOptionMixId) {
    const int64_t mix_id = mix_id_.load();
    if (mix_id == kMixIdUnset)
      return -1;
    *value = VaeValue(static_cast<int32_t>(mix_id));
    return 0;
  }
  if (key == nbr::kAuxOptCallerFlagB) {
    const int32_t flag = caller_flag_.load();
    if (flag < 0)
      return -1;
    *value = VaeValue(flag != 0);
    return 0;
  }
  VaeValue read;
  if (stream_->get_value(key, &read) == 0 && read.is_set()) {
    *value = read;
    return 0;
  }
  // Before its first preload or start the stream neither runs nor holds a
  // preloaded file.
  if (key == kAuxOptionRunning || key == kAuxOptionPreloaded) {
    *value = VaeValue(false);
    return 0;
  }
  return -1;
}

int32_t EngineMixingAuxStream::pause_stream() {
  return stream_->pause_stream();
}

int32_t EngineMixingAuxStream::resume_stream() {
  return stream_->resume_stream();
}

int32_t EngineMixingAuxStream::preload_stream() {
  return stream_->preload_stream();
}

int32_t EngineMixingAuxStream::start_stream() {
  return stream_->start_stream();
}

int32_t EngineMixingAuxStream::stop_stream() {
  return stream_->stop_stream();
}

void EngineMixingAuxStream::set_aux_stream_sink(vexo::IVexoAudioAuxSink* sink) {
  sink_.store(sink);
}

void EngineMixingAuxStream::set_aux_stream_source_path(const char* path) {
  stream_->set_aux_stream_source_path(path);
}

int32_t EngineMixingAuxStream::push_audio_frame(const VaeAudioBuffer& buffer) {
  const int64_t samples = static_cast<int64_t>(buffer.length / 2);
  ::VexoAudioStreamBuffer pcm;
  pcm.data = reinterpret_cast<int16_t*>(buffer.payload);
  pcm.length = buffer.length;
  pcm.format = buffer.format;
  const int32_t result = stream_->push_audio_frame(pcm);
  if (result == 0)
    pushed_samples_.fetch_add(samples);
  else
    dropped_samples_.fetch_add(samples);
  // The engine's "no source yet" code is a plain refusal here.
  return result == 0 ? 0 : -1;
}

AuxStreamStats EngineMixingAuxStream::get_report_stats() {
  const VexoAudioAuxStreamReport report = stream_->get_report_stats();
  AuxStreamStats stats;
  const int32_t kind = kind_.load();
  stats.kind = kind < 0 ? kAuxKindFile : kind;
  if (stats.kind == kAuxKindFile)
    stats.played_ms = report.position_ms;
  stats.playout_level = report.playout_level;
  stats.pushed_samples = pushed_samples_.load();
  stats.dropped_samples = dropped_samples_.load();
  return stats;
}

int32_t EngineMixingAuxStream::on_pull_audio_buffer(
    ::VexoAudioAuxStream*,
    ::VexoAudioStreamBuffer* buffer) {
  return PullMixingBufferFromSink(sink_.load(), this, buffer);
}

void EngineMixingAuxStream::on_aux_mixing_begin(::VexoAudioAuxStream*) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_begin(this);
}

void EngineMixingAuxStream::on_aux_mixing_end(::VexoAudioAuxStream*) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_end(this);
}

void EngineMixingAuxStream::on_aux_mixing_progress(::VexoAudioAuxStream*,
                                                   int64_t position_ms) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_mixing_progress(this, position_ms);
}

void EngineMixingAuxStream::on_aux_file_opened(::VexoAudioAuxStream*,
                                               bool opened) {
  if (vexo::IVexoAudioAuxSink* sink = sink_.load())
    sink->on_aux_file_opened(this, opened);
}

MixingAuxStreamFactory::MixingAuxStreamFactory(
    std::shared_ptr<IVexoAudioEngine> engine)
    : engine_(std::move(engine)) {}

VexoAudioAuxStream* MixingAuxStreamFactory::create_aux_stream(
    const char* name) {
  if (!engine_)
    return new MixingAuxStream(name);
  ::VexoAudioAuxStream* stream = engine_->create_aux_stream(name);
  if (stream == nullptr)
    return nullptr;
  return new EngineMixingAuxStream(engine_, stream);
}

void MixingAuxStreamFactory::destroy_aux_stream(VexoAudioAuxStream* stream) {
  delete stream;
}

}  // namespace vexo
