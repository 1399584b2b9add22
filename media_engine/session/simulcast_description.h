// The values of the SDP "simulcast" (RFC 8853) and "rid" (RFC 8851)
// attributes and their records. Parsers return the record or a
// SYNTAX_ERROR; nothing is logged here.
#ifndef MEDIA_ENGINE_SESSION_SIMULCAST_DESCRIPTION_H_
#define MEDIA_ENGINE_SESSION_SIMULCAST_DESCRIPTION_H_

#include <string>
#include <vector>

#include "media_engine/session/rtc_error.h"
#include "media_engine/session/stream_params.h"

namespace vexo {

struct SimulcastEntry {
  SimulcastEntry() = default;
  SimulcastEntry(const std::string& rid, bool paused)
      : rid(rid), paused(paused) {}
  bool operator==(const SimulcastEntry& o) const {
    return rid == o.rid && paused == o.paused;
  }
  std::string rid;
  bool paused = false;
};

// Ordered groups of alternatives.
class SimulcastEntryList {
 public:
  void AddEntry(const SimulcastEntry& entry) { list_.push_back({entry}); }
  void AddAlternatives(const std::vector<SimulcastEntry>& entries) {
    list_.push_back(entries);
  }
  const std::vector<SimulcastEntry>& At(size_t index) const {
    return list_[index];
  }
  std::vector<SimulcastEntry> AllEntries() const;
  bool IsEmpty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  bool operator==(const SimulcastEntryList& o) const {
    return list_ == o.list_;
  }
  bool operator!=(const SimulcastEntryList& o) const { return !(*this == o); }
  std::vector<std::vector<SimulcastEntry>>::const_iterator begin() const {
    return list_.begin();
  }
  std::vector<std::vector<SimulcastEntry>>::const_iterator end() const {
    return list_.end();
  }

 private:
  std::vector<std::vector<SimulcastEntry>> list_;
};

struct SimulcastSpec {
  bool IsEmpty() const { return send.IsEmpty() && receive.IsEmpty(); }
  bool operator==(const SimulcastSpec& o) const {
    return send == o.send && receive == o.receive;
  }
  bool operator!=(const SimulcastSpec& o) const { return !(*this == o); }
  SimulcastEntryList send;
  SimulcastEntryList receive;
};

std::string SerializeSimulcastSpec(const SimulcastSpec& spec);
std::string SerializeSimulcastEntryList(const SimulcastEntryList& list);
RTCErrorOr<SimulcastSpec> ParseSimulcastSpec(const std::string& text);
RTCErrorOr<SimulcastEntryList> ParseSimulcastEntryList(const std::string& text);
std::string SerializeRidDescription(const RidDescription& rid);
RTCErrorOr<RidDescription> ParseRidDescription(const std::string& text);

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_SIMULCAST_DESCRIPTION_H_
