#include "base/engine/engine_utils.h"

#include <json/json.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <exception>
#include <random>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/rtc/helpers.h"

namespace vexo {
namespace {

struct BitrateEntry {
  int fps;
  int kbps;
};
struct BitrateRow {
  int pixels;
  std::vector<BitrateEntry> entries;
};

const std::vector<BitrateRow>& BitrateTable() {
  // Built once, on first use (thread-safe static initialisation).
  static const std::vector<BitrateRow>* table = new std::vector<BitrateRow>{
      {14400, {{15, 50}}},
      {19200, {{15, 65}}},
      {32400, {{15, 100}}},
      {43200, {{15, 120}}},
      {57600, {{15, 140}}},
      {76800, {{15, 200}}},
      {101760, {{15, 220}}},
      {129600, {{15, 260}, {30, 400}}},
      {172800, {{15, 320}, {30, 490}}},
      {230400, {{15, 400}, {30, 600}}},
      {307200, {{10, 400}, {15, 500}, {30, 750}}},
      {407040, {{15, 610}, {30, 930}}},
      {691200, {{15, 910}, {30, 1380}}},
      {921600, {{15, 1130}, {30, 1710}}},
      {2073600, {{15, 2080}, {30, 3150}, {60, 4780}}},
      {3686400, {{30, 4850}, {60, 6500}}},
      {8294400, {{30, 6500}, {60, 6500}}},
  };
  return *table;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string CreateRandomHexString32() {
  static const char kTable[] = "0123456789abcdef";
  std::string text;
  if (rtc::CreateRandomString(32, kTable, &text) && text.size() == 32)
    return text;
  // Fallback: minimal-standard generator seeded from the steady clock.
  uint32_t seed = static_cast<uint32_t>(SteadyNowUs()) % 2147483647u;
  if (seed == 0)
    seed = 1;
  std::minstd_rand generator(seed);
  std::uniform_int_distribution<int> index(0, 15);
  text.resize(32);
  for (char& c : text)
    c = kTable[index(generator)];
  return text;
}

std::string JsonToText(const Json::Value& value) {
  // The fast writer's text already ends with one newline.
  try {
    Json::FastWriter writer;
    return writer.write(value);
  } catch (const std::exception&) {
    return "\n";
  }
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool IsValidHostName(const std::string& text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' ||
      text.back() == '.')
    return false;
  size_t label_length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (label_length == 0)
        return false;
      label_length = 0;
      continue;
    }
    if (label_length >= 63)
      return false;
    if (c == '-') {
      const bool first = label_length == 0;
      const bool last = i + 1 == text.size();
      const bool before_dot = !last && text[i + 1] == '.';
      if (first || last || before_dot)
        return false;
    } else if (!IsAsciiAlnum(c)) {
      return false;
    }
    ++label_length;
  }
  return true;
}

std::string JoinWithUnderscore(const std::string& a, const std::string& b) {
  if (b.empty())
    return a;
  return a + "_" + b;
}

std::string CompactLocalTimestamp() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%d%02d%02d%02d%02d%02d%03d",
           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
           local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return buffer;
}

int32_t DefaultBitrateKbps(int32_t pixels, int32_t fps) {
  const std::vector<BitrateRow>& table = BitrateTable();
  const BitrateRow* row = &table.back();
  for (const BitrateRow& candidate : table) {
    if (candidate.pixels >= pixels) {
      row = &candidate;
      break;
    }
  }
  if (row->entries.empty())
    return 800;
  if (row->entries.back().fps < fps)
    return row->entries.back().kbps;
  for (const BitrateEntry& entry : row->entries) {
    if (entry.fps >= fps)
      return entry.kbps;
  }
  return row->entries.back().kbps;
}

int DefaultVideoBitrateKbps(int pixels, int fps) {
  return DefaultBitrateKbps(pixels, fps);
}

bool IsAudioMediaDeviceType(int type) {
  return type == -1 || type == 0 || type == 1 || type == 5;
}

int ToAudioDeviceType(int type) {
  switch (type) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 5:
      return 2;
    default:
      return -1;
  }
}

bool IsVideoMediaDeviceType(int type) {
  return type == 2 || type == 3 || type == 4;
}

int ToVideoDeviceType(int type) {
  return IsVideoMediaDeviceType(type) ? type - 2 : -1;
}

int ToAudioRoute(int route) {
  return route >= 1 && route <= 5 ? route : -1;
}

std::string AudioRouteName(int route) {
  switch (route) {
    case 1:
      return "AUDIO_ROUTE_HEADSET";
    case 2:
      return "AUDIO_ROUTE_EARPIECE";
    case 3:
      return "AUDIO_ROUTE_SPEAKER_PHONE";
    case 4:
      return "AUDIO_ROUTE_HEADSET_BLUETOOTH";
    case 5:
      return "AUDIO_ROUTE_HEADSET_USB";
    default:
      return "AUDIO_ROUTE_UNKNOWN";
  }
}

void TraceStringStub(const std::string&) {}

void TraceEventStub(const char*, ...) {}

void IgnoreBoostError(const std::exception&) {}

}  // namespace vexo
