// Parameter text of API-call telemetry events: "{name: value, name: value}".
// Values are written unquoted and unescaped; a value may itself be the text of
// another list. Ints are decimal, bools "1"/"0"; a null C string counts as "".
#ifndef ENGINE_BUS_VEXO_RTC_API_PARAMS_H_
#define ENGINE_BUS_VEXO_RTC_API_PARAMS_H_

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <ostream>
#include <string>

namespace vexo {

// One value of a parameter pair. Only the kinds the text knows convert in.
class ApiParamValue {
 public:
  ApiParamValue(const char* value) : text_(value ? value : "") {}  // NOLINT
  ApiParamValue(const std::string& value) : text_(value) {}        // NOLINT
  ApiParamValue(int value) : text_(std::to_string(value)) {}       // NOLINT
  ApiParamValue(bool value) : text_(value ? "1" : "0") {}          // NOLINT

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct ApiParam {
  const char* name;
  ApiParamValue value;
};

// Writes the pairs without braces, separated by ", ".
void AppendApiParams(std::ostream& out, std::initializer_list<ApiParam> params);
// The whole text with braces.
std::string FormatApiParams(std::initializer_list<ApiParam> params);

// The named builders of the family; each is FormatApiParams over its kinds.
std::string FormatApiParamString(const char* name, const std::string& value);
std::string FormatApiParamCString(const char* name, const char* value);
std::string FormatApiParamInt(const char* name, int value);
std::string FormatApiParamIntAndString(const char* name1,
                                       int value1,
                                       const char* name2,
                                       const std::string& value2);
// "{n1: v1, n2: v2, n3: v3}" over three texts.
std::string FormatApiParamThreeStrings(const char* name1,
                                       const std::string& value1,
                                       const char* name2,
                                       const std::string& value2,
                                       const char* name3,
                                       const std::string& value3);
// "n1: v1, n2: v2" without the braces, written onto `out`.
void AppendParams_IntStr(std::ostream& out,
                         const char* name1,
                         int value1,
                         const char* name2,
                         const std::string& value2);
void AppendParams_StrStr(std::ostream& out,
                         const char* name1,
                         const std::string& value1,
                         const char* name2,
                         const std::string& value2);
std::string ParamsToString_CstrCstr(const char* n1,
                                    const char* v1,
                                    const char* n2,
                                    const char* v2);
std::string ParamsToString_StrCstr(const char* n1,
                                   const std::string& v1,
                                   const char* n2,
                                   const char* v2);
std::string ParamsToString_StrStr(const char* n1,
                                  const std::string& v1,
                                  const char* n2,
                                  const std::string& v2);
std::string ParamsToString_IntCstr(const char* n1,
                                   int v1,
                                   const char* n2,
                                   const char* v2);
std::string ParamsToString_BoolCstr(const char* n1,
                                    bool v1,
                                    const char* n2,
                                    const char* v2);
std::string ParamsToString_CstrStrCstr(const char* n1,
                                       const char* v1,
                                       const char* n2,
                                       const std::string& v2,
                                       const char* n3,
                                       const char* v3);
std::string ParamsToString_StrIntCstr(const char* n1,
                                      const std::string& v1,
                                      const char* n2,
                                      int v2,
                                      const char* n3,
                                      const char* v3);
std::string ParamsToString_CstrInt(const char* n1,
                                   const char* v1,
                                   const char* n2,
                                   int v2);
std::string ParamsToString_StrCstrBool(const char* n1,
                                       const std::string& v1,
                                       const char* n2,
                                       const char* v2,
                                       const char* n3,
                                       bool v3);
std::string ParamsToString_StrStrBoolCstr(const char* n1,
                                          const std::string& v1,
                                          const char* n2,
                                          const std::string& v2,
                                          const char* n3,
                                          bool v3,
                                          const char* n4,
                                          const char* v4);
std::string ParamsToString_StrStrCstrStr(const char* n1,
                                         const std::string& v1,
                                         const char* n2,
                                         const std::string& v2,
                                         const char* n3,
                                         const char* v3,
                                         const char* n4,
                                         const std::string& v4);
std::string ParamsToString_BoolBoolInt(const char* n1,
                                       bool v1,
                                       const char* n2,
                                       bool v2,
                                       const char* n3,
                                       int v3);
std::string ParamsToString_BoolBoolCstr(const char* n1,
                                        bool v1,
                                        const char* n2,
                                        bool v2,
                                        const char* n3,
                                        const char* v3);

// The node paths of the effect node calls (a C array of `count` items) as the
// engine's list, one entry per item in order; a null item is an empty entry
// and a count <= 0 (or a null array) an empty list.
std::shared_ptr<std::list<std::string>> MakeNodeList(const char* const* items,
                                                     int32_t count);
// The same items as one text, each followed by ";" ("a;b;"); a null item
// adds only its ";". Empty for a count <= 0 or a null array.
std::string JoinNodeList(const char* const* items, int32_t count);

// Value texts shared by the API-call records.
// Role text of (role AND 3): "unknow", "broadcaster", "audience",
// "silentAudience".
const char* RoleText(int role);
// "mute_state_off", "mute_state_on", otherwise "unknonw mute state".
const char* MuteStateText(int state);
// "audio only", "video only", "audio and video", otherwise "unknown media
// type".
const char* MediaTypeText(int type);
// "0x" followed by 16 lower-case hexadecimal digits.
std::string PointerText(const void* pointer);

}  // namespace vexo

#endif  // ENGINE_BUS_VEXO_RTC_API_PARAMS_H_
