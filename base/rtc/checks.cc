#include "base/rtc/checks.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rtc {

namespace {

// Appends printf-style text: measures first, grows by exactly that length.
void AppendCheckFormat(std::string* s, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void AppendCheckFormat(std::string* s, const char* fmt, ...) {
  va_list args;
  va_list copy;
  va_start(args, fmt);
  va_copy(copy, args);
  const int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (len > 0) {
    const size_t old_size = s->size();
    s->resize(old_size + static_cast<size_t>(len) + 1);
    std::vsnprintf(&(*s)[old_size], static_cast<size_t>(len) + 1, fmt, args);
    s->resize(old_size + static_cast<size_t>(len));
  }
  va_end(args);
}

// Appends one value by its code; false for a code outside the table.
bool ParseArg(va_list* args, const CheckArgType** fmt, std::string* s) {
  switch (**fmt) {
    case CheckArgType::kInt:
      AppendCheckFormat(s, "%d", va_arg(*args, int));
      break;
    case CheckArgType::kLong:
      AppendCheckFormat(s, "%ld", va_arg(*args, long));
      break;
    case CheckArgType::kLongLong:
      AppendCheckFormat(s, "%lld", va_arg(*args, long long));
      break;
    case CheckArgType::kUInt:
      AppendCheckFormat(s, "%u", va_arg(*args, unsigned));
      break;
    case CheckArgType::kULong:
      AppendCheckFormat(s, "%lu", va_arg(*args, unsigned long));
      break;
    case CheckArgType::kULongLong:
      AppendCheckFormat(s, "%llu", va_arg(*args, unsigned long long));
      break;
    case CheckArgType::kDouble:
      AppendCheckFormat(s, "%g", va_arg(*args, double));
      break;
    case CheckArgType::kLongDouble:
      AppendCheckFormat(s, "%Lg", va_arg(*args, long double));
      break;
    case CheckArgType::kCharP: {
      const char* text = va_arg(*args, const char*);
      if (text)
        s->append(text);
      break;
    }
    case CheckArgType::kStdString: {
      const std::string* text = va_arg(*args, const std::string*);
      s->append(text->data(), text->size());
      break;
    }
    case CheckArgType::kVoidP:
      AppendCheckFormat(s, "%p", va_arg(*args, const void*));
      break;
    default:
      s->append("[Invalid CheckArgType]");
      return false;
  }
  (*fmt)++;
  return true;
}

std::string FormatReport(const char* file,
                         int line,
                         const char* message,
                         int last_errno,
                         const CheckArgType* fmt,
                         va_list* args) {
  std::string s;
  AppendCheckFormat(&s,
                    "\n\n#\n# Fatal error in: %s, line %d\n"
                    "# last system error: %u\n"
                    "# Check failed: %s",
                    file, line, static_cast<unsigned>(last_errno), message);

  if (*fmt == CheckArgType::kCheckOp) {
    // Both operands, each by its own code; left out when one cannot be read.
    fmt++;
    std::string s1, s2;
    if (ParseArg(args, &fmt, &s1) && ParseArg(args, &fmt, &s2)) {
      AppendCheckFormat(&s, " (%s vs. %s)\n# ", s1.c_str(), s2.c_str());
    } else {
      s.append("[Invalid CheckArgType]");
      return s;
    }
  } else {
    s.append("\n# ");
  }

  while (*fmt != CheckArgType::kEnd) {
    if (!ParseArg(args, &fmt, &s))
      break;
  }
  return s;
}

[[noreturn]] void WriteAndAbort(const std::string& report) {
  fflush(stdout);
  fputs(report.c_str(), stderr);
  fflush(stderr);
  abort();
}

}  // namespace

void FatalCheckLog(const char* file,
                   int line,
                   const char* message,
                   const CheckArgType* fmt,
                   ...) {
  const int last_errno = errno;
  va_list args;
  va_start(args, fmt);
  std::string report =
      FormatReport(file, line, message, last_errno, fmt, &args);
  va_end(args);
  WriteAndAbort(report);
}

void FatalCheckLog(const char* file, int line, const char* message) {
  static constexpr CheckArgType kNoArgs[] = {CheckArgType::kEnd};
  FatalCheckLog(file, line, message, kNoArgs);
}

std::string FormatFatalCheckReport(const char* file,
                                   int line,
                                   const char* message,
                                   int last_errno,
                                   const CheckArgType* fmt,
                                   ...) {
  va_list args;
  va_start(args, fmt);
  std::string report =
      FormatReport(file, line, message, last_errno, fmt, &args);
  va_end(args);
  return report;
}

}  // namespace rtc
