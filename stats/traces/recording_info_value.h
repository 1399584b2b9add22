// The recording information and progress values of the recording state
// and progress callback records ("RecordingInfoMsgData",
// "RecordingProgress"). Both carry the text "unknow_conversion".
#ifndef STATS_TRACES_RECORDING_INFO_VALUE_H_
#define STATS_TRACES_RECORDING_INFO_VALUE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/bus_param.h"

namespace vexo {

// A RecordingInfoRecord of the file path, the video codec (1 H.264, 2
// H.265), the width and the height.
std::shared_ptr<BusParam> MakeRecordingInfoMessageValue(
    const std::string& file_path,
    int32_t video_codec,
    int32_t width,
    int32_t height);

// A vexortc::RecordingProgress of the elapsed ms and the octets written.
std::shared_ptr<BusParam> MakeRecordingProgressMessageValue(
    uint64_t duration_ms,
    uint64_t file_size);

}  // namespace vexo

#endif  // STATS_TRACES_RECORDING_INFO_VALUE_H_
