#include "sdk/objc/vexo_video_frame_bridges.h"

#include <cstdio>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

NSString* VideoBridgeString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

// Gives back the reference VideoFrameToObjC handed over.
void ReleaseObjectBuffer(VexoDAREvuroFrame* object) {
  if (object && object.textureBuf)
    nbr::CVPixelBufferRelease(object.textureBuf);
}

NSData* ExtendedBytesOf(VexoDAREvuroFrame* object) {
  return object.extendedData ? object.extendedData.extendedData : nil;
}

}  // namespace

VideoFrameObserverObjC::VideoFrameObserverObjC(id observer) {
  observer_.Init(observer);
}

VideoFrameObserverObjC::~VideoFrameObserverObjC() {
  observer_.Destroy();
}

size_t VideoFrameObserverObjC::CacheCountForTesting() {
  std::lock_guard<std::mutex> lock(caches_mutex_);
  return caches_.size();
}

std::shared_ptr<VideoFrameObserverObjC::KeyedCache>
VideoFrameObserverObjC::CacheFor(vexortc::IVideoFrame* frame) {
  char key[96];
  snprintf(key, sizeof(key), "size_%dx%d_px_%d_frm_%d", frame->width(),
           frame->height(), frame->pixelFormat(), frame->frameType());
  std::lock_guard<std::mutex> lock(caches_mutex_);
  std::shared_ptr<KeyedCache>& cache = caches_[key];
  if (!cache)
    cache = std::make_shared<KeyedCache>();
  return cache;
}

bool VideoFrameObserverObjC::Deliver(Kind kind,
                                     const char* room_id,
                                     const char* user_id,
                                     vexortc::IVideoFrame* frame) {
  ObjcBridgeScope scope;
  id observer = observer_.LoadRetained();
  if (!observer)
    return false;
  [observer autorelease];
  SEL selector = nullptr;
  switch (kind) {
    case Kind::kLocalScreen:
      selector = @selector(onLocalScreenFrame:);
      break;
    case Kind::kLocal:
      selector = @selector(onLocalVideoFrame:);
      break;
    case Kind::kRemoteScreen:
      selector = @selector(onRemoteScreenFrame:user:room:);
      break;
    case Kind::kRemote:
      selector = @selector(onRemoteVideoFrame:user:room:);
      break;
    case Kind::kMerge:
      selector = @selector(OnMergeFrame:user:room:);
      break;
  }
  if (![observer respondsToSelector:selector])
    return false;
  VexoDAREvuroFrame* object = nil;
  if (frame) {
    std::shared_ptr<KeyedCache> cache = CacheFor(frame);
    std::lock_guard<std::mutex> use(cache->use);
    object = VideoFrameToObjC(&cache->cache, frame);
  }
  id<VexoRTCVideoFrameObserver> target = observer;
  switch (kind) {
    case Kind::kLocalScreen:
      [target onLocalScreenFrame:object];
      break;
    case Kind::kLocal:
      [target onLocalVideoFrame:object];
      break;
    case Kind::kRemoteScreen:
      [target onRemoteScreenFrame:object
                             user:VideoBridgeString(user_id)
                             room:VideoBridgeString(room_id)];
      break;
    case Kind::kRemote:
      [target onRemoteVideoFrame:object
                            user:VideoBridgeString(user_id)
                            room:VideoBridgeString(room_id)];
      break;
    case Kind::kMerge:
      [target OnMergeFrame:object
                      user:VideoBridgeString(user_id)
                      room:VideoBridgeString(room_id)];
      break;
  }
  ReleaseObjectBuffer(object);
  return true;
}

bool VideoFrameObserverObjC::onLocalScreenFrame(vexortc::IVideoFrame* frame) {
  return Deliver(Kind::kLocalScreen, nullptr, nullptr, frame);
}

bool VideoFrameObserverObjC::onLocalVideoFrame(vexortc::IVideoFrame* frame) {
  return Deliver(Kind::kLocal, nullptr, nullptr, frame);
}

bool VideoFrameObserverObjC::onRemoteScreenFrame(const char* room_id,
                                                 const char* user_id,
                                                 vexortc::IVideoFrame* frame) {
  return Deliver(Kind::kRemoteScreen, room_id, user_id, frame);
}

bool VideoFrameObserverObjC::onRemoteVideoFrame(const char* room_id,
                                                const char* user_id,
                                                vexortc::IVideoFrame* frame) {
  return Deliver(Kind::kRemote, room_id, user_id, frame);
}

bool VideoFrameObserverObjC::onMergeFrame(const char* room_id,
                                          const char* user_id,
                                          vexortc::IVideoFrame* frame) {
  return Deliver(Kind::kMerge, room_id, user_id, frame);
}

VideoSinkObjC::VideoSinkObjC(const std::string& room_id,
                             const std::string& user_id,
                             void* context)
    : room_id_(room_id), user_id_(user_id), context_(context) {}

