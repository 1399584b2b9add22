#ifndef BASE_RTC_LOGGING_H_
#define BASE_RTC_LOGGING_H_

// The base layer's log. Call sites stream their pieces:
//
//   RTC_LOG(LS_INFO) << "connected to " << address.ToString() << " after " <<
//   ms; RTC_LOG_M(LM_NETWORK, LS_WARNING) << "...";   // module other than
//   "Base" RTC_LOG_ERRNO(LS_ERROR) << "bind failed";      // adds " : [0x..]
//   strerror" RTC_LOG_ERR_EX(LS_ERROR, err) << "...";        // the same for a
//   given errno value RTC_LOG_F(LS_INFO) << "...";                   //
//   function name first RTC_LOG_V(severity_variable) << "...";         //
//   severity known at run time
//
// Severities and modules are written without the namespace. A call site does
// no formatting: the streamed values and a static list of their type codes go
// to LogVariadic(), which drops the line before any work when its severity is
// below both process-wide minimums (the arguments are not even evaluated when
// the line is dropped at the call site). A line reads
//   [Module][S][sss:mmm][tid](file:line): message[ : [0xERR] text]\n
// where the bracketed time, thread and file parts are optional.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace rtc {

enum LoggingSeverity {
  LS_DEBUG = 0,
  LS_TRACE = 1,
  LS_VERBOSE = LS_TRACE,
  LS_INFO = 2,
  LS_WARNING = 3,
  LS_ERROR = 4,
  // As a threshold: lets nothing pass.
  LS_NONE = 5,
};

// The module printed first in every line.
enum LogModule {
  LM_UNKNOWN = 0,
  LM_BASE = 1,
  LM_VIDEO = 2,
  LM_AUDIO = 3,
  LM_NETWORK = 4,
  LM_ENGINE = 5,
  LM_WEBRTC = 6,
  LM_TEST = 7,
};

// What the error value of a line is.
enum LogErrorContext {
  ERRCTX_NONE = 0,
  // An errno value: the suffix carries strerror() of it.
  ERRCTX_ERRNO = 1,
  // The hexadecimal code only.
  ERRCTX_HEX = 2,
  // A platform status code: the suffix carries OSStatusDescription() of it.
  ERRCTX_OSSTATUS = 3,
};

// The description of a platform status code. This platform has no status
// code registry, so the text is "OSStatus <n>".
std::string OSStatusDescription(int status);

// Receives finished lines (the text includes the trailing newline). Owned by
// whoever registers it; it must be removed before it is destroyed. Sinks run
// under the log lock and may log again on the same thread. A subclass that
// overrides one form should bring the others in with `using
// LogSink::OnLogLine;`.
class LogSink {
 public:
  LogSink() {}
  virtual ~LogSink();
  // Default: the two-argument form with tag + ": " + text.
  virtual void OnLogLine(const std::string& text,
                         LoggingSeverity severity,
                         const char* tag);
  // Default: the one-argument form. This is the form the log calls.
  virtual void OnLogLine(const std::string& text, LoggingSeverity severity);
  virtual void OnLogLine(const std::string& text) = 0;
};

// One octet per argument of LogVariadic(); a static, kEnd-terminated list.
enum class LogArgCode : int8_t {
  kEnd = 0,
  kInt = 1,
  kLong = 2,
  kLongLong = 3,
  kUInt = 4,
  kULong = 5,
  kULongLong = 6,
  kDouble = 7,
  kLongDouble = 8,
  kCharP = 9,            // const char*; null appends nothing
  kStdString = 10,       // const std::string*
  kStringView = 11,      // const std::string_view*
  kVoidP = 12,           // low 32 bits in lower-case hex
  kLogMetadata = 13,     // first code only: a LogMetadata follows
  kLogMetadataErr = 14,  // first code only: a LogMetadataErr follows
};

// Location record of a line: the file pointer and one 64-bit word holding
// line * 8 + severity and the module.
struct LogMetadata {
  LogMetadata() = default;
  constexpr LogMetadata(const char* file,
                        int line,
                        LoggingSeverity severity,
                        int module = LM_BASE)
      : file_(file),
        line_and_sev_(static_cast<uint32_t>(line) << 3 |
                      (static_cast<uint32_t>(severity) & 7u)),
        module_(static_cast<uint32_t>(module)) {}
  const char* File() const { return file_; }
  int Line() const { return static_cast<int>(line_and_sev_ >> 3); }
  LoggingSeverity Severity() const {
    return static_cast<LoggingSeverity>(line_and_sev_ & 7);
  }
  int Module() const { return static_cast<int>(module_); }

