// The video object's external encoded video, decoder configuration, key
// frames and stream sync. The two bridge registrations run on the engine
// message queue and delete the bridge they replace once the engine's
// registration of its successor has returned.
#include <string>

#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroEncodedVideoLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (EncodedVideo)

// The key's texts (the room id falling back to channelName, then "").
- (void)streamKeyTexts:(VexoRTCRemoteStreamKey*)streamKey
                  room:(std::string*)room
                  user:(std::string*)user {
  NSString* room_id = streamKey.roomId;
  if ([room_id length] == 0)
    room_id = self.channelName;
  const char* room_text = [room_id UTF8String];
  const char* user_text = [streamKey.userId UTF8String];
  *room = room_text ? room_text : "";
  *user = user_text ? user_text : "";
}

- (void)setVideoSourceType:(NSInteger)sourceType
           WithStreamIndex:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->setVideoSourceType(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
        static_cast<vexortc::VideoSourceType>(static_cast<int>(sourceType)));
}

- (void)setExternalVideoEncoderEventHandler:(id)handler {
  if (!_rtcEngine)
    return;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(handler);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (!video->_rtcEngine)
          return;
        vexo::ReplaceDarEvuroBridge(
            &video->_vexoIOSExternalVideoEncoderEventHandler, held.get(),
            [video](vexo::ExternalVideoEncoderEventHandlerObjC* bridge) {
              video->_rtcEngine->setExternalVideoEncoderEventHandler(bridge);
            });
      },
      false);
}

- (BOOL)pushExternalEncodedVideoFrame:(NSInteger)streamIndex
                       withVideoIndex:(NSInteger)videoIndex
                withEncodedVideoFrame:(VexoRTCEncodedVideoFrame*)frame {
  if (!_rtcEngine)
    return NO;
  vexortc::IEncodedVideoFrame* encoded = vexo::EncodedVideoFrameFromObjC(frame);
  if (!encoded)
    return NO;
  const bool taken = _rtcEngine->pushExternalEncodedVideoFrame(
      static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
      static_cast<int>(videoIndex), encoded);
  // The engine copies what it keeps; the frame stays ours.
  encoded->release();
  return taken ? YES : NO;
}

- (void)setVideoDecoderConfig:(VexoRTCRemoteStreamKey*)streamKey
       withVideoDecoderConfig:(NSInteger)config {
  if (!_rtcEngine)
    return;
  std::string room;
  std::string user;
  [self streamKeyTexts:streamKey room:&room user:&user];
  vexortc::RemoteStreamKey key;
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(
      static_cast<int>(streamKey.streamIndex));
  _rtcEngine->setVideoDecoderConfig(
      key, static_cast<vexortc::VideoDecoderConfig>(static_cast<int>(config)));
}

- (void)requestRemoteVideoKeyFrame:(VexoRTCRemoteStreamKey*)streamKey {
  if (!_rtcEngine)
    return;
  std::string room;
  std::string user;
  [self streamKeyTexts:streamKey room:&room user:&user];
  vexortc::RemoteStreamKey key;
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(
      static_cast<int>(streamKey.streamIndex));
  _rtcEngine->requestRemoteVideoKeyFrame(key);
}

- (void)registerRemoteEncodedVideoFrameObserver:(id)observer {
  if (!_rtcEngine)
    return;
  vexo::ObjcRetained facade(self);
  vexo::ObjcRetained held(observer);
  vexo::RunOnEngineMsgQueue(
      ^{
        VexoDAREvuro* video = facade.get();
        if (!video->_rtcEngine)
          return;
        vexo::ReplaceDarEvuroBridge(
            &video->_vexoIOSRemoteEncodedVideoFrameObserver, held.get(),
            [video](vexo::RemoteEncodedVideoFrameObserverObjC* bridge) {
              video->_rtcEngine->registerRemoteEncodedVideoFrameObserver(
                  bridge);
            });
      },
      false);
}

- (int)sendStreamSyncInfo:(NSData*)data
                   config:(VexoRTCStreamSycnInfoConfig*)config {
  if (!_rtcEngine)
    return 0;
  vexortc::StreamSycnInfoConfig record;
  record.stream_index = config.streamIndex != 0 ? vexortc::kStreamIndexScreen
                                                : vexortc::kStreamIndexMain;
  record.repeat_count = config.repeatCount;
  record.stream_type = static_cast<vexortc::SyncInfoStreamType>(0);
  return _rtcEngine->sendStreamSyncInfo(
      static_cast<const uint8_t*>([data bytes]),
      static_cast<int32_t>([data length]), record);
}

@end
