#include "engine/bus/vexo_rtc_api_params.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace vexo {

void AppendApiParams(std::ostream& out,
                     std::initializer_list<ApiParam> params) {
  bool first = true;
  for (const ApiParam& param : params) {
    if (!first)
      out << ", ";
    first = false;
    out << (param.name ? param.name : "") << ": " << param.value.text();
  }
}

std::string FormatApiParams(std::initializer_list<ApiParam> params) {
  std::ostringstream out;
  out << "{";
  AppendApiParams(out, params);
  out << "}";
  return out.str();
}

std::string FormatApiParamString(const char* name, const std::string& value) {
  return FormatApiParams({{name, value}});
}

std::string FormatApiParamCString(const char* name, const char* value) {
  return FormatApiParams({{name, value}});
}

std::string FormatApiParamInt(const char* name, int value) {
  return FormatApiParams({{name, value}});
}

std::string FormatApiParamIntAndString(const char* name1,
                                       int value1,
                                       const char* name2,
                                       const std::string& value2) {
  return FormatApiParams({{name1, value1}, {name2, value2}});
}

std::string FormatApiParamThreeStrings(const char* name1,
                                       const std::string& value1,
                                       const char* name2,
                                       const std::string& value2,
                                       const char* name3,
                                       const std::string& value3) {
  std::ostringstream out;
  out << "{";
  AppendApiParams(out, {{name1, value1}});
  out << ", ";
  AppendParams_StrStr(out, name2, value2, name3, value3);
  out << "}";
  return out.str();
}

void AppendParams_IntStr(std::ostream& out,
                         const char* name1,
                         int value1,
                         const char* name2,
                         const std::string& value2) {
  AppendApiParams(out, {{name1, value1}, {name2, value2}});
}

void AppendParams_StrStr(std::ostream& out,
                         const char* name1,
                         const std::string& value1,
                         const char* name2,
                         const std::string& value2) {
  AppendApiParams(out, {{name1, value1}, {name2, value2}});
}

std::string ParamsToString_CstrCstr(const char* n1,
                                    const char* v1,
                                    const char* n2,
                                    const char* v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_StrCstr(const char* n1,
                                   const std::string& v1,
                                   const char* n2,
                                   const char* v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_StrStr(const char* n1,
                                  const std::string& v1,
                                  const char* n2,
                                  const std::string& v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_IntCstr(const char* n1,
                                   int v1,
                                   const char* n2,
                                   const char* v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_BoolCstr(const char* n1,
                                    bool v1,
                                    const char* n2,
                                    const char* v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_CstrStrCstr(const char* n1,
                                       const char* v1,
                                       const char* n2,
                                       const std::string& v2,
                                       const char* n3,
                                       const char* v3) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}});
}

std::string ParamsToString_StrIntCstr(const char* n1,
                                      const std::string& v1,
                                      const char* n2,
                                      int v2,
                                      const char* n3,
                                      const char* v3) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}});
}

std::string ParamsToString_CstrInt(const char* n1,
                                   const char* v1,
                                   const char* n2,
                                   int v2) {
  return FormatApiParams({{n1, v1}, {n2, v2}});
}

std::string ParamsToString_StrCstrBool(const char* n1,
                                       const std::string& v1,
                                       const char* n2,
                                       const char* v2,
                                       const char* n3,
                                       bool v3) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}});
}

std::string ParamsToString_StrStrBoolCstr(const char* n1,
                                          const std::string& v1,
                                          const char* n2,
                                          const std::string& v2,
                                          const char* n3,
                                          bool v3,
                                          const char* n4,
                                          const char* v4) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}, {n4, v4}});
}

std::string ParamsToString_StrStrCstrStr(const char* n1,
                                         const std::string& v1,
                                         const char* n2,
                                         const std::string& v2,
                                         const char* n3,
                                         const char* v3,
                                         const char* n4,
                                         const std::string& v4) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}, {n4, v4}});
}

std::string ParamsToString_BoolBoolInt(const char* n1,
                                       bool v1,
                                       const char* n2,
                                       bool v2,
                                       const char* n3,
                                       int v3) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}});
}

std::string ParamsToString_BoolBoolCstr(const char* n1,
                                        bool v1,
                                        const char* n2,
                                        bool v2,
                                        const char* n3,
                                        const char* v3) {
  return FormatApiParams({{n1, v1}, {n2, v2}, {n3, v3}});
}

std::shared_ptr<std::list<std::string>> MakeNodeList(const char* const* items,
                                                     int32_t count) {
  auto nodes = std::make_shared<std::list<std::string>>();
  if (!items)
    return nodes;
  for (int32_t i = 0; i < count; ++i)
    nodes->emplace_back(items[i] ? items[i] : "");
  return nodes;
}

std::string JoinNodeList(const char* const* items, int32_t count) {
  std::string text;
  if (!items)
    return text;
  for (int32_t i = 0; i < count; ++i) {
    if (items[i])
      text += items[i];
    text += ';';
  }
  return text;
}

const char* RoleText(int role) {
  static const char* const kRoles[] = {"unknow", "broadcaster", "audience",
                                       "silentAudience"};
  return kRoles[role & 3];
}

const char* MuteStateText(int state) {
  switch (state) {
    case 0:
      return "mute_state_off";
    case 1:
      return "mute_state_on";
    default:
      return "unknonw mute state";
  }
}

const char* MediaTypeText(int type) {
  switch (type) {
    case 0:
      return "audio only";
    case 1:
      return "video only";
    case 2:
      return "audio and video";
    default:
      return "unknown media type";
  }
}

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(pointer));
  return text;
}

}  // namespace vexo
