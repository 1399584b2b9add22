// The video object's live transcoding and single-stream pushes. The two
// bridges are made once, on first use, and live until teardown; they reach
// the video object through one responder that holds it weakly.
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_push_single_stream_param.h"
#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"
#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace {

const char kDarEvuroTranscodingLogTag[] = "ObjC";

// Frees a parameter of createTranscoderParam.
struct TranscoderParamDeleter {
  void operator()(vexortc::ITranscoderParam* param) const { delete param; }
};
using TranscoderParamPtr =
    std::unique_ptr<vexortc::ITranscoderParam, TranscoderParamDeleter>;

}  // namespace

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroLiveTranscodingLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (LiveTranscoding)

- (std::shared_ptr<vexo::TranscoderResponderObjC>)transcoderResponder {
  if (!_transcoderResponder) {
    _transcoderResponder = new std::shared_ptr<vexo::TranscoderResponderObjC>(
        std::make_shared<vexo::TranscoderResponderObjC>(self));
  }
  return *_transcoderResponder;
}

// A filled parameter object of `transcoding`, or null (one log line).
- (TranscoderParamPtr)transcoderParamOf:(VexoRTCLiveTranscoding*)transcoding {
  TranscoderParamPtr param(createTranscoderParam());
  if (!param) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroTranscodingLogTag)
        << "live transcoding: no parameter object";
    return param;
  }
  [self darEvuroLiveTranscodingToITranscoderParam:transcoding
                                            param:param.get()];
  return param;
}

- (int)startLiveTranscoding:(NSString*)taskId
                transcoding:(VexoRTCLiveTranscoding*)transcoding
                   observer:(id<LiveTranscodingDelegate>)observer {
  if (!_rtcEngine)
    return 0;
  self.transCoding = transcoding;
  [self setTranscodeingMixDelegate:observer taskId:taskId];
  if (!_transcoderObserver)
    _transcoderObserver =
        new vexo::TranscoderObserverBridge([self transcoderResponder]);
  TranscoderParamPtr param = [self transcoderParamOf:transcoding];
  if (!param)
    return -1;
  _rtcEngine->startLiveTranscoding([taskId UTF8String], param.get(),
                                   _transcoderObserver);
  return 0;
}

- (int)updateLiveTranscoding:(NSString*)taskId
                 transcoding:(VexoRTCLiveTranscoding*)transcoding {
  if (!_rtcEngine)
    return 0;
  self.transCoding = transcoding;
  if (!transcoding) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroTranscodingLogTag)
        << "updateLiveTranscoding: nil transcoding";
    return -1;
  }
  TranscoderParamPtr param = [self transcoderParamOf:transcoding];
  if (!param)
    return -1;
  _rtcEngine->updateLiveTranscoding([taskId UTF8String], param.get());
  return 0;
}

- (int)stopLiveTranscoding:(NSString*)taskId {
  if (_rtcEngine)
    _rtcEngine->stopLiveTranscoding([taskId UTF8String]);
  return 0;
}

- (int)startPushSingleStreamToCDN:(NSString*)taskId
                     singleStream:(VexoRTCPushSingleStreamParam*)param
                         observer:(id)observer {
  if (!_rtcEngine)
    return 0;
  self.singleStreamPushDelegate = observer;
  if (!_singleStreamPushObserver)
    _singleStreamPushObserver =
        new vexo::PushStreamObserverBridge([self transcoderResponder]);
  if (!param) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroTranscodingLogTag)
        << "startPushSingleStreamToCDN: nil parameter";
    return -1;
  }
  vexortc::PushSingleStreamParam record;
  record.room_id = [param.roomId UTF8String];
  record.user_id = [param.userId UTF8String];
  record.uri = [param.url UTF8String];
  record.is_screen_stream = param.isScreen ? true : false;
  _rtcEngine->startPushSingleStreamToCDN([taskId UTF8String], record,
                                         _singleStreamPushObserver);
  return 0;
}

- (int)stopPushStreamToCDN:(NSString*)taskId {
  if (_rtcEngine)
    _rtcEngine->stopPushStreamToCDN([taskId UTF8String]);
  return 0;
}

- (id)singleStreamPushDelegate {
  return vexo::FacadeDelegate(self, "singleStreamPushDelegate");
}

- (void)setSingleStreamPushDelegate:(id)delegate {
  vexo::SetFacadeDelegate(self, "singleStreamPushDelegate",
                          [WeakDelegateSingleStreamPush class], delegate);
}

- (void)onStreamPushEvent:(NSUInteger)event
                   taskId:(NSString*)taskId
                    error:(NSInteger)error {
  id delegate = self.singleStreamPushDelegate;
  if ([delegate respondsToSelector:@selector(onStreamPushEvent:taskId:error:)])
    [delegate onStreamPushEvent:event taskId:taskId error:error];
}

@end
