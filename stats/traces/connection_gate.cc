#include "stats/traces/connection_gate.h"

namespace vexo {

ConnectionGate& ConnectionGate::Instance() {
  // Never destroyed: callers may ask during process exit.
  static ConnectionGate* gate = new ConnectionGate();
  return *gate;
}

bool ConnectionGate::Allow(const std::string& target,
                           std::string* first_output,
                           std::string* second_output) const {
  (void)target;
  (void)first_output;
  (void)second_output;
  return true;
}

}  // namespace vexo
