#include "rtc/util/logsdk/wlan_monitor.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace wlan_monitor {

constexpr char kWirelessTable[] = "/proc/net/wireless";
constexpr int kWeakestDbm = -100;
constexpr int kStrongestDbm = -30;

std::mutex& SlotMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// A number field such as "-56." or "200"; false when it is none.
bool ParseLevelField(const std::string& field, int* value) {
  if (field.empty())
    return false;
  char* end = nullptr;
  const long parsed = std::strtol(field.c_str(), &end, 10);
  if (end == field.c_str() || (*end != '\0' && *end != '.'))
    return false;
  if (parsed < -256 || parsed > 255)
    return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace wlan_monitor

int WlanMonitor::GetChannelBand() {
  return 0;
}

int WlanMonitor::GetSignalQuality() {
  int dbm = 0;
  if (!ParseWirelessSignal(ReadWirelessTable(), &dbm))
    return 0;
  return dbm >= wlan_monitor::kWeakestDbm && dbm <= wlan_monitor::kStrongestDbm
             ? dbm
             : 0;
}

bool WlanMonitor::ParseWirelessSignal(const std::string& text, int* dbm) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Interface lines are "name: status link level noise ..."; the two
    // header lines have their colon-free "|" columns.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find('|') != std::string::npos)
      continue;
    std::istringstream fields(line.substr(colon + 1));
    std::string status, link, level;
    if (!(fields >> status >> link >> level))
      continue;
    int value = 0;
    if (!wlan_monitor::ParseLevelField(level, &value))
      continue;
    *dbm = value > 0 ? value - 256 : value;
    return true;
  }
  return false;
}

std::string WlanMonitor::ReadWirelessTable() {
  std::ifstream file(wlan_monitor::kWirelessTable);
  if (!file)
    return std::string();
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

WlanMonitor* GetWlanMonitor(int64_t engine_id) {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id);
  if (!context)
    return nullptr;
  std::lock_guard<std::mutex> lock(wlan_monitor::SlotMutex());
  std::shared_ptr<WlanMonitor> monitor =
      context->GetComponentAs<WlanMonitor>(kSlotWifiMonitor);
  if (!monitor) {
    monitor = std::make_shared<WlanMonitor>();
    context->SetComponent(kSlotWifiMonitor, monitor);
  }
  return monitor.get();
}

}  // namespace vexo
