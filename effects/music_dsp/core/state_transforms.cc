#include "effects/music_dsp/core/state_transforms.h"

#include <utility>
#include <vector>

namespace Melodan::VuzezAVO::Core {

StateTransformList& addStateTransform(StateTransformList& list,
                                      const std::string& version,
                                      StateTransform transform) {
  const Version parsed = Version::parse(version);
  // multimap::insert places the entry after those with an equal key.
  list.insert(std::make_pair(parsed, std::move(transform)));
  return list;
}

nlohmann::json applyStateTransforms(const StateTransformList& list,
                                    nlohmann::json document) {
  Version documentVersion = Version::parse("0.0.0");
  if (document.is_object() && document.contains("version")) {
    documentVersion = Version::parse(document.at("version").get<std::string>());
  }
  for (auto it = list.upper_bound(documentVersion); it != list.end(); ++it) {
    it->second(document);
  }
  document["version"] = Version::toString(currentStateVersion());
  return document;
}

StateData applyStateTransformsToOctets(const StateTransformList& list,
                                       const StateData& octets) {
  nlohmann::json document = parseJsonStrict(octets.data(), octets.size());
  return jsonToOctets(applyStateTransforms(list, std::move(document)));
}

namespace StateTransforms {

StateTransform updateNonParametersFormatToV13() {
  return [](nlohmann::json& document) {
    static const std::vector<std::string> kExcluded = {"parameters", "version"};
    // key() raises the library's invalid-iterator error on anything but an
    // object with members.
    for (auto it = document.begin(); it != document.end(); ++it) {
      const std::string& name = it.key();
      if (name == "parameters" || name == "version") {
        continue;
      }
      convertStringsToTypedValues(it.value(), kExcluded);
    }
  };
}

}  // namespace StateTransforms

}  // namespace Melodan::VuzezAVO::Core
