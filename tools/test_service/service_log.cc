#include "tools/test_service/service_log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace corvane_test_service {
namespace service_log {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::deque<std::string>& Lines() {
  static std::deque<std::string> lines;
  return lines;
}

std::atomic<bool> g_quiet{false};

}  // namespace service_log

ServiceLog::~ServiceLog() {
  const std::string text = line_.str();
  std::lock_guard<std::mutex> lock(service_log::Mutex());
  if (!service_log::g_quiet.load())
    std::fprintf(stderr, "[test_service] %s\n", text.c_str());
  auto& lines = service_log::Lines();
  lines.push_back(text);
  while (lines.size() > kKeptLines)
    lines.pop_front();
}

std::vector<std::string> ServiceLog::Recent() {
  std::lock_guard<std::mutex> lock(service_log::Mutex());
  const auto& lines = service_log::Lines();
  return std::vector<std::string>(lines.begin(), lines.end());
}

bool ServiceLog::Contains(const std::string& text) {
  std::lock_guard<std::mutex> lock(service_log::Mutex());
  for (const std::string& line : service_log::Lines()) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

void ServiceLog::SetQuiet(bool quiet) {
  service_log::g_quiet = quiet;
}

}  // namespace corvane_test_service
