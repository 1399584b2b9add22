// The P2P candidate text of the peer: no input crashes the parser or makes
// it read past the given octets; what it reads, the writer writes back to a
// text that reads the same, and the log form of it carries no credentials.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "room/p2p/p2p_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` octets, so reading past it is caught.
  std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
  if (size != 0)
    std::memcpy(copy.get(), data, size);
  vexo::Candidate c = vexo::ParseP2PCandidateText(copy.get(), size);
  if (c.protocol().empty())
    return 0;
  const std::string text = vexo::WriteP2PCandidateText(c);
  vexo::Candidate again = vexo::ParseP2PCandidateText(text.data(), text.size());
  if (again.protocol() != c.protocol() || !(again.address() == c.address()) ||
      again.username() != c.username() || again.password() != c.password() ||
      again.priority() != c.priority() ||
      again.generation() != c.generation() || again.type() != c.type() ||
      again.foundation() != c.foundation())
    __builtin_trap();
  const std::string log = vexo::WriteP2PCandidateLogText(c);
  vexo::Candidate logged = vexo::ParseP2PCandidateText(log.data(), log.size());
  if (!logged.username().empty() || !logged.password().empty())
    __builtin_trap();
  return 0;
}
