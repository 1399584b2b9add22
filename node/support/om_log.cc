#include "node/support/om_log.h"

#include <stdarg.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex& OMLogFileLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

const char* const kOMLogTags[] = {"[E] ", "[W] ", "[I] ", "[D] ", "[V] "};

uint32_t OMLogThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

std::string OMLogFormatNow(const char* format, bool with_ms) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char text[64];
  size_t length = strftime(text, sizeof(text), format, &local);
  if (with_ms) {
    snprintf(text + length, sizeof(text) - length, ":%03d",
             static_cast<int>(now.tv_usec / 1000));
  }
  return text;
}

}  // namespace

std::atomic<int> OMLog::_Level{kOMLogVerbose};
FILE* OMLog::_File = nullptr;
std::atomic<bool> OMLog::_Open{false};
char OMLog::_Filter[64] = {0};

void OMLog::SetLogLevel(int level) {
  _Level = level;
}

bool OMLog::IsOpen() {
  std::lock_guard<std::mutex> hold(OMLogFileLock());
  return _File != nullptr;
}

void OMLog::CreateDstFile(const char* path) {
  {
    std::lock_guard<std::mutex> hold(OMLogFileLock());
    if (path != nullptr && _File == nullptr) {
      _File = fopen(path, "w+");
      if (_File == nullptr)
        return;
      _Open = true;
    } else {
      path = nullptr;
    }
  }
  if (path == nullptr) {
    Printf(kOMLogInfo, "[%s] internal, open file failed", "CreateDstFile");
    return;
  }
  Printf(kOMLogInfo, "[%s] internal, opened file: %s", "CreateDstFile", path);
}

void OMLog::CloseDstFile() {
  Printf(kOMLogInfo, "+%s", "CloseDstFile");
  {
    std::lock_guard<std::mutex> hold(OMLogFileLock());
    if (_File != nullptr) {
      fflush(_File);
      fclose(_File);
      _File = nullptr;
      _Open = false;
    }
  }
  Printf(kOMLogInfo, "-%s", "CloseDstFile");
}

void OMLog::WriteLine(const char* text, size_t length) {
  std::lock_guard<std::mutex> hold(OMLogFileLock());
  if (_File == nullptr)
    return;
  fwrite(text, 1, length, _File);
  fflush(_File);
}

int OMLog::FormatFilter(int level, char* line, char* tag) {
  if (level >= 0 && level <= kOMLogVerbose)
    strcpy(tag, kOMLogTags[level]);
  int written = snprintf(line, _FORMAT_TEXT_LEN + 1, "%s %s[tid: %u] ",
                         GetLocalTimeWithMs().c_str(), tag, OMLogThreadId());
  return written < 0 ? 0 : written;
}

int OMLog::FormatFilter(const char* tag) {
  if (tag == nullptr || tag[0] == '\0')
    return 0;
  memset(_Filter, 0, sizeof(_Filter));
  int written = snprintf(_Filter, sizeof(_Filter), "[%s] ", tag);
  if (written < 0)
    return 0;
  return written < static_cast<int>(sizeof(_Filter))
             ? written
             : static_cast<int>(sizeof(_Filter)) - 1;
}

void OMLog::Printf(int level, const char* format, ...) {
  int max_level = _Level;
  if (max_level == -1 || level > max_level || !_Open)
    return;
  // 10240 octets of line, line feed included, and the terminating zero.
  char line[_FORMAT_TEXT_LEN + 1] = {0};
  char tag[8] = {0};
  int prefix = FormatFilter(level, line, tag);
  // The message gets the room after the prefix, less one octet kept for
  // the line feed, so the whole line stays within 10240 octets.
  int room = _FORMAT_TEXT_LEN - prefix - 1;
  int kept = 0;
  if (room > 0) {
    va_list args;
    va_start(args, format);
    int wanted = vsnprintf(line + prefix, room + 1, format, args);
    va_end(args);
    if (wanted > 0)
      kept = wanted < room ? wanted : room;
  }
  int end = prefix + kept;
  line[end] = '\n';
  line[end + 1] = '\0';
  WriteLine(line, end + 1);
}

void OMLog::Printf(const char* tag, const char* format, ...) {
  char line[_FORMAT_TEXT_LEN + 1] = {0};
  int prefix = 0;
  {
    std::lock_guard<std::mutex> hold(OMLogFileLock());
    prefix = FormatFilter(tag);
    memcpy(line, _Filter, prefix);
  }
  va_list args;
  va_start(args, format);
  int room = _FORMAT_TEXT_LEN - prefix;
  int length = vsnprintf(line + prefix, room, format, args);
  va_end(args);
  if (length <= 0) {
    printf("Zod: vsnprintf() failed in ZodPrintf().\n");
    return;
  }
  if (prefix + length + 1 >= _FORMAT_TEXT_LEN) {
    printf("Zod: msg's length is over MAX_LOG_MSG_LEN in ZodPrintf().\n");
    return;
  }
  int end = prefix + length;
  line[end] = '\n';
  WriteLine(line, end + 1);
}

void OMLog::PrintHex(const uint8_t* data, int32_t length) {
  if (data == nullptr && length > 0)
    length = 0;
  int rows = length >= 144 ? 8 : (length > 0 ? length / 16 : 0);
  int rest = length > 0 ? length % 16 : 0;
  std::string text;
  text.reserve(rows * 49 + rest * 3);
  char octet[4];
  int index = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 16; ++column, ++index) {
      snprintf(octet, sizeof(octet), "%02X ", data[index]);
      text += octet;
    }
    text += '\n';
  }
  for (int column = 0; column < rest; ++column, ++index) {
    snprintf(octet, sizeof(octet), "%02X ", data[index]);
    text += octet;
  }
  Printf(kOMLogDebug, "len: %d\r\n%s", length, text.c_str());
}

std::string GetLocalTimeWithMs() {
  return OMLogFormatNow("%Y-%m-%d %H:%M:%S", true);
}

std::string getCurrentTime() {
  return OMLogFormatNow("%Y-%m-%d-%H-%M-%S", false);
}

int GetProcessId() {
  return static_cast<int>(getpid());
}
