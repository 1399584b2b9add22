// The auxiliary service forwarders the engine kit and the video object
// share: the same records built from the Objective-C values and the same
// engine calls over either engine interface. `Engine` is
// vexortc::IRtcEngine or vexortc::IDAREvuro (the two forms made in the
// source file); a null `engine` makes no call and gives the value named
// with each function. Tokens, keys and secrets are handed to the engine
// only, never logged. Any thread (the facades call them on the
// application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_SERVICES_H_
#define SDK_OBJC_VEXO_RTC_FACADE_SERVICES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@class VexoDAREvuroWatermarkConfig;
@class VexoRTCASRConfig;
@class VexoRTCRecordingConfig;

namespace vexo {

class VexoRtcASREventHandler;

// The watermark image `image_path` on stream `stream_index`, placed by the
// landscape position of `config` (nil: all zero, hidden in the preview).
template <typename Engine>
void FacadeSetVideoWatermark(Engine* engine,
                             NSInteger stream_index,
                             NSString* image_path,
                             VexoDAREvuroWatermarkConfig* config);
// The VexoRTCProblemOption values of `options` (other elements are left
// out) with `desc`; the engine's answer, or -1 without an engine.
template <typename Engine>
int FacadeFeedback(Engine* engine, NSArray* options, NSString* desc);
// The VexoRTCCloudProxyInfo entries of `proxies` with an address (others
// are left out); no call when none is left.
template <typename Engine>
void FacadeStartCloudProxy(Engine* engine, NSArray* proxies);
// The engine's answer zero-extended from 32 bits; -1 without an engine.
template <typename Engine>
NSInteger FacadeStartNetworkDetection(Engine* engine,
                                      BOOL uplink,
                                      int uplink_bandwidth,
                                      BOOL downlink,
                                      int downlink_bandwidth);
// The folder and file type of `config`; the engine's answer, or 0 without
// an engine.
template <typename Engine>
int FacadeStartFileRecording(Engine* engine,
                             NSInteger stream_index,
                             VexoRTCRecordingConfig* config,
                             NSInteger type);
// Points `asr_handler` (the facade's bridge) at `handler` and starts the
// recognition with `config`; authorization types other than 0 pass as 1.
template <typename Engine>
void FacadeStartASR(Engine* engine,
                    VexoRtcASREventHandler* asr_handler,
                    VexoRTCASRConfig* config,
                    id handler);
// The key text of `key` (nil: none, length 0) for encryption `type`.
template <typename Engine>
void FacadeSetEncryptType(Engine* engine, NSUInteger type, NSString* key);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_SERVICES_H_
