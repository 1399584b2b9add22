// The video object's public streams: push and update load the layout's
// public-stream document into a parameter object made for the one call.
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "vexortc/vexo_rtc_public_stream.h"

namespace {

const char kPublicStreamLogTag[] = "ObjC";

enum class PublicStreamPush { kStart, kUpdate };

}  // namespace

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroPublicStreamsLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (PublicStreams)

// The push and the update: the document of `layout` with `action` in a
// new parameter object, handed to the engine and destroyed after the call.
- (int)pushPublicStream:(NSString*)streamId
                 layout:(VexoRTCPublicStreaming*)layout
                 action:(NSString*)action
                   kind:(PublicStreamPush)kind {
  if (!_rtcEngine)
    return -1;
  NSData* document = [self PublicStreamingToJson:layout Action:action];
  if (!document) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kPublicStreamLogTag)
        << "public stream " << ([streamId UTF8String] ?: "(null)")
        << ": no layout, nothing sent";
    return -1;
  }
  const std::string text(static_cast<const char*>([document bytes]),
                         [document length]);
  std::unique_ptr<vexortc::IPublicStreamParam> param(createPublicStreamParam());
  if (!param) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kPublicStreamLogTag)
        << "public stream: no parameter object";
    return -1;
  }
  param->setJsonContent(text.c_str());
  if (!param->inflatten(text.c_str())) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kPublicStreamLogTag)
        << "public stream: the layout document was not taken, nothing sent";
    return -1;
  }
  const char* stream_id = [streamId UTF8String];
  return kind == PublicStreamPush::kStart
             ? _rtcEngine->startPushPublicStream(stream_id, param.get())
             : _rtcEngine->updatePublicStreamParam(stream_id, param.get());
}

- (int)startPushPublicStream:(NSString*)streamId
                  withLayout:(VexoRTCPublicStreaming*)layout {
  return [self pushPublicStream:streamId
                         layout:layout
                         action:@"started"
                           kind:PublicStreamPush::kStart];
}

- (int)updatePublicStreamParam:(NSString*)streamId
                    withLayout:(VexoRTCPublicStreaming*)layout {
  return [self pushPublicStream:streamId
                         layout:layout
                         action:@"layoutChanged"
                           kind:PublicStreamPush::kUpdate];
}

- (int)stopPushPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->stopPushPublicStream([streamId UTF8String]);
}

- (int)startPlayPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->startPlayPublicStream([streamId UTF8String]);
}

- (int)stopPlayPublicStream:(NSString*)streamId {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->stopPlayPublicStream([streamId UTF8String]);
}

- (int)setPublicStreamVideoCanvas:(NSString*)streamId
                       withCanvas:(VexoDAREvuroCanvas*)canvas {
  if (!_rtcEngine)
    return -1;
  vexortc::VideoCanvas record;
  record.render_mode = static_cast<int>(canvas.renderMode);
  NSView* view = canvas.view;
  record.view = view ? [view viewHandle] : nullptr;
  record.render_mode = static_cast<int>(canvas.renderMode);
  // The canvas's background colour is not used for public streams.
  record.background_color = 0;
  _rtcEngine->setPublicStreamVideoCanvas([streamId UTF8String], record);
  return 0;
}

- (int)setPublicStreamVideoSink:(NSString*)streamId
                       withSink:(id)sink
                withPixelFormat:(NSInteger)pixelFormat {
  if (!_rtcEngine)
    return 0;
  vexo::VideoSinkObjC* bridge =
      sink ? vexo::VideoSinkObjC::ForSink("", "", nullptr, sink,
                                          static_cast<int32_t>(pixelFormat))
           : nullptr;
  _rtcEngine->setPublicStreamVideoSink([streamId UTF8String], bridge,
                                       vexortc::IVideoSink::kOriginal);
  return 0;
}

@end
