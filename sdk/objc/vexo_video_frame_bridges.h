// The bridges that let the application's Objective-C objects take part in
// the engine's video paths. Each implements an engine interface, holds the
// application's object by a zeroing weak reference, turns the engine frame
// into a VexoDAREvuroFrame with VideoFrameToObjC and calls the object
// synchronously on the engine thread that delivers the frame. The pixel
// buffer handed to the application is valid during the call only; the
// bridge releases the conversion's reference after the call.
//
// The facades own the bridges; the engine borrows them while registered. A
// sink is destroyed by its own release().
#ifndef SDK_OBJC_VEXO_VIDEO_FRAME_BRIDGES_H_
#define SDK_OBJC_VEXO_VIDEO_FRAME_BRIDGES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_video_frame_objc.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_video_processor.h"

@class VexoDAREvuroFrame;

// What a video frame observer may implement; user id before room id.
@protocol VexoRTCVideoFrameObserver <NSObject>
@optional
- (void)onLocalScreenFrame:(VexoDAREvuroFrame*)frame;
- (void)onLocalVideoFrame:(VexoDAREvuroFrame*)frame;
- (void)onRemoteScreenFrame:(VexoDAREvuroFrame*)frame
                       user:(NSString*)userId
                       room:(NSString*)roomId;
- (void)onRemoteVideoFrame:(VexoDAREvuroFrame*)frame
                      user:(NSString*)userId
                      room:(NSString*)roomId;
- (void)OnMergeFrame:(VexoDAREvuroFrame*)frame
                user:(NSString*)userId
                room:(NSString*)roomId;
@end

// An application sink: bare pixel buffers with the engine's content type.
@protocol VexoRTCVideoSinkDelegate <NSObject>
@optional
- (void)renderPixelBuffer:(nbr::CVPixelBufferRef)pixelBuffer
                 rotation:(NSInteger)rotation
              contentType:(NSInteger)contentType
             extendedData:(NSData*)extendedData;
- (int32_t)getRenderElapse;
@end

// An application renderer: bare pixel buffers with the camera id; it names
// the pixel format it wants and is told when the engine stops using it.
@protocol VexoRTCVideoRenderer <NSObject>
@optional
- (void)renderPixelBuffer:(nbr::CVPixelBufferRef)pixelBuffer
                 rotation:(NSInteger)rotation
                 cameraId:(NSInteger)cameraId
             extendedData:(NSData*)extendedData;
- (int32_t)getRenderElapse;
- (int32_t)pixelFormat;
- (void)shouldStop;
- (void)shouldDispose;
@end

// A local video processor: returns the frame that goes on into the engine
// (the one it was given, a new one whose pixel buffer reference it hands
// over, or nil to drop the frame).
@protocol VexoRTCVideoProcessor <NSObject>
- (VexoDAREvuroFrame*)processVideoFrame:(VexoDAREvuroFrame*)frame;
@end

namespace vexo {

// Local and remote camera and screen frames and merged frames. Keeps one
// I420 pool cache per frame shape ("size_%dx%d_px_%d_frm_%d": width,
// height, engine pixel format, frame type) for its lifetime; callbacks may
// come on several engine threads at once.
class VideoFrameObserverObjC final : public vexortc::IVideoFrameObserver {
 public:
  explicit VideoFrameObserverObjC(id observer);
  ~VideoFrameObserverObjC() override;
  VideoFrameObserverObjC(const VideoFrameObserverObjC&) = delete;
  VideoFrameObserverObjC& operator=(const VideoFrameObserverObjC&) = delete;

  // False without calling anything when the observer went or does not
  // implement the callback's selector; otherwise the (possibly nil) frame
  // object reaches it and the result is true.
  bool onLocalScreenFrame(vexortc::IVideoFrame* frame) override;
  bool onLocalVideoFrame(vexortc::IVideoFrame* frame) override;
  bool onRemoteScreenFrame(const char* room_id,
                           const char* user_id,
                           vexortc::IVideoFrame* frame) override;
  bool onRemoteVideoFrame(const char* room_id,
                          const char* user_id,
                          vexortc::IVideoFrame* frame) override;
  bool onMergeFrame(const char* room_id,
                    const char* user_id,
                    vexortc::IVideoFrame* frame) override;