  const char* file_;
  uint32_t line_and_sev_;
  uint32_t module_;
};
static_assert(std::is_trivially_copyable<LogMetadata>::value,
              "passed through varargs");

struct LogMetadataErr {
  LogMetadata meta;
  int32_t err_ctx;
  int32_t err;
};
static_assert(std::is_trivially_copyable<LogMetadataErr>::value,
              "passed through varargs");

// The entry of every base-layer line: `codes` names the record kind and then
// each further argument (see LogArgCode). A first code other than
// kLogMetadata or kLogMetadataErr makes the call do nothing.
void LogVariadic(const LogArgCode* codes, ...);

// One line under construction; the destructor delivers it to standard error
// and to the sinks.
class LogMessage {
 public:
  LogMessage(const char* file,
             int line,
             LoggingSeverity severity,
             LogErrorContext err_ctx = ERRCTX_NONE,
             int err = 0,
             int module = LM_BASE);
  // Appends `tag` and ": " after the prefix.
  LogMessage(const char* file,
             int line,
             LoggingSeverity severity,
             const char* tag);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  LogMessage& stream() { return *this; }
  LogMessage& operator<<(const char* text);
  LogMessage& operator<<(const std::string& text);
  LogMessage& operator<<(std::string_view text);
  LogMessage& operator<<(char c);
  LogMessage& operator<<(bool value);
  LogMessage& operator<<(int value);
  LogMessage& operator<<(long value);
  LogMessage& operator<<(long long value);
  LogMessage& operator<<(unsigned int value);
  LogMessage& operator<<(unsigned long value);
  LogMessage& operator<<(unsigned long long value);
  LogMessage& operator<<(double value);
  LogMessage& operator<<(long double value);
  LogMessage& operator<<(const void* pointer);
  void Append(const char* data, size_t size) { text_.append(data, size); }

  // The line so far (prefix and message, without the suffix and newline).
  const std::string& text() const { return text_; }

  // True when a line of this severity would go nowhere.
  static bool IsDropped(LoggingSeverity severity) {
    const int sev = static_cast<int>(severity);
    return sev < g_min_sev_.load(std::memory_order_relaxed) &&
           sev < g_dbg_sev_.load(std::memory_order_relaxed);
  }

  // Registers `sink` at info level (the minimum passed is not kept) and sets
  // the global minimum to info.
  static void AddLogToStream(LogSink* sink, LoggingSeverity min_sev = LS_INFO);
  // Removes the first registration of `sink`; the global minimum stays.
  static void RemoveLogToStream(LogSink* sink);
  // The smallest recorded minimum of the registrations of `sink` (of all when
  // null); LS_NONE when there is none.
  static int GetSinkMinSeverity(LogSink* sink = nullptr);
  // The second registration list; only its earliest entry receives lines.
  static void AddExtraLogSink(LogSink* sink);
  static void RemoveExtraLogSink(LogSink* sink);

  // Lines at or above the global minimum go to the sinks.
  static void SetMinLogSeverity(LoggingSeverity min_sev);
  static LoggingSeverity GetMinLogSeverity();
  // Lines at or above the stderr minimum go to standard error.
  static void SetStderrSeverity(LoggingSeverity min_sev);
  static LoggingSeverity GetStderrSeverity();

  static void SetLogToStderr(bool log_to_stderr);
  static void SetShowFileNames(bool show);
  static bool ShowFileNames();
  static void SetLogThreadIds(bool on);
  static void SetLogElapsedTime(bool on);

  // Words separated by spaces: "tstamp" turns the elapsed time on, "thread"
  // the thread ids; level words are accepted and change nothing.
  static void ConfigureFromText(const std::string& text);

  // Milliseconds since the first line that printed the elapsed time (starts
  // the clock when called first).
  static int64_t ElapsedMillis();

 private:
  void BuildPrefix(const char* file, int line, int module);
  void AppendErrorSuffix(LogErrorContext err_ctx, int err);

  static std::atomic<int> g_min_sev_;
  static std::atomic<int> g_dbg_sev_;

  std::string text_;
  LoggingSeverity severity_;
  std::string extra_;
};

