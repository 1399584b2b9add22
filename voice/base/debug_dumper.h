// DebugDumper: the voice modules' debug-dump hook. Owners number their
// instances from a process-wide counter; this build dumps nothing, so the
// object is empty.
#ifndef VOICE_BASE_DEBUG_DUMPER_H_
#define VOICE_BASE_DEBUG_DUMPER_H_

namespace nimbra {

class DebugDumper {
 public:
  explicit DebugDumper(int /*instance*/) {}
  ~DebugDumper() {}
};

}  // namespace nimbra

#endif  // VOICE_BASE_DEBUG_DUMPER_H_
