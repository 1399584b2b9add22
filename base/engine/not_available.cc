#include "base/engine/not_available.h"

#include <mutex>
#include <set>
#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {
namespace {

struct NotAvailableRegistry {
  std::mutex mutex;
  std::set<std::pair<std::string, std::string>> reported;
};

NotAvailableRegistry& NotAvailableReports() {
  // Never destroyed: stand-ins may answer from other static destructors.
  static auto* registry = new NotAvailableRegistry();
  return *registry;
}

}  // namespace

bool ReportNotAvailable(const char* component, const char* operation) {
  std::string component_text = component ? component : "";
  std::string operation_text = operation ? operation : "";
  {
    NotAvailableRegistry& registry = NotAvailableReports();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.reported.emplace(component_text, operation_text).second)
      return false;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, component_text.c_str())
      << component_text << " not available: " << operation_text;
  return true;
}

void ResetNotAvailableReportsForTesting() {
  NotAvailableRegistry& registry = NotAvailableReports();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.reported.clear();
}

}  // namespace vexo
