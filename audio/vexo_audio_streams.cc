#include "audio/vexo_audio_streams.h"

#include "base/rtc/logging.h"

namespace vexo {

namespace {

// The type an input-stream option takes, or 0 when the key is not taken.
int32_t InputOptionType(int32_t key) {
  if ((key >= 10001 && key <= 10008) || key == 10012 || key == 10014 ||
      key == 10017) {
    return VaeValue::kBool;
  }
  if (key == 10009 || key == 10015)
    return VaeValue::kInt32;
  if (key == 10016)
    return VaeValue::kUint32;
  if (key >= 40000 && key <= 99999)
    return -1;  // any type
  return 0;
}

}  // namespace

int32_t VexoAudioInputStreamImpl::set_value(int32_t key,
                                            const VaeValue& value) {
  const int32_t type = InputOptionType(key);
  if (type == 0 || (type > 0 && type != value.type())) {
    RTC_LOG(LS_ERROR)
        << "[VexoAudioInputStream] input option check failed, key[" << key
        << "], type[" << value.type() << "]";
    return -2;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  values_.erase(key);
  values_.emplace(key, value);
  return 0;
}

void VexoAudioInputStreamImpl::set_mute(bool mute) {
  std::lock_guard<std::mutex> lock(mutex_);
  mute_ = mute;
}

void VexoAudioInputStreamImpl::update_stream_format(
    const VaeAudioFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
}

void VexoAudioInputStreamImpl::set_stream_format(const VaeAudioFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
}

int32_t VexoAudioInputStreamImpl::start_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) {
    RTC_LOG(LS_WARNING) << "[VexoAudioInputStream] already started";
    return 0;
  }
  started_ = true;
  return 0;
}

int32_t VexoAudioInputStreamImpl::stop_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_) {
    RTC_LOG(LS_WARNING) << "[VexoAudioInputStream] already stopped";
    return 0;
  }
  started_ = false;
  return 0;
}

void VexoAudioInputStreamImpl::set_input_stream_sink(
    VexoAudioInputStreamSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

int32_t VexoAudioInputStreamImpl::deliver_encoded_frame(
    const VaeAudioBuffer& buffer) {
  VexoAudioInputStreamSink* sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
  }
  return sink ? sink->on_push_audio_buffer(this, buffer) : -1;
}

bool VexoAudioInputStreamImpl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

bool VexoAudioInputStreamImpl::muted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mute_;
}

VaeAudioFormat VexoAudioInputStreamImpl::format() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

bool VexoAudioInputStreamImpl::has_value(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

void VexoAudioOutputStreamImpl::set_stream_format(
    const VaeAudioFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
}

void VexoAudioOutputStreamImpl::set_gain(int32_t percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  gain_ = percent;
}

int32_t VexoAudioOutputStreamImpl::set_value(int32_t key,
                                             const VaeValue& value) {
  if (key != 30003 || value.type() != VaeValue::kBool) {
    RTC_LOG(LS_ERROR) << "output option check failed, key[" << key << "]";
    return -2;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  option_30003_ = value.AsBool();
  return 0;
}

int32_t VexoAudioOutputStreamImpl::start_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
  return 0;
}

int32_t VexoAudioOutputStreamImpl::stop_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = false;
  return 0;
}

void VexoAudioOutputStreamImpl::set_output_stream_sink(
    VexoAudioOutputStreamSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink;
}

void VexoAudioOutputStreamImpl::set_frame_observer(
    VexoAudioFrameObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

int32_t VexoAudioOutputStreamImpl::pull_frame(VaeAudioBuffer* buffer,
                                              VaeAudioPullRequest* request) {
  VexoAudioOutputStreamSink* sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
  }
  return sink ? sink->pull_audio(buffer, request) : -1;
}

int32_t VexoAudioOutputStreamImpl::deliver_decoded_frame(
    const VaeAudioFrame& frame) {
  VexoAudioFrameObserver* observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  return observer ? observer->on_frame(this, frame) : 0;
}

int32_t VexoAudioOutputStreamImpl::gain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gain_;
}

bool VexoAudioOutputStreamImpl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

int32_t VexoAudioAuxStreamImpl::start_stream() {
  return NotAvailable<int32_t>("audio aux stream", "start_stream");
}

int32_t VexoAudioAuxStreamImpl::stop_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_)
    return -1;
  started_ = false;
  return 0;
}

bool VexoAudioAuxStreamImpl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::optional<VaeValue> VexoAudioInputStreamImpl::value(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

int32_t VexoAudioAuxStreamImpl::set_value(int32_t key, const VaeValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.erase(key);
  values_.emplace(key, value);
  return 0;
}

std::optional<VaeValue> VexoAudioAuxStreamImpl::value(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

}  // namespace vexo
