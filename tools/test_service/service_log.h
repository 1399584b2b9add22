// Log lines of the test service: one line per ServiceLog object, written to
// stderr when it goes out of scope and kept in a bounded in-memory list that
// tests read. Safe from any thread.
#ifndef TOOLS_TEST_SERVICE_SERVICE_LOG_H_
#define TOOLS_TEST_SERVICE_SERVICE_LOG_H_

#include <sstream>
#include <string>
#include <vector>

namespace corvane_test_service {

class ServiceLog {
 public:
  ServiceLog() = default;
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;
  template <typename T>
  ServiceLog& operator<<(const T& value) {
    line_ << value;
    return *this;
  }

  // The most recent lines (at most kKeptLines), oldest first.
  static std::vector<std::string> Recent();
  // True when a kept line contains `text`.
  static bool Contains(const std::string& text);
  // Stops (or restarts) the copy to stderr; the lines are kept either way.
  static void SetQuiet(bool quiet);

  static constexpr size_t kKeptLines = 2000;

 private:
  std::ostringstream line_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_SERVICE_LOG_H_
