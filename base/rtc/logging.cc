#include "base/rtc/logging.h"

#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/rtc/critical_section.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/time_utils.h"

namespace rtc {

namespace {

// One letter per severity; severities above 5 print as "U".
constexpr char kSeverityLetters[] = "DTIWEU";

// Module names, each in a fixed slot.
constexpr char kModuleNames[8][8] = {"Unknown", "Base",   "Video",  "Audio",
                                     "Network", "Engine", "Webrtc", "Test"};

// The application preference that decides whether lines reach standard error,
// read from the process environment.
constexpr char kLogToStdErrKey[] = "logToStdErr";

constexpr size_t kMaxErrorSuffix = 1023;

struct SinkEntry {
  LogSink* sink;
  int min_sev;
};

// The log lock: recursive, created on first use and never destroyed so that
// lines logged during static destruction still find it.
CriticalSection& LogLock() {
  static CriticalSection* cs = new CriticalSection();
  return *cs;
}

// Guarded by LogLock().
std::vector<SinkEntry>& Sinks() {
  static std::vector<SinkEntry>* sinks = new std::vector<SinkEntry>();
  return *sinks;
}
std::vector<SinkEntry>& ExtraSinks() {
  static std::vector<SinkEntry>* sinks = new std::vector<SinkEntry>();
  return *sinks;
}

std::atomic<bool> g_log_to_stderr{true};
std::atomic<bool> g_show_file_names{true};
std::atomic<bool> g_thread_ids{false};
std::atomic<bool> g_elapsed_time{false};

struct ElapsedOrigin {
  int64_t start_ms;
  int64_t wall_start_ms;  // Captured once, not printed.
};

const ElapsedOrigin& Origin() {
  static const ElapsedOrigin origin{SystemTimeMillis(), TimeUTCMillis()};
  return origin;
}

// The boolean value of a preference text: "true"/"yes"/"1" and
// "false"/"no"/"0" in any case are valid; anything else is not.
bool ParsePreferenceBool(const char* text, bool* valid) {
  *valid = true;
  if (!strcasecmp(text, "true") || !strcasecmp(text, "yes") ||
      !strcmp(text, "1"))
    return true;
  if (!strcasecmp(text, "false") || !strcasecmp(text, "no") ||
      !strcmp(text, "0"))
    return false;
  *valid = false;
  return false;
}

bool StderrAllowed() {
  bool allowed = g_log_to_stderr.load(std::memory_order_relaxed);
  // When the preference is set it decides: true only for a valid boolean true.
  const char* preference = std::getenv(kLogToStdErrKey);
  if (preference) {
    bool valid = false;
    const bool value = ParsePreferenceBool(preference, &valid);
    allowed = valid && value;
  }
  return allowed;
}

// The file name as printed: after the last separator, without its extension.
std::string_view PrintedFileName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  const char* backslash = std::strrchr(file, '\\');
  const char* last = slash > backslash ? slash : backslash;
  std::string_view name(last ? last + 1 : file);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0)
    name = name.substr(0, dot);
  return name;
}

void AppendFormat(std::string* s, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* s, const char* fmt, ...) {
  char buf[32];
  va_list args;
  va_start(args, fmt);
  const int len = std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  if (len > 0)
    s->append(buf, std::min(static_cast<size_t>(len), sizeof(buf) - 1));
}

}  // namespace

std::atomic<int> LogMessage::g_min_sev_{LS_NONE};
std::atomic<int> LogMessage::g_dbg_sev_{LS_NONE};

std::string OSStatusDescription(int status) {
  return "OSStatus " + std::to_string(status);
}

LogSink::~LogSink() = default;

void LogSink::OnLogLine(const std::string& text,
                        LoggingSeverity severity,
                        const char* tag) {
  OnLogLine(std::string(tag ? tag : "") + ": " + text, severity);
}

void LogSink::OnLogLine(const std::string& text, LoggingSeverity /*severity*/) {
  OnLogLine(text);
}