namespace log_impl {

template <LogArgCode N, typename T>
struct Val {
  static constexpr LogArgCode Type() { return N; }
  T GetVal() const { return val; }
  T val;
};

// Values whose address is passed: the value lives in the streamer for the
// whole statement.
struct ToStringVal {
  static constexpr LogArgCode Type() { return LogArgCode::kStdString; }
  const std::string* GetVal() const { return &val; }
  std::string val;
};
struct StringViewVal {
  static constexpr LogArgCode Type() { return LogArgCode::kStringView; }
  const std::string_view* GetVal() const { return &val; }
  std::string_view val;
};

inline Val<LogArgCode::kInt, int> MakeVal(int x) {
  return {x};
}
inline Val<LogArgCode::kLong, long> MakeVal(long x) {
  return {x};
}
inline Val<LogArgCode::kLongLong, long long> MakeVal(long long x) {
  return {x};
}
inline Val<LogArgCode::kUInt, unsigned int> MakeVal(unsigned int x) {
  return {x};
}
inline Val<LogArgCode::kULong, unsigned long> MakeVal(unsigned long x) {
  return {x};
}
inline Val<LogArgCode::kULongLong, unsigned long long> MakeVal(
    unsigned long long x) {
  return {x};
}
inline Val<LogArgCode::kDouble, double> MakeVal(double x) {
  return {x};
}
inline Val<LogArgCode::kDouble, double> MakeVal(float x) {
  return {x};
}
inline Val<LogArgCode::kLongDouble, long double> MakeVal(long double x) {
  return {x};
}
inline Val<LogArgCode::kCharP, const char*> MakeVal(const char* x) {
  return {x};
}
inline Val<LogArgCode::kCharP, const char*> MakeVal(bool x) {
  return {x ? "true" : "false"};
}
inline ToStringVal MakeVal(char x) {
  return {std::string(1, x)};
}
inline Val<LogArgCode::kStdString, const std::string*> MakeVal(
    const std::string& x) {
  return {&x};
}
inline StringViewVal MakeVal(std::string_view x) {
  return {x};
}
inline Val<LogArgCode::kVoidP, const void*> MakeVal(const void* x) {
  return {x};
}
inline Val<LogArgCode::kVoidP, const void*> MakeVal(std::nullptr_t) {
  return {nullptr};
}
inline Val<LogArgCode::kLogMetadata, LogMetadata> MakeVal(
    const LogMetadata& x) {
  return {x};
}
inline Val<LogArgCode::kLogMetadataErr, LogMetadataErr> MakeVal(
    const LogMetadataErr& x) {
  return {x};
}

// Small integers (signed char, short, ...) are printed as numbers.
template <typename T,
          typename std::enable_if<std::is_integral<T>::value &&
                                  !std::is_same<T, bool>::value &&
                                  !std::is_same<T, char>::value &&
                                  (sizeof(T) < sizeof(int))>::type* = nullptr>
inline Val<LogArgCode::kInt, int> MakeVal(T x) {
  return {static_cast<int>(x)};
}

// Enums as their underlying number.
template <typename T,
          typename std::enable_if<std::is_enum<T>::value>::type* = nullptr>
inline auto MakeVal(T x) -> decltype(MakeVal(
    static_cast<typename std::underlying_type<T>::type>(x))) {
  return MakeVal(static_cast<typename std::underlying_type<T>::type>(x));
}

template <typename T, typename = void>
struct HasToString : std::false_type {};
template <typename T>
struct HasToString<T, decltype(void(std::declval<const T&>().ToString()))>
    : std::true_type {};

template <typename T, typename = void>
struct HasOstream : std::false_type {};
template <typename T>
struct HasOstream<T,
                  decltype(void(std::declval<std::ostream&>()
                                << std::declval<const T&>()))>
    : std::true_type {};

template <typename T>
using IsPlainObject = std::integral_constant<
    bool,
    std::is_class<T>::value &&
        !std::is_convertible<T, std::string_view>::value &&
        !std::is_convertible<T, const std::string&>::value>;

// Objects with a ToString() method.
template <typename T,
          typename std::enable_if<IsPlainObject<T>::value &&
                                  HasToString<T>::value>::type* = nullptr>
inline ToStringVal MakeVal(const T& x) {
  return {x.ToString()};
}

// Other objects that can be written to an ostream.
template <
    typename T,
    typename std::enable_if<IsPlainObject<T>::value && !HasToString<T>::value &&
                            HasOstream<T>::value>::type* = nullptr>
inline ToStringVal MakeVal(const T& x) {
  std::ostringstream os;
  os << x;
  return {os.str()};
}

template <typename... Ts>
class LogStreamer;

template <>
class LogStreamer<> final {
 public:
  template <typename U, typename V = decltype(MakeVal(std::declval<U>()))>
  LogStreamer<V> operator<<(const U& arg) const {
    return LogStreamer<V>(MakeVal(arg), this);
  }

