#include "engine/factory/ffmpeg_log_route.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/engine/engine_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vexo {
namespace ffmpeg_log_route {

// The longest line FFmpeg formats in one piece; longer pieces are cut.
constexpr int kMaxPieceLength = 1024;

// The pending part of a line of this thread, with the level of its first
// piece.
struct PendingLine {
  std::string text;
  int level = AV_LOG_INFO;
  int print_prefix = 1;
};

thread_local PendingLine g_pending;

void Callback(void* avcl, int level, const char* format, va_list args) {
  if (level > av_log_get_level())
    return;
  PendingLine& pending = g_pending;
  char piece[kMaxPieceLength];
  va_list copy;
  va_copy(copy, args);
  // Adds the "[h264 @ 0x...]" context prefix at the start of a line.
  av_log_format_line2(avcl, level, format, copy, piece, sizeof(piece),
                      &pending.print_prefix);
  va_end(copy);
  if (pending.text.empty())
    pending.level = level;
  pending.text += piece;
  size_t end;
  while ((end = pending.text.find('\n')) != std::string::npos) {
    std::string line = pending.text.substr(0, end);
    pending.text.erase(0, end + 1);
    if (!line.empty()) {
      EngineLogMessage(FFmpegLevelToEngineSeverity(pending.level),
                       VEXO_FROM_HERE, "FFmpeg", "FFmpeg")
          << line;
    }
    pending.level = level;
  }
}

}  // namespace ffmpeg_log_route

int32_t FFmpegLevelToEngineSeverity(int level) {
  if (level <= AV_LOG_ERROR)
    return kEngineLogError;
  if (level <= AV_LOG_WARNING)
    return kEngineLogWarning;
  if (level <= AV_LOG_INFO)
    return kEngineLogInfo;
  if (level <= AV_LOG_VERBOSE)
    return kEngineLogDebug;
  return kEngineLogVerbose;
}

void RouteFfmpegLogToEngineLog() {
  static std::once_flag once;
  std::call_once(once,
                 [] { av_log_set_callback(&ffmpeg_log_route::Callback); });
}

}  // namespace vexo
