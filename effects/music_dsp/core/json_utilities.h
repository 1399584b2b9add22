// JSON helpers shared by every reader and writer of the music DSP library's
// state documents (node, processor, bus and graph states).
//
// State documents travel as octet vectors of compact UTF-8 JSON text whose
// object members are in ascending key order (nlohmann::json keeps its object
// members sorted). Documents written by older library versions stored numbers
// and switches as JSON strings; `convertStringsToTypedValues` turns them into
// typed values for the state upgrade.
//
// Every reader parses outside input with `parseJsonStrict`: exactly one JSON
// document, no comments, and at most `kMaxJsonNestingDepth` levels of arrays
// and objects (readers, upgrades and writers recurse over documents, so a
// deeper text is refused as malformed before any of them runs).
#ifndef EFFECTS_MUSIC_DSP_CORE_JSON_UTILITIES_H_
#define EFFECTS_MUSIC_DSP_CORE_JSON_UTILITIES_H_

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Melodan::VuzezAVO::Core {

// The octets of a state document: UTF-8 JSON text without a terminating zero.
using StateData = std::vector<uint8_t>;

// Raised by the strict typed reads of number texts.
class JsonParsingException : public std::runtime_error {
 public:
  explicit JsonParsingException(const std::string& message)
      : std::runtime_error(message) {}
};

// Arrays and objects nested deeper than this are refused as malformed.
constexpr int kMaxJsonNestingDepth = 256;

// Parses exactly one JSON document (white space around it allowed, comments
// refused). Raises nlohmann::json::parse_error for malformed text, including
// text nested deeper than kMaxJsonNestingDepth (parse error id 101).
nlohmann::json parseJsonStrict(const uint8_t* data, size_t size);
nlohmann::json parseJsonStrict(const std::string& text);

// The compact text of a value: "{}" for null, otherwise no white space,
// UTF-8 kept, members in key order. Raises the library's type error for a
// string holding invalid UTF-8.
std::string jsonToText(const nlohmann::json& value);

// The text of a value as state octets.
StateData jsonToOctets(const nlohmann::json& value);

// An empty vector gives an empty object; anything else goes through
// parseJsonStrict.
nlohmann::json jsonFromOctets(const StateData& octets);

// True when the text is exactly one JSON number.
bool isNumberText(const std::string& text);

// Strict typed reads of number texts; they raise JsonParsingException with
// "Not a number!", "Int out of range!", "Not an int!" or "Need double
// precision!". A number outside the 32-bit float range is "Not an int!" for
// textToInt and "Need double precision!" for textToFloat, so the conversion
// below goes on to the 64-bit reading; textToDouble refuses a number outside
// the 64-bit range with "Double out of range!".
int32_t textToInt(const std::string& text);
float textToFloat(const std::string& text);
double textToDouble(const std::string& text);

// Every octet through the standard lower-case mapping (A to Z only, in the
// default locale).
std::string toLowerCase(const std::string& text);

// Replaces string values by typed values, at every depth, except inside
// members whose name is in `excludedNames`: a string reads as an integer,
// else a float, else a double, else true or false (any case), else stays.
// Exceptions other than JsonParsingException end the conversion; members
// already converted keep their new values.
void convertStringsToTypedValues(nlohmann::json& value,
                                 const std::vector<std::string>& excludedNames);

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_JSON_UTILITIES_H_