VideoSinkObjC* VideoSinkObjC::ForRenderer(const std::string& room_id,
                                          const std::string& user_id,
                                          void* context,
                                          id renderer) {
  ObjcBridgeScope scope;
  auto* sink = new VideoSinkObjC(room_id, user_id, context);
  sink->renderer_.Init(renderer);
  if ([renderer respondsToSelector:@selector(pixelFormat)]) {
    sink->cache_ = std::make_shared<PixelBufferPoolCache>(
        [static_cast<id<VexoRTCVideoRenderer>>(renderer) pixelFormat]);
  }
  return sink;
}

VideoSinkObjC* VideoSinkObjC::ForSink(const std::string& room_id,
                                      const std::string& user_id,
                                      void* context,
                                      id sink_object,
                                      int32_t pixel_format) {
  auto* sink = new VideoSinkObjC(room_id, user_id, context);
  sink->sink_.Init(sink_object);
  sink->cache_ = std::make_shared<PixelBufferPoolCache>(pixel_format);
  return sink;
}

VideoSinkObjC::~VideoSinkObjC() {
  active_.store(false);
  renderer_.Destroy();
  sink_.Destroy();
  cache_.reset();
}

bool VideoSinkObjC::onFrame(vexortc::IVideoFrame* frame) {
  if (!active_.load() || !cache_)
    return false;
  ObjcBridgeScope scope;
  VexoDAREvuroFrame* object = nil;
  {
    std::lock_guard<std::mutex> use(cache_use_);
    object = frame ? VideoFrameToObjC(cache_.get(), frame) : nil;
  }
  if (object) {
    id sink = [sink_.LoadRetained() autorelease];
    id renderer = sink ? nil : [renderer_.LoadRetained() autorelease];
    SEL sink_selector = @selector(renderPixelBuffer:
                                           rotation:contentType:extendedData:);
    SEL renderer_selector = @selector(renderPixelBuffer:
                                               rotation:cameraId:extendedData:);
    if (sink && [sink respondsToSelector:sink_selector]) {
      [static_cast<id<VexoRTCVideoSinkDelegate>>(sink)
          renderPixelBuffer:object.textureBuf
                   rotation:object.rotation
                contentType:object.contentType
               extendedData:ExtendedBytesOf(object)];
    } else {
      if (!renderer)
        renderer = [renderer_.LoadRetained() autorelease];
      if (renderer && [renderer respondsToSelector:renderer_selector]) {
        [static_cast<id<VexoRTCVideoRenderer>>(renderer)
            renderPixelBuffer:object.textureBuf
                     rotation:object.rotation
                     cameraId:object.cameraId
                 extendedData:ExtendedBytesOf(object)];
      }
    }
  }
  ReleaseObjectBuffer(object);
  return true;
}

int VideoSinkObjC::getRenderElapse() {
  ObjcBridgeScope scope;
  id renderer = [renderer_.LoadRetained() autorelease];
  if ([renderer respondsToSelector:@selector(getRenderElapse)])
    return [static_cast<id<VexoRTCVideoRenderer>>(renderer) getRenderElapse];
  id sink = [sink_.LoadRetained() autorelease];
  if ([sink respondsToSelector:@selector(getRenderElapse)])
    return [static_cast<id<VexoRTCVideoSinkDelegate>>(sink) getRenderElapse];
  return 0;
}

void VideoSinkObjC::release() {
  active_.store(false);
  {
    ObjcBridgeScope scope;
    id renderer = [renderer_.LoadRetained() autorelease];
    // A renderer that lacks one of the two is not sent it.
    if ([renderer respondsToSelector:@selector(shouldStop)])
      [static_cast<id<VexoRTCVideoRenderer>>(renderer) shouldStop];
    if ([renderer respondsToSelector:@selector(shouldDispose)])
      [static_cast<id<VexoRTCVideoRenderer>>(renderer) shouldDispose];
  }
  delete this;
}

VideoProcessorObjC::VideoProcessorObjC(id processor, int32_t pixel_format)
    : cache_(std::make_shared<PixelBufferPoolCache>(pixel_format)) {
  processor_.Init(processor);
}

VideoProcessorObjC::~VideoProcessorObjC() {
  processor_.Destroy();
}

vexortc::IVideoFrame* VideoProcessorObjC::processVideoFrame(
    vexortc::IVideoFrame* frame) {
  ObjcBridgeScope scope;
  VexoDAREvuroFrame* object = nil;
  {
    std::lock_guard<std::mutex> use(cache_use_);
    object = VideoFrameToObjC(cache_.get(), frame);
  }
  if (!object)
    return nullptr;
  id processor = [processor_.LoadRetained() autorelease];
  VexoDAREvuroFrame* result = nil;
  if ([processor respondsToSelector:@selector(processVideoFrame:)]) {
    result = [static_cast<id<VexoRTCVideoProcessor>>(processor)
        processVideoFrame:object];
  } else if (processor) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "video processor lacks processVideoFrame:, frame dropped";
  }
  if (result != object)
    ReleaseObjectBuffer(object);
  if (!result)
    return nullptr;
  return VideoFrameFromObjC(result);
}

}  // namespace vexo