  // Pool caches made so far; for tests.
  size_t CacheCountForTesting();

 private:
  // A cache with the lock that keeps its uses apart.
  struct KeyedCache {
    std::mutex use;
    PixelBufferPoolCache cache{1};
  };
  enum class Kind { kLocalScreen, kLocal, kRemoteScreen, kRemote, kMerge };

  bool Deliver(Kind kind,
               const char* room_id,
               const char* user_id,
               vexortc::IVideoFrame* frame);
  std::shared_ptr<KeyedCache> CacheFor(vexortc::IVideoFrame* frame);

  ObjcWeakSlot<id> observer_;
  std::mutex caches_mutex_;
  std::map<std::string, std::shared_ptr<KeyedCache>> caches_;
};

// A video sink for a renderer or an application sink.
class VideoSinkObjC final : public vexortc::IVideoSink {
 public:
  // For a renderer: its pool format is what its -pixelFormat answers; a
  // renderer without -pixelFormat gets no cache and never sees a frame.
  static VideoSinkObjC* ForRenderer(const std::string& room_id,
                                    const std::string& user_id,
                                    void* context,
                                    id renderer);
  // For an application sink with the pixel format (Objective-C code) asked.
  static VideoSinkObjC* ForSink(const std::string& room_id,
                                const std::string& user_id,
                                void* context,
                                id sink,
                                int32_t pixel_format);
  ~VideoSinkObjC() override;
  VideoSinkObjC(const VideoSinkObjC&) = delete;
  VideoSinkObjC& operator=(const VideoSinkObjC&) = delete;

  // False once release() began or without a cache. Otherwise a converted
  // frame reaches the sink when it implements its selector, else the
  // renderer when it does; true (also when the conversion failed).
  bool onFrame(vexortc::IVideoFrame* frame) override;
  // The renderer's answer, else the sink's, else 0.
  int getRenderElapse() override;
  // Stops deliveries, tells a renderer (never a sink object) -shouldStop
  // and -shouldDispose, and destroys the bridge.
  void release() override;

  bool has_cache() const { return cache_ != nullptr; }
  int32_t cache_format() const { return cache_ ? cache_->target_format() : -1; }
  const std::string& room_id() const { return room_id_; }
  const std::string& user_id() const { return user_id_; }
  void* context() const { return context_; }

 private:
  VideoSinkObjC(const std::string& room_id,
                const std::string& user_id,
                void* context);

  ObjcWeakSlot<id> renderer_;
  ObjcWeakSlot<id> sink_;
  std::shared_ptr<PixelBufferPoolCache> cache_;
  std::mutex cache_use_;
  std::atomic<bool> active_{true};
  const std::string room_id_;
  const std::string user_id_;
  void* const context_;
};

// The local video processor: the application processes each local frame.
class VideoProcessorObjC final : public vexortc::IVideoProcessor {
 public:
  VideoProcessorObjC(id processor, int32_t pixel_format);
  ~VideoProcessorObjC() override;
  VideoProcessorObjC(const VideoProcessorObjC&) = delete;
  VideoProcessorObjC& operator=(const VideoProcessorObjC&) = delete;

  // The frame the application returned as a new engine frame the engine
  // owns, or null (conversion failed, the processor went, lacks
  // -processVideoFrame: or returned nil).
  vexortc::IVideoFrame* processVideoFrame(vexortc::IVideoFrame* frame) override;

 private:
  ObjcWeakSlot<id> processor_;
  std::shared_ptr<PixelBufferPoolCache> cache_;
  std::mutex cache_use_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_VIDEO_FRAME_BRIDGES_H_
