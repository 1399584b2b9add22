#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

NSString* AudioBridgeString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

}  // namespace

int32_t MapAudioFrameSampleRate(int32_t sample_rate) {
  switch (sample_rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
      return sample_rate;
    default:
      return 48000;
  }
}

VexoRTCAudioFrame* AudioFrameToObjC(const vexortc::IAudioFrame& frame) {
  uint8_t* data = frame.data();
  const int size = frame.dataSize();
  if ((!data && size != 0) || size < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "audio frame without samples (size " << size << ")";
    return nil;
  }
  const int channels = frame.channel();
  VexoRTCAudioFrame* object = [[[VexoRTCAudioFrame alloc] init] autorelease];
  object.buffer = [NSData dataWithBytesNoCopy:data
                                       length:static_cast<NSUInteger>(size)
                                 freeWhenDone:NO];
  // 16-bit samples per channel; all in one channel when none is reported.
  object.samples = channels > 0 ? size / channels / 2 : size / 2;
  object.channel = channels == 2 ? 2 : 1;
  object.sampleRate = MapAudioFrameSampleRate(frame.sampleRate());
  return object;
}

VexoRtcAudioFrameObserverOCC::VexoRtcAudioFrameObserverOCC(id facade) {
  facade_.Init(facade);
}

VexoRtcAudioFrameObserverOCC::~VexoRtcAudioFrameObserverOCC() {
  facade_.Destroy();
}

void VexoRtcAudioFrameObserverOCC::Deliver(Kind kind,
                                           const vexortc::RemoteStreamKey* key,
                                           const vexortc::IAudioFrame& frame) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id<VexoRTCFacadeFrameDelegates> facade = held_facade.get();
  if (!facade || frame.channel() <= 0)
    return;
  VexoRTCAudioFrame* object = AudioFrameToObjC(frame);
  if (!object)
    return;
  switch (kind) {
    case Kind::kRecord:
      [facade onRecordAudioFrame:object];
      break;
    case Kind::kPlayback:
      [facade onPlaybackAudioFrame:object];
      break;
    case Kind::kMixed:
      [facade onMixedAudioFrame:object];
      break;
    case Kind::kRemote: {
      VexoRTCRemoteStreamKey* stream =
          [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
      stream.roomId = AudioBridgeString(key->room_id);
      stream.userId = AudioBridgeString(key->user_id);
      stream.streamIndex = key->stream_index;
      [facade onRemoteUserAudioFrame:stream audioFrame:object];
      break;
    }
  }
}

void VexoRtcAudioFrameObserverOCC::onRecordAudioFrame(
    const vexortc::IAudioFrame& frame) {
  Deliver(Kind::kRecord, nullptr, frame);
}

void VexoRtcAudioFrameObserverOCC::onPlaybackAudioFrame(
    const vexortc::IAudioFrame& frame) {
  Deliver(Kind::kPlayback, nullptr, frame);
}

void VexoRtcAudioFrameObserverOCC::onRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IAudioFrame& frame) {
  Deliver(Kind::kRemote, &key, frame);
}

void VexoRtcAudioFrameObserverOCC::onMixedAudioFrame(
    const vexortc::IAudioFrame& frame) {
  Deliver(Kind::kMixed, nullptr, frame);
}

void VexoRtcAudioFrameObserverOCC::onRecordScreenAudioFrame(
    const vexortc::IAudioFrame&) {}

VexoRtcAudioProcessorOCC::VexoRtcAudioProcessorOCC(id facade) {
  facade_.Init(facade);
}

VexoRtcAudioProcessorOCC::~VexoRtcAudioProcessorOCC() {
  facade_.Destroy();
}

int VexoRtcAudioProcessorOCC::processAudioFrame(
    const vexortc::IAudioFrame& frame) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id<VexoRTCFacadeFrameDelegates> facade = held_facade.get();
  if (!facade)
    return 0;
  VexoRTCAudioFrame* object = AudioFrameToObjC(frame);
  return object ? [facade processAudioFrame:object] : -1;
}

VexoRtcAudioFrameProcessorOCC::VexoRtcAudioFrameProcessorOCC(id facade) {
  facade_.Init(facade);
}

VexoRtcAudioFrameProcessorOCC::~VexoRtcAudioFrameProcessorOCC() {
  facade_.Destroy();
}

int VexoRtcAudioFrameProcessorOCC::Process(Kind kind,
                                           const vexortc::RemoteStreamKey* key,
                                           const vexortc::IAudioFrame& frame) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id<VexoRTCFacadeFrameDelegates> facade = held_facade.get();
  if (!facade)
    return 0;
  VexoRTCAudioFrame* object = AudioFrameToObjC(frame);
  if (!object)
    return -1;
  switch (kind) {
    case Kind::kRecord:
      return [facade onProcessRecordAudioFrame:object];
    case Kind::kPlayback:
      return [facade onProcessPlayBackAudioFrame:object];
    case Kind::kRemote: {
      if (!key->user_id || !key->room_id)
        return -1;
      VexoRTCRemoteStreamKey* stream =
          [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
      stream.userId = AudioBridgeString(key->user_id);
      stream.roomId = AudioBridgeString(key->room_id);
      stream.streamIndex = key->stream_index == 1 ? 1 : 0;
      return [facade onProcessRemoteUserAudioFrame:stream audioFrame:object];
    }
  }
  return 0;
}

int VexoRtcAudioFrameProcessorOCC::onProcessRecordAudioFrame(
    const vexortc::IAudioFrame& frame) {
  return Process(Kind::kRecord, nullptr, frame);
}

int VexoRtcAudioFrameProcessorOCC::onProcessPlayBackAudioFrame(
    const vexortc::IAudioFrame& frame) {
  return Process(Kind::kPlayback, nullptr, frame);
}

int VexoRtcAudioFrameProcessorOCC::onProcessRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IAudioFrame& frame) {
  return Process(Kind::kRemote, &key, frame);
}

}  // namespace vexo
