#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

NSString* TranscoderTaskString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

}  // namespace

TranscoderResponderObjC::TranscoderResponderObjC(id facade) {
  facade_.Init(facade);
}

TranscoderResponderObjC::~TranscoderResponderObjC() {
  facade_.Destroy();
}

bool TranscoderResponderObjC::IsSupportClientPushStream() {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  return [facade respondsToSelector:@selector(isSupportClientPushStream)] &&
         [facade isSupportClientPushStream];
}

void TranscoderResponderObjC::OnStreamMixingEvent(int32_t event,
                                                  const char* task_id,
                                                  int32_t error,
                                                  int32_t mix_type) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if ([facade respondsToSelector:@selector(onStreamMixingEvent:
                                                        taskId:error:mixType:)])
    [facade onStreamMixingEvent:static_cast<NSUInteger>(event)
                         taskId:TranscoderTaskString(task_id)
                          error:error
                        mixType:static_cast<NSUInteger>(mix_type)];
}

void TranscoderResponderObjC::OnMixingVideoFrame(vexortc::IVideoFrame* frame,
                                                 const char* task_id) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(onMixingVideoFrame:taskId:)])
    return;
  VexoDAREvuroFrame* object = nil;
  if (frame) {
    std::lock_guard<std::mutex> use(cache_use_);
    object = VideoFrameToObjC(&cache_, frame);
  }
  [facade onMixingVideoFrame:object taskId:TranscoderTaskString(task_id)];
  if (object.textureBuf)
    nbr::CVPixelBufferRelease(object.textureBuf);
}

void TranscoderResponderObjC::OnMixingAudioFrame(
    const MixingAudioFrameView* frame,
    const char* task_id) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(onMixingAudioFrame:taskId:)])
    return;
  VexoRTCAudioFrame* object = nil;
  if (frame && (frame->data || frame->size == 0)) {
    object = [[[VexoRTCAudioFrame alloc] init] autorelease];
    object.buffer =
        [NSData dataWithBytesNoCopy:const_cast<uint8_t*>(frame->data)
                             length:frame->size
                       freeWhenDone:NO];
    object.samples = static_cast<int32_t>(frame->samples);
    object.channel = frame->channel;
    object.sampleRate = frame->sample_rate;
  }
  [facade onMixingAudioFrame:object taskId:TranscoderTaskString(task_id)];
}

void TranscoderResponderObjC::OnMixingDataFrame(
    const MixingDataFrameView& frame,
    const char* task_id) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(onMixingDataFrame:taskId:)])
    return;
  NSData* bytes =
      frame.data ? [NSData dataWithBytesNoCopy:const_cast<uint8_t*>(frame.data)
                                        length:frame.size
                                  freeWhenDone:NO]
                 : nil;
  [facade onMixingDataFrame:bytes taskId:TranscoderTaskString(task_id)];
}

void TranscoderResponderObjC::OnStreamPushEvent(int32_t event,
                                                const char* task_id,
                                                int32_t error) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if ([facade respondsToSelector:@selector(onStreamPushEvent:taskId:error:)])
    [facade onStreamPushEvent:static_cast<NSUInteger>(event)
                       taskId:TranscoderTaskString(task_id)
                        error:error];
}

}  // namespace vexo
