#include "effects/music_dsp/core/json_utilities.h"

#include <algorithm>
#include <cctype>

namespace Melodan::VuzezAVO::Core {

namespace {

// Nesting depth of arrays and objects outside strings. Exact for valid JSON;
// on malformed text it can only err towards refusing, which the parser
// would do anyway.
void checkJsonNestingDepth(const uint8_t* data, size_t size) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNestingDepth) {
        throw nlohmann::json::parse_error::create(
            101, i + 1,
            "syntax error: documents nested deeper than 256 levels are refused",
            nullptr);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

nlohmann::json parseJsonStrict(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  if (data == nullptr) {
    data = &kNothing;
    size = 0;
  }
  checkJsonNestingDepth(data, size);
  return nlohmann::json::parse(data, data + size, nullptr,
                               /*allow_exceptions=*/true,
                               /*ignore_comments=*/false);
}

nlohmann::json parseJsonStrict(const std::string& text) {
  return parseJsonStrict(reinterpret_cast<const uint8_t*>(text.data()),
                         text.size());
}

std::string jsonToText(const nlohmann::json& value) {
  if (value.is_null()) {
    return "{}";
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

StateData jsonToOctets(const nlohmann::json& value) {
  const std::string text = jsonToText(value);
  return StateData(text.begin(), text.end());
}

nlohmann::json jsonFromOctets(const StateData& octets) {
  if (octets.empty()) {
    return nlohmann::json::object();
  }
  return parseJsonStrict(octets.data(), octets.size());
}

bool isNumberText(const std::string& text) {
  try {
    return parseJsonStrict(text).is_number();
  } catch (const std::exception&) {
    return false;
  }
}

int32_t textToInt(const std::string& text) {
  if (!isNumberText(text)) {
    throw JsonParsingException("Not a number!");
  }
  int32_t integer = 0;
  try {
    integer = std::stoi(text, nullptr, 10);
  } catch (const std::out_of_range&) {
    throw JsonParsingException("Int out of range!");
  }
  float asFloat = 0.0f;
  try {
    asFloat = std::stof(text);
  } catch (const std::out_of_range&) {
    // Beyond the float range: certainly not a 32-bit integer.
    throw JsonParsingException("Not an int!");
  }
  if (asFloat != static_cast<float>(integer)) {
    throw JsonParsingException("Not an int!");
  }
  return integer;
}

float textToFloat(const std::string& text) {
  if (!isNumberText(text)) {
    throw JsonParsingException("Not a number!");
  }
  float asFloat = 0.0f;
  double asDouble = 0.0;
  try {
    asFloat = std::stof(text);
    asDouble = std::stod(text);
  } catch (const std::out_of_range&) {
    // Outside the float range: the 64-bit reading decides.
    throw JsonParsingException("Need double precision!");
  }
  if (static_cast<double>(asFloat) != asDouble) {
    throw JsonParsingException("Need double precision!");
  }
  return asFloat;
}

double textToDouble(const std::string& text) {
  if (!isNumberText(text)) {
    throw JsonParsingException("Not a number!");
  }
  try {
    return std::stod(text);
  } catch (const std::out_of_range&) {
    throw JsonParsingException("Double out of range!");
  }
}

std::string toLowerCase(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

void convertStringsToTypedValues(
    nlohmann::json& value,
    const std::vector<std::string>& excludedNames) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (std::find(excludedNames.begin(), excludedNames.end(), it.key()) ==
          excludedNames.end()) {
        convertStringsToTypedValues(it.value(), excludedNames);
      }
    }
    return;
  }
  if (value.is_array()) {
    for (auto& element : value) {
      convertStringsToTypedValues(element, excludedNames);
    }
    return;
  }
  if (!value.is_string()) {
    return;
  }
  const std::string text = value.get<std::string>();
  try {
    value = textToInt(text);
    return;
  } catch (const JsonParsingException&) {
  }
  try {
    value = static_cast<double>(textToFloat(text));
    return;
  } catch (const JsonParsingException&) {
  }
  try {
    value = textToDouble(text);
    return;
  } catch (const JsonParsingException&) {
  }
  const std::string lower = toLowerCase(text);
  if (lower == "true") {
    value = true;
  } else if (lower == "false") {
    value = false;
  }
}

}  // namespace Melodan::VuzezAVO::Core
