#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"

#include <cstring>
#include <type_traits>

namespace vexo {
namespace {

// The bits of an engine enumeration as an integer: the engine may pass
// values outside the enumerators (which the mappings below bring into
// range), and reading those as the enumeration type is undefined.
template <typename Enum>
int32_t TranscoderRawEnumValue(const Enum& value) {
  std::underlying_type_t<Enum> raw;
  static_assert(sizeof(raw) == sizeof(value), "enumeration size");
  memcpy(&raw, &value, sizeof(raw));
  return static_cast<int32_t>(raw);
}

}  // namespace

int32_t MapStreamMixingEvent(int32_t event) {
  return event >= 1 && event <= 16 ? event : 0;
}

int32_t MapStreamMixingErrorCode(int32_t error) {
  return error == 0 || (error >= 1091 && error <= 1101) ? error : 1090;
}

int32_t MapStreamMixingType(int32_t mix_type) {
  return mix_type == 1 ? 1 : 0;
}

int32_t MapSingleStreamPushEvent(int32_t event) {
  return event >= 1 && event <= 6 ? event : 0;
}

int32_t MapMixingAudioSampleRate(int32_t rate) {
  switch (rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
      return rate;
    default:
      return 48000;
  }
}

int32_t MapMixingAudioChannel(int32_t channel) {
  return channel == 2 ? 2 : 1;
}

TranscoderObserverBridge::TranscoderObserverBridge(
    const std::shared_ptr<TranscoderResponder>& facade) {
  facade_.Init(facade);
}

TranscoderObserverBridge::~TranscoderObserverBridge() {
  facade_.Destroy();
}

bool TranscoderObserverBridge::isSupportClientPushStream() {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  return facade ? facade->IsSupportClientPushStream() : false;
}

void TranscoderObserverBridge::onStreamMixingEvent(
    vexortc::StreamMixingEvent event,
    const char* task_id,
    vexortc::StreamMixingErrorCode error,
    vexortc::StreamMixingType mix_type) {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  if (!facade)
    return;
  facade->OnStreamMixingEvent(
      MapStreamMixingEvent(TranscoderRawEnumValue(event)), task_id,
      MapStreamMixingErrorCode(TranscoderRawEnumValue(error)),
      MapStreamMixingType(TranscoderRawEnumValue(mix_type)));
}

void TranscoderObserverBridge::onStreamMixingVideoFrame(
    const char* task_id,
    vexortc::IVideoFrame* frame) {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  if (!facade)
    return;
  facade->OnMixingVideoFrame(frame, task_id);
}

void TranscoderObserverBridge::onStreamMixingAudioFrame(
    const char* task_id,
    vexortc::IAudioFrame* frame) {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  if (!facade)
    return;
  if (!frame) {
    facade->OnMixingAudioFrame(nullptr, task_id);
    return;
  }
  MixingAudioFrameView view;
  view.data = frame->data();
  const int size = frame->dataSize();
  view.size = size > 0 ? static_cast<size_t>(size) : 0;
  const int reported = frame->channel();
  view.channel = MapMixingAudioChannel(reported);
  // 16-bit samples per reported channel, both counts read unsigned: a
  // reported count of -1 gives 0 samples, and 0 channels give none either.
  const uint64_t channels =
      static_cast<uint64_t>(static_cast<int64_t>(reported));
  view.samples =
      channels == 0 ? 0 : static_cast<uint64_t>(view.size) / 2 / channels;
  view.sample_rate = MapMixingAudioSampleRate(frame->sampleRate());
  facade->OnMixingAudioFrame(&view, task_id);
}

void TranscoderObserverBridge::onStreamMixingDataFrame(
    const char* task_id,
    vexortc::IDataFrame* frame) {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  if (!facade)
    return;
  MixingDataFrameView view;
  if (frame) {
    view.data = frame->data;
    view.size = frame->size;
  }
  facade->OnMixingDataFrame(view, task_id);
}

PushStreamObserverBridge::PushStreamObserverBridge(
    const std::shared_ptr<TranscoderResponder>& facade) {
  facade_.Init(facade);
}

PushStreamObserverBridge::~PushStreamObserverBridge() {
  facade_.Destroy();
}

void PushStreamObserverBridge::onStreamPushEvent(
    vexortc::SingleStreamPushEvent event,
    const char* task_id,
    int error) {
  std::shared_ptr<TranscoderResponder> facade = facade_.LoadRetained();
  if (!facade)
    return;
  facade->OnStreamPushEvent(
      MapSingleStreamPushEvent(TranscoderRawEnumValue(event)), task_id, error);
}

}  // namespace vexo