void LogVariadic(const LogArgCode* codes, ...) {
  va_list args;
  va_start(args, codes);

  LogMetadataErr meta;
  if (*codes == LogArgCode::kLogMetadata) {
    meta.meta = va_arg(args, LogMetadata);
    meta.err_ctx = ERRCTX_NONE;
    meta.err = 0;
  } else if (*codes == LogArgCode::kLogMetadataErr) {
    meta = va_arg(args, LogMetadataErr);
  } else {
    va_end(args);
    return;
  }
  ++codes;

  const LoggingSeverity severity = meta.meta.Severity();
  if (LogMessage::IsDropped(severity)) {
    va_end(args);
    return;
  }

  LogMessage log_message(meta.meta.File(), meta.meta.Line(), severity,
                         static_cast<LogErrorContext>(meta.err_ctx), meta.err,
                         meta.meta.Module());
  for (;; ++codes) {
    switch (*codes) {
      case LogArgCode::kInt:
        log_message << va_arg(args, int);
        continue;
      case LogArgCode::kLong:
        log_message << va_arg(args, long);
        continue;
      case LogArgCode::kLongLong:
        log_message << va_arg(args, long long);
        continue;
      case LogArgCode::kUInt:
        log_message << va_arg(args, unsigned int);
        continue;
      case LogArgCode::kULong:
        log_message << va_arg(args, unsigned long);
        continue;
      case LogArgCode::kULongLong:
        log_message << va_arg(args, unsigned long long);
        continue;
      case LogArgCode::kDouble:
        log_message << va_arg(args, double);
        continue;
      case LogArgCode::kLongDouble:
        log_message << va_arg(args, long double);
        continue;
      case LogArgCode::kCharP:
        log_message << va_arg(args, const char*);
        continue;
      case LogArgCode::kStdString:
        log_message << *va_arg(args, const std::string*);
        continue;
      case LogArgCode::kStringView:
        log_message << *va_arg(args, const std::string_view*);
        continue;
      case LogArgCode::kVoidP:
        log_message << va_arg(args, const void*);
        continue;
      default:
        break;  // kEnd, or a code past the table.
    }
    break;
  }
  va_end(args);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       LoggingSeverity severity,
                       LogErrorContext err_ctx,
                       int err,
                       int module)
    : severity_(severity) {
  BuildPrefix(file, line, module);
  if (err_ctx != ERRCTX_NONE)
    AppendErrorSuffix(err_ctx, err);
}

LogMessage::LogMessage(const char* file,
                       int line,
                       LoggingSeverity severity,
                       const char* tag)
    : LogMessage(file, line, severity) {
  if (tag)
    text_.append(tag);
  text_.append(": ");
}

void LogMessage::BuildPrefix(const char* file, int line, int module) {
  text_.reserve(128);
  text_.push_back('[');
  text_.append(module >= 0 && module < 8 ? kModuleNames[module]
                                         : kModuleNames[LM_UNKNOWN]);
  text_.append("][");
  const int sev = static_cast<int>(severity_);
  text_.push_back(kSeverityLetters[sev >= 0 && sev < 6 ? sev : 5]);
  text_.push_back(']');

  if (g_elapsed_time.load(std::memory_order_relaxed)) {
    const int64_t elapsed = ElapsedMillis();
    AppendFormat(&text_, "[%03lld:%03lld]",
                 static_cast<long long>(elapsed / 1000),
                 static_cast<long long>(elapsed % 1000));
  }
  if (g_thread_ids.load(std::memory_order_relaxed))
    AppendFormat(&text_, "[%d]", GetCurrentThreadNumber());
  if (file && g_show_file_names.load(std::memory_order_relaxed)) {
    text_.push_back('(');
    const std::string_view name = PrintedFileName(file);
    text_.append(name.data(), name.size());
    AppendFormat(&text_, ":%d)", line);
  }
  text_.append(": ");
}

void LogMessage::AppendErrorSuffix(LogErrorContext err_ctx, int err) {
  char code[16];
  std::snprintf(code, sizeof(code), "[0x%08X]", static_cast<unsigned>(err));
  extra_ = code;
  if (err_ctx == ERRCTX_ERRNO) {
    extra_.push_back(' ');
    extra_.append(std::strerror(err));
  } else if (err_ctx == ERRCTX_OSSTATUS) {
    extra_.push_back(' ');
    const std::string description = OSStatusDescription(err);
    extra_.append(description.empty() ? "Unknown error" : description);
  }
  if (extra_.size() > kMaxErrorSuffix)
    extra_.resize(kMaxErrorSuffix);
}

LogMessage::~LogMessage() {
  if (!extra_.empty()) {
    text_.append(" : ");
    text_.append(extra_);
  }
  text_.push_back('\n');

  if (severity_ >= g_dbg_sev_.load(std::memory_order_relaxed) &&
      StderrAllowed()) {
    std::fputs(text_.c_str(), stderr);
    std::fflush(stderr);
  }

  CritScope lock(&LogLock());
  const int min_sev = g_min_sev_.load(std::memory_order_relaxed);
  if (severity_ < min_sev)
    return;
  for (const SinkEntry& entry : Sinks())
    entry.sink->OnLogLine(text_, severity_);
  if (!ExtraSinks().empty())
    ExtraSinks().front().sink->OnLogLine(text_, severity_);
}

LogMessage& LogMessage::operator<<(const char* text) {
  if (text)
    text_.append(text);
  return *this;
}

LogMessage& LogMessage::operator<<(const std::string& text) {
  text_.append(text);
  return *this;
}

LogMessage& LogMessage::operator<<(std::string_view text) {
  text_.append(text.data(), text.size());
  return *this;
}

LogMessage& LogMessage::operator<<(char c) {
  text_.push_back(c);
  return *this;
}

LogMessage& LogMessage::operator<<(bool value) {
  text_.append(value ? "true" : "false");
  return *this;
}

