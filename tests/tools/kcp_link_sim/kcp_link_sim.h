// A simulated datagram link between two endpoints on a virtual clock, for the
// KCP tests and benchmark: seeded loss, delay, jitter (which reorders),
// duplication. Header-only; single-threaded.
#ifndef TESTS_TOOLS_KCP_LINK_SIM_KCP_LINK_SIM_H_
#define TESTS_TOOLS_KCP_LINK_SIM_KCP_LINK_SIM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace vexo_test {

struct KcpLinkSimConfig {
  double loss = 0.0;       // Probability that a datagram is dropped.
  double duplicate = 0.0;  // Probability that it is delivered twice.
  uint32_t delay_ms = 20;  // One-way delay.
  uint32_t jitter_ms = 0;  // Extra uniform delay 0..jitter (reorders).
  uint32_t seed = 1;
};

class KcpLinkSim {
 public:
  explicit KcpLinkSim(const KcpLinkSimConfig& config)
      : config_(config), rng_(config.seed) {}

  // Queues a datagram from endpoint `from` (0 or 1) at virtual time `now`.
  void Send(int from, uint64_t now, const char* data, size_t len) {
    ++sent_;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (unit(rng_) < config_.loss) {
      ++lost_;
      return;
    }
    int copies = unit(rng_) < config_.duplicate ? 2 : 1;
    duplicated_ += copies - 1;
    for (int i = 0; i < copies; ++i) {
      uint64_t due = now + config_.delay_ms;
      if (config_.jitter_ms > 0) {
        std::uniform_int_distribution<uint32_t> extra(0, config_.jitter_ms);
        due += extra(rng_);
      }
      queue_.emplace(std::make_pair(due, order_++),
                     std::make_pair(1 - from, std::string(data, len)));
    }
  }

  // Hands every datagram due at `now` to `deliver(to, data)`, oldest first.
  void Deliver(uint64_t now,
               const std::function<void(int, const std::string&)>& deliver) {
    while (!queue_.empty() && queue_.begin()->first.first <= now) {
      auto node = queue_.extract(queue_.begin());
      deliver(node.mapped().first, node.mapped().second);
    }
  }

  bool empty() const { return queue_.empty(); }
  uint64_t sent() const { return sent_; }
  uint64_t lost() const { return lost_; }
  uint64_t duplicated() const { return duplicated_; }

 private:
  KcpLinkSimConfig config_;
  std::mt19937 rng_;
  std::multimap<std::pair<uint64_t, uint64_t>, std::pair<int, std::string>>
      queue_;
  uint64_t order_ = 0;
  uint64_t sent_ = 0;
  uint64_t lost_ = 0;
  uint64_t duplicated_ = 0;
};

}  // namespace vexo_test

#endif  // TESTS_TOOLS_KCP_LINK_SIM_KCP_LINK_SIM_H_
