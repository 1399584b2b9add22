// The parameter-key registry: the 39 keys a parameters JSON object may hold
// and the handler that applies each. A text is applied either to one engine's
// property store (at engine creation) or, without a store, to the
// process-wide defaults (the setParameters export). Known keys with an
// unusable value are skipped silently; unknown keys make the result -1 while
// the known keys of the same text are still applied.
#ifndef ENGINE_FACTORY_ENGINE_PARAMETERS_H_
#define ENGINE_FACTORY_ENGINE_PARAMETERS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vexo {

class EngineProperties;

class EngineParameters {
 public:
  using Store = std::shared_ptr<EngineProperties>;
  // Reads its own key of the root object; an empty store means the
  // process-wide defaults.
  using ParameterHandler =
      std::function<void(const Json::Value& root, const Store& store)>;

  // The process's registry, built on first use and never destroyed. Its key
  // map is complete when this returns and is only read afterwards.
  static EngineParameters& Instance();

  // 0 when `parameters` is a JSON object (comments allowed) whose member
  // names are all known keys; -1 for null, unparsable, non-object texts, for
  // any unknown key and, with nothing applied and one log line, for a text
  // over a bound of BrokenBound. Keys run in ascending key order.
  int32_t SetParameters(const char* parameters, const Store& store);

  // The bounds of an engine parameter text: its length in octets, the
  // entries of a host list ("config_hosts", "access_hosts") and the length
  // of one host.
  static constexpr size_t kMaxParametersLength = 256 * 1024;
  static constexpr size_t kMaxHostsPerList = 64;
  static constexpr size_t kMaxHostLength = 261;  // A name of 255 and ":port".

  // Null when `parameters` (null reads as none) keeps every bound above;
  // otherwise the bound it breaks, for the caller's log line. A text that
  // does not parse breaks none here (SetParameters answers it).
  static const char* BrokenBound(const char* parameters);

  // The accepted keys, in the order their handlers run.
  std::vector<std::string> Keys() const;

  // The text as the log shows it: proxy passwords replaced by "******"; a
  // text that does not parse as a JSON object is shown by its length only.
  static std::string MaskedForLog(const char* parameters);

 private:
  EngineParameters();

  std::map<std::string, ParameterHandler> handlers_;
};

}  // namespace vexo

#endif  // ENGINE_FACTORY_ENGINE_PARAMETERS_H_
