#include "rtc/util/logsdk/wlan_monitor.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace wlan_monitor {

constexpr char kComponent[] = "WlanMonitor";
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

bool MacWlanMonitor::HasWirelessInterface(const Paths& paths) {
  DIR* dir = opendir(paths.sys_class_net.c_str());
  if (!dir)
    return false;
  bool found = false;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    const std::string base = paths.sys_class_net + "/" + entry->d_name;
    struct stat info;
    if (stat((base + "/wireless").c_str(), &info) == 0 ||
        stat((base + "/phy80211").c_str(), &info) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string MacWlanMonitor::ReadWirelessTable(const Paths& paths) {
  std::ifstream file(paths.proc_net_wireless);
  if (!file)
    return std::string();
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool MacWlanMonitor::getChannelBandTo(long* band) {
  return getChannelBandTo(band, Paths());
}

bool MacWlanMonitor::getChannelBandTo(long* band, const Paths& paths) {
  *band = 0;
  if (!HasWirelessInterface(paths))
    return NotAvailable<bool>(wlan_monitor::kComponent, "Wi-Fi interface");
  return NotAvailable<bool>(wlan_monitor::kComponent, "channel band");
}

bool MacWlanMonitor::GetSignalQualityTo(int* dbm) {
  return GetSignalQualityTo(dbm, Paths());
}

bool MacWlanMonitor::GetSignalQualityTo(int* dbm, const Paths& paths) {
  *dbm = 0;
  if (!HasWirelessInterface(paths))
    return NotAvailable<bool>(wlan_monitor::kComponent, "Wi-Fi interface");
  int level = 0;
  if (!WlanMonitor::ParseWirelessSignal(ReadWirelessTable(paths), &level))
    return false;
  *dbm = level;
  return true;
}

WlanMonitor::WlanMonitor() = default;

WlanMonitor::WlanMonitor(MacWlanMonitor::Paths paths)
    : paths_(std::move(paths)) {}

int WlanMonitor::GetChannelBand() {
  long band = 0;
  return MacWlanMonitor::getChannelBandTo(&band, paths_)
             ? static_cast<int>(band)
             : 0;
}

int WlanMonitor::GetSignalQuality() {
  int dbm = 0;
  if (!MacWlanMonitor::GetSignalQualityTo(&dbm, paths_))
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
