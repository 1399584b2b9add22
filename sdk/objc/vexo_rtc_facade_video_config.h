// The capture and encoder configuration forwarders the engine kit and the
// video object share: value objects read into the engine's records on the
// stack (or a vector for the layers, freed after the call) and the same
// engine calls over either engine interface. `Engine` is
// vexortc::IRtcEngine or vexortc::IDAREvuro (the two forms made in the
// source file); a null `engine` makes no call and gives -1. Encoder
// preferences outside 0 to 3 pass as 2. Any thread (the facades call them
// on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_VIDEO_CONFIG_H_
#define SDK_OBJC_VEXO_RTC_FACADE_VIDEO_CONFIG_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <vector>

#include "vexortc/vexo_rtc_media_defines.h"

@class VexoDAREvuroCaptureConfig;
@class VexoDAREvuroEncoderConfig;

namespace vexo {

// The records of the VexoDAREvuroSolution elements of `solutions`, in
// order; false (one log line) for a nil or empty array or an element of
// another class.
bool FacadeSolutionRecords(NSArray* solutions,
                           std::vector<vexortc::VideoEncoderConfig>* records);

// Size, rate and preference (1 and 2 pass, others as 0) of `config`; the
// engine's answer, or -1 without an engine or config.
template <typename Engine>
int FacadeSetVideoCaptureConfig(Engine* engine,
                                VexoDAREvuroCaptureConfig* config);
// The engine's answer for the largest encoder layer; -2 for a nil config.
template <typename Engine>
int FacadeSetMaxVideoEncoderConfig(Engine* engine,
                                   VexoDAREvuroEncoderConfig* config);
// The engine's answer for the screen stream's encoder; -2 for a nil config.
template <typename Engine>
int FacadeSetScreenVideoEncoderConfig(Engine* engine,
                                      VexoDAREvuroEncoderConfig* config);
// The engine's answer for the main stream's layers, one per
// VexoDAREvuroEncoderConfig of `configs`; -2 (one log line) for a nil or
// empty array or an element of another class.
template <typename Engine>
int FacadeSetVideoEncoderConfigs(Engine* engine, NSArray* configs);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_VIDEO_CONFIG_H_