  template <typename... Us>
  static void Call(const Us&... args) {
    static constexpr LogArgCode kCodes[] = {Us::Type()..., LogArgCode::kEnd};
    LogVariadic(kCodes, args.GetVal()...);
  }
};

template <typename T, typename... Ts>
class LogStreamer<T, Ts...> final {
 public:
  template <typename U, typename V = decltype(MakeVal(std::declval<U>()))>
  LogStreamer<V, T, Ts...> operator<<(const U& arg) const {
    return LogStreamer<V, T, Ts...>(MakeVal(arg), this);
  }

  LogStreamer(T arg, const LogStreamer<Ts...>* prior)
      : arg_(std::move(arg)), prior_(prior) {}

  template <typename... Us>
  void Call(const Us&... args) const {
    prior_->Call(arg_, args...);
  }

 private:
  T arg_;
  const LogStreamer<Ts...>* prior_;
};

class LogCall final {
 public:
  // Binds looser than << so that the whole line is streamed first.
  template <typename... Ts>
  bool operator&(const LogStreamer<Ts...>& streamer) {
    streamer.Call();
    return true;
  }
};

inline LogMetadataErr MakeErrMetadata(const char* file,
                                      int line,
                                      LoggingSeverity severity,
                                      int module,
                                      LogErrorContext err_ctx,
                                      int err) {
  return {LogMetadata(file, line, severity, module),
          static_cast<int32_t>(err_ctx), static_cast<int32_t>(err)};
}

}  // namespace log_impl
}  // namespace rtc

// A line with an explicit module, severity, file and line (all values).
#define RTC_LOG_FILE_LINE_M(module, sev, file, line) \
  !::rtc::LogMessage::IsDropped(sev) &&              \
      ::rtc::log_impl::LogCall() &                   \
          ::rtc::log_impl::LogStreamer<>()           \
              << ::rtc::LogMetadata(file, line, sev, module)

#define RTC_LOG_FILE_LINE(sev, file, line) \
  RTC_LOG_FILE_LINE_M(::rtc::LM_BASE, sev, file, line)

#define RTC_LOG_M(module, sev) \
  RTC_LOG_FILE_LINE_M(::rtc::module, ::rtc::sev, __FILE__, __LINE__)
#define RTC_LOG(sev) RTC_LOG_M(LM_BASE, sev)
// `sev` is a LoggingSeverity value (for instance a variable).
#define RTC_LOG_V(sev) \
  RTC_LOG_FILE_LINE_M(::rtc::LM_BASE, sev, __FILE__, __LINE__)
#define RTC_LOG_M_V(module, sev) \
  RTC_LOG_FILE_LINE_M(module, sev, __FILE__, __LINE__)

#define RTC_LOG_F(sev) RTC_LOG(sev) << __func__ << ": "

// With the error suffix of an errno value.
#define RTC_LOG_ERR_EX_M(module, sev, err)                                   \
  !::rtc::LogMessage::IsDropped(::rtc::sev) &&                               \
      ::rtc::log_impl::LogCall() &                                           \
          ::rtc::log_impl::LogStreamer<>()                                   \
              << ::rtc::log_impl::MakeErrMetadata(__FILE__, __LINE__,        \
                                                  ::rtc::sev, ::rtc::module, \
                                                  ::rtc::ERRCTX_ERRNO, (err))
#define RTC_LOG_ERR_EX(sev, err) RTC_LOG_ERR_EX_M(LM_BASE, sev, err)
#define RTC_LOG_ERRNO(sev) RTC_LOG_ERR_EX(sev, errno)
#define RTC_LOG_ERRNO_M(module, sev) RTC_LOG_ERR_EX_M(module, sev, errno)
#define RTC_LOG_ERR(sev) RTC_LOG_ERRNO(sev)

#endif  // BASE_RTC_LOGGING_H_
