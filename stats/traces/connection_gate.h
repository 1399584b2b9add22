// The process-wide connection gate that the KCP access client asks before it
// opens the UDP socket of an access request. It is a hook with a fixed
// answer: every connection is allowed and nothing is supplied. Stateless, so
// any thread may call it.
#ifndef STATS_TRACES_CONNECTION_GATE_H_
#define STATS_TRACES_CONNECTION_GATE_H_

#include <string>

namespace vexo {

class ConnectionGate {
 public:
  static ConnectionGate& Instance();

  // `target` is "kcp://<host>:<port>". Returns true and leaves both outputs
  // unchanged.
  bool Allow(const std::string& target,
             std::string* first_output,
             std::string* second_output) const;

 private:
  ConnectionGate() = default;
};

}  // namespace vexo

#endif  // STATS_TRACES_CONNECTION_GATE_H_
