// The engine kit's forms of the video object's live transcoding methods. The
// observer bridge is made once, on first use, and lives until teardown; it
// reaches the kit through one responder that holds it weakly.
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_push_single_stream_param.h"
#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"
#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "sdk/objc/vexo_rtc_weak_delegates.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace {

const char kKitTranscodingLogTag[] = "ObjC";

// Frees a parameter of createTranscoderParam.
struct KitTranscoderParamDeleter {
  void operator()(vexortc::ITranscoderParam* param) const { delete param; }
};
using KitTranscoderParamPtr =
    std::unique_ptr<vexortc::ITranscoderParam, KitTranscoderParamDeleter>;

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitLiveTranscodingLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (LiveTranscoding)

- (KitTranscoderParamPtr)transcoderParamOf:
    (VexoRTCLiveTranscoding*)transcoding {
  KitTranscoderParamPtr param(createTranscoderParam());
  if (!param) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitTranscodingLogTag)
        << "live transcoding: no parameter object";
    return param;
  }
  [self LiveTranscodingToITranscoderParam:transcoding param:param.get()];
  return param;
}

- (std::shared_ptr<vexo::TranscoderResponderObjC>)transcoderResponder {
  if (!_transcoderResponder) {
    _transcoderResponder = new std::shared_ptr<vexo::TranscoderResponderObjC>(
        std::make_shared<vexo::TranscoderResponderObjC>(self));
  }
  return *_transcoderResponder;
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
  KitTranscoderParamPtr param = [self transcoderParamOf:transcoding];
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
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitTranscodingLogTag)
        << "updateLiveTranscoding: nil transcoding";
    return -1;
  }
  KitTranscoderParamPtr param = [self transcoderParamOf:transcoding];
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

@end
