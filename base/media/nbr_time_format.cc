#include "base/media/nbr_time_format.h"

#include <sys/time.h>
#include <time.h>

#include <cinttypes>
#include <cstdio>

namespace nbr {

std::string FormatLocalDateTime() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  char text[64];
  snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d.%03d",
           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
           local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
  return text;
}

static std::string WithUnit(int64_t value, const char* unit) {
  char text[64];
  snprintf(text, sizeof(text), "%" PRId64 " %s", value, unit);
  return text;
}

std::string FormatBitrate(int64_t bps) {
  if (bps == INT64_MAX || bps == INT64_MIN)
    return "inf bps";
  // Rounded away from zero on both sides (a negative rate keeps its size).
  if (bps != 0 && bps % 1000 == 0)
    return WithUnit(bps > 0 ? (bps + 500) / 1000 : (bps - 500) / 1000, "kbps");
  return WithUnit(bps, "bps");
}

std::string FormatDuration(int64_t us) {
  if (us == INT64_MIN)
    return "-inf ms";
  if (us == INT64_MAX)
    return "+inf ms";
  if (us == 0 || us % 1000 != 0)
    return WithUnit(us, "us");
  int64_t ms = us > 0 ? (us + 500) / 1000 : (us - 500) / 1000;
  if (ms % 1000 != 0)
    return WithUnit(ms, "ms");
  int64_t s = us > 0 ? (us + 500000) / 1000000 : (us - 500000) / 1000000;
  return WithUnit(s, "s");
}

}  // namespace nbr
