#include "base/engine/not_available.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "base/engine/engine_log.h"

namespace vexo {
namespace {

struct ReportedOperation {
  std::string component;
  std::string operation;
};

struct OperationView {
  std::string_view component;
  std::string_view operation;
};

// Compares stored and looked-up names alike, so that a repeated report (a
// stand-in answering on every audio frame) finds its entry without building
// strings.
struct OperationLess {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    const std::string_view a_component(a.component);
    const std::string_view a_operation(a.operation);
    const std::string_view b_component(b.component);
    const std::string_view b_operation(b.operation);
    return std::tie(a_component, a_operation) <
           std::tie(b_component, b_operation);
  }
};

struct NotAvailableRegistry {
  std::mutex mutex;
  std::set<ReportedOperation, OperationLess> reported;
};

NotAvailableRegistry& NotAvailableReports() {
  // Never destroyed: stand-ins may answer from other static destructors.
  static auto* registry = new NotAvailableRegistry();
  return *registry;
}

}  // namespace

bool ReportNotAvailable(const char* component, const char* operation) {
  const OperationView key{component ? component : "",
                          operation ? operation : ""};
  {
    NotAvailableRegistry& registry = NotAvailableReports();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.reported.find(key) != registry.reported.end())
      return false;
    registry.reported.insert(ReportedOperation{std::string(key.component),
                                               std::string(key.operation)});
  }
  const std::string component_text(key.component);
  VEXO_ENGINE_LOG(kEngineLogWarning, component_text.c_str())
      << component_text << " not available: " << std::string(key.operation);
  return true;
}

void ResetNotAvailableReportsForTesting() {
  NotAvailableRegistry& registry = NotAvailableReports();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.reported.clear();
}

}  // namespace vexo
