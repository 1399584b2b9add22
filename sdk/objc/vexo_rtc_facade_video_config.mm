#include "sdk/objc/vexo_rtc_facade_video_config.h"

#include <objc/runtime.h>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace facade_video_config {

const char kLogTag[] = "ObjC";

int EncoderPreferenceOf(NSInteger preference) {
  return (preference >= 0 && preference <= 3) ? static_cast<int>(preference)
                                              : 2;
}

int CapturePreferenceOf(NSInteger preference) {
  return (preference == 1 || preference == 2) ? static_cast<int>(preference)
                                              : 0;
}

vexortc::VideoEncoderConfig EncoderRecordOf(VexoDAREvuroEncoderConfig* c) {
  vexortc::VideoEncoderConfig record;
  record.width = static_cast<int>(c.width);
  record.height = static_cast<int>(c.height);
  record.frame_rate = static_cast<int>(c.frameRate);
  record.max_bitrate = static_cast<int>(c.maxBitrate);
  record.encoder_preference = EncoderPreferenceOf(c.encoderPreference);
  return record;
}

vexortc::VideoEncoderConfig EncoderRecordOf(VexoDAREvuroSolution* s) {
  vexortc::VideoEncoderConfig record;
  record.width = static_cast<int>(s.videoSize.width);
  record.height = static_cast<int>(s.videoSize.height);
  record.frame_rate = static_cast<int>(s.frameRate);
  record.max_bitrate = static_cast<int>(s.maxKbps);
  record.encoder_preference = EncoderPreferenceOf(s.encoderPreference);
  return record;
}

// The records of the array's elements, in order; false (one log line) for
// a nil or empty array or an element that is not a `element_class`.
template <typename Element>
bool EncoderRecordsOf(NSArray* array,
                      Class element_class,
                      std::vector<vexortc::VideoEncoderConfig>* records) {
  if ([array count] == 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "video encoder config: no layers given";
    return false;
  }
  records->reserve([array count]);
  for (id element in array) {
    if (![element isKindOfClass:element_class]) {
      VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
          << "video encoder config: layer " << records->size() << " is not a "
          << class_getName(element_class);
      return false;
    }
    records->push_back(EncoderRecordOf(static_cast<Element*>(element)));
  }
  return true;
}

}  // namespace facade_video_config

bool FacadeSolutionRecords(NSArray* solutions,
                           std::vector<vexortc::VideoEncoderConfig>* records) {
  return facade_video_config::EncoderRecordsOf<VexoDAREvuroSolution>(
      solutions, [VexoDAREvuroSolution class], records);
}

template <typename Engine>
int FacadeSetVideoCaptureConfig(Engine* engine,
                                VexoDAREvuroCaptureConfig* config) {
  if (!engine || !config)
    return -1;
  vexortc::VideoCaptureConfig record;
  record.capture_preference =
      facade_video_config::CapturePreferenceOf(config.preference);
  record.width = static_cast<int>(config.videoSize.width);
  record.height = static_cast<int>(config.videoSize.height);
  record.frame_rate = static_cast<int>(config.frameRate);
  return engine->setVideoCaptureConfig(record);
}

template <typename Engine>
int FacadeSetMaxVideoEncoderConfig(Engine* engine,
                                   VexoDAREvuroEncoderConfig* config) {
  if (!engine)
    return -1;
  if (!config)
    return -2;
  return engine->setMaxVideoEncoderConfig(
      facade_video_config::EncoderRecordOf(config));
}

template <typename Engine>
int FacadeSetScreenVideoEncoderConfig(Engine* engine,
                                      VexoDAREvuroEncoderConfig* config) {
  if (!engine)
    return -1;
  if (!config)
    return -2;
  const vexortc::VideoEncoderConfig layer =
      facade_video_config::EncoderRecordOf(config);
  vexortc::ScreenVideoEncoderConfig record;
  record.width = layer.width;
  record.height = layer.height;
  record.frame_rate = layer.frame_rate;
  record.max_bitrate = layer.max_bitrate;
  record.encoder_preference = layer.encoder_preference;
  return engine->setScreenVideoEncoderConfig(record);
}

template <typename Engine>
int FacadeSetVideoEncoderConfigs(Engine* engine, NSArray* configs) {
  if (!engine)
    return -1;
  std::vector<vexortc::VideoEncoderConfig> records;
  if (!facade_video_config::EncoderRecordsOf<VexoDAREvuroEncoderConfig>(
          configs, [VexoDAREvuroEncoderConfig class], &records))
    return -2;
  return engine->setVideoEncoderConfig(records.data(),
                                       static_cast<int>(records.size()));
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_VIDEO_CONFIG_FOR(Engine)              \
  template int FacadeSetVideoCaptureConfig<Engine>(       \
      Engine*, VexoDAREvuroCaptureConfig*);               \
  template int FacadeSetMaxVideoEncoderConfig<Engine>(    \
      Engine*, VexoDAREvuroEncoderConfig*);               \
  template int FacadeSetScreenVideoEncoderConfig<Engine>( \
      Engine*, VexoDAREvuroEncoderConfig*);               \
  template int FacadeSetVideoEncoderConfigs<Engine>(Engine*, NSArray*);
VEXO_FACADE_VIDEO_CONFIG_FOR(vexortc::IRtcEngine)
VEXO_FACADE_VIDEO_CONFIG_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_VIDEO_CONFIG_FOR

}  // namespace vexo