LogMessage& LogMessage::operator<<(int value) {
  AppendFormat(&text_, "%d", value);
  return *this;
}

LogMessage& LogMessage::operator<<(long value) {
  AppendFormat(&text_, "%ld", value);
  return *this;
}

LogMessage& LogMessage::operator<<(long long value) {
  AppendFormat(&text_, "%lld", value);
  return *this;
}

LogMessage& LogMessage::operator<<(unsigned int value) {
  AppendFormat(&text_, "%u", value);
  return *this;
}

LogMessage& LogMessage::operator<<(unsigned long value) {
  AppendFormat(&text_, "%lu", value);
  return *this;
}

LogMessage& LogMessage::operator<<(unsigned long long value) {
  AppendFormat(&text_, "%llu", value);
  return *this;
}

LogMessage& LogMessage::operator<<(double value) {
  AppendFormat(&text_, "%g", value);
  return *this;
}

LogMessage& LogMessage::operator<<(long double value) {
  AppendFormat(&text_, "%Lg", value);
  return *this;
}

LogMessage& LogMessage::operator<<(const void* pointer) {
  // The low 32 bits, as the printf "%x" of an int.
  AppendFormat(&text_, "%x",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer) &
                                     0xffffffffu));
  return *this;
}

void LogMessage::AddLogToStream(LogSink* sink, LoggingSeverity /*min_sev*/) {
  CritScope lock(&LogLock());
  Sinks().push_back({sink, LS_INFO});
  g_min_sev_.store(LS_INFO, std::memory_order_relaxed);
}

void LogMessage::RemoveLogToStream(LogSink* sink) {
  CritScope lock(&LogLock());
  std::vector<SinkEntry>& sinks = Sinks();
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->sink == sink) {
      sinks.erase(it);
      return;
    }
  }
}

int LogMessage::GetSinkMinSeverity(LogSink* sink) {
  CritScope lock(&LogLock());
  int min_sev = LS_NONE;
  for (const SinkEntry& entry : Sinks()) {
    if (!sink || entry.sink == sink)
      min_sev = std::min(min_sev, entry.min_sev);
  }
  return min_sev;
}

void LogMessage::AddExtraLogSink(LogSink* sink) {
  CritScope lock(&LogLock());
  ExtraSinks().push_back({sink, LS_INFO});
  g_min_sev_.store(LS_INFO, std::memory_order_relaxed);
}

void LogMessage::RemoveExtraLogSink(LogSink* sink) {
  CritScope lock(&LogLock());
  std::vector<SinkEntry>& sinks = ExtraSinks();
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->sink == sink) {
      sinks.erase(it);
      return;
    }
  }
}

void LogMessage::SetMinLogSeverity(LoggingSeverity min_sev) {
  CritScope lock(&LogLock());
  g_min_sev_.store(min_sev, std::memory_order_relaxed);
}

LoggingSeverity LogMessage::GetMinLogSeverity() {
  return static_cast<LoggingSeverity>(
      g_min_sev_.load(std::memory_order_relaxed));
}

void LogMessage::SetStderrSeverity(LoggingSeverity min_sev) {
  CritScope lock(&LogLock());
  g_dbg_sev_.store(min_sev, std::memory_order_relaxed);
}

LoggingSeverity LogMessage::GetStderrSeverity() {
  return static_cast<LoggingSeverity>(
      g_dbg_sev_.load(std::memory_order_relaxed));
}

void LogMessage::SetLogToStderr(bool log_to_stderr) {
  g_log_to_stderr.store(log_to_stderr, std::memory_order_relaxed);
}

void LogMessage::SetShowFileNames(bool show) {
  CritScope lock(&LogLock());
  g_show_file_names.store(show, std::memory_order_relaxed);
}

bool LogMessage::ShowFileNames() {
  return g_show_file_names.load(std::memory_order_relaxed);
}

void LogMessage::SetLogThreadIds(bool on) {
  g_thread_ids.store(on, std::memory_order_relaxed);
}

void LogMessage::SetLogElapsedTime(bool on) {
  g_elapsed_time.store(on, std::memory_order_relaxed);
}

void LogMessage::ConfigureFromText(const std::string& text) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos)
      end = text.size();
    const std::string word = text.substr(pos, end - pos);
    if (word == "tstamp") {
      SetLogElapsedTime(true);
    } else if (word == "thread") {
      SetLogThreadIds(true);
    }
    // The level words "debug", "TRACE", "info", "warning", "error" and "none"
    // are accepted and change nothing.
    pos = end + 1;
  }
  CritScope lock(&LogLock());
  g_dbg_sev_.store(g_dbg_sev_.load(std::memory_order_relaxed),
                   std::memory_order_relaxed);
}

int64_t LogMessage::ElapsedMillis() {
  return TimeDiff(SystemTimeMillis(), Origin().start_ms);
}

}  // namespace rtc
