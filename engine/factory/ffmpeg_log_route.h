// FFmpeg's own messages (encoder summaries such as "Qavg", "frames left in
// the queue", decoder complaints) go to the engine log instead of the
// process's error stream, where an application could not silence them.
#ifndef ENGINE_FACTORY_FFMPEG_LOG_ROUTE_H_
#define ENGINE_FACTORY_FFMPEG_LOG_ROUTE_H_

#include <cstdint>

namespace vexo {

// Installs the FFmpeg log callback once per process (later calls do
// nothing). Each complete line becomes one engine log record with the tag
// "FFmpeg" at the severity FFmpegLevelToEngineSeverity gives; lines above
// FFmpeg's own level (av_log_get_level) are dropped as FFmpeg would. Partial
// lines are joined per thread until their line end. Safe from any thread.
void RouteFfmpegLogToEngineLog();

// The engine log severity of an FFmpeg level (AV_LOG_*): panic, fatal and
// error are errors, warning a warning, info info, verbose debug, and debug
// and trace verbose.
int32_t FFmpegLevelToEngineSeverity(int level);

}  // namespace vexo

#endif  // ENGINE_FACTORY_FFMPEG_LOG_ROUTE_H_
