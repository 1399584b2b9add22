#include "media_engine/session/simulcast_description.h"

#include <algorithm>

#include "base/rtc/string_to_number.h"
#include "base/rtc/string_utils.h"

namespace vexo {

namespace simulcast_description_impl {

RTCError SyntaxError(std::string message) {
  return RTCError(RTCErrorType::SYNTAX_ERROR, std::move(message));
}

}  // namespace simulcast_description_impl

std::vector<SimulcastEntry> SimulcastEntryList::AllEntries() const {
  std::vector<SimulcastEntry> all;
  for (const auto& group : list_)
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

std::string SerializeSimulcastEntryList(const SimulcastEntryList& list) {
  std::string out;
  bool first_group = true;
  for (const auto& group : list) {
    if (!first_group)
      out += ';';
    first_group = false;
    bool first_entry = true;
    for (const SimulcastEntry& entry : group) {
      if (!first_entry)
        out += ',';
      first_entry = false;
      if (entry.paused)
        out += '~';
      out += entry.rid;
    }
  }
  return out;
}

std::string SerializeSimulcastSpec(const SimulcastSpec& spec) {
  std::string out;
  const char* separator = "";
  if (!spec.send.IsEmpty()) {
    out += "send ";
    out += SerializeSimulcastEntryList(spec.send);
    separator = " ";
  }
  if (!spec.receive.IsEmpty()) {
    out += separator;
    out += "recv ";
    out += SerializeSimulcastEntryList(spec.receive);
  }
  return out;
}

RTCErrorOr<SimulcastEntryList> ParseSimulcastEntryList(
    const std::string& text) {
  namespace impl = simulcast_description_impl;
  std::vector<std::string> groups;
  rtc::split(text, ';', &groups);
  SimulcastEntryList list;
  for (const std::string& group : groups) {
    if (group.empty())
      return impl::SyntaxError("Simulcast alternative layer list is empty.");
    std::vector<std::string> pieces;
    rtc::split(group, ',', &pieces);
    std::vector<SimulcastEntry> entries;
    for (const std::string& piece : pieces) {
      if (piece.empty() || piece == "~")
        return impl::SyntaxError("Rid must not be empty.");
      if (piece[0] == '~')
        entries.emplace_back(piece.substr(1), true);
      else
        entries.emplace_back(piece, false);
    }
    list.AddAlternatives(entries);
  }
  return list;
}

RTCErrorOr<SimulcastSpec> ParseSimulcastSpec(const std::string& text) {
  namespace impl = simulcast_description_impl;
  std::vector<std::string> tokens;
  rtc::tokenize(text, ' ', &tokens);
  if (tokens.size() != 2 && tokens.size() != 4)
    return impl::SyntaxError(
        "Must have one or two <direction, streams> pairs.");
  auto is_direction = [](const std::string& t) {
    return t == "send" || t == "recv";
  };
  if (!is_direction(tokens[0]) ||
      (tokens.size() == 4 &&
       (!is_direction(tokens[2]) || tokens[2] == tokens[0]))) {
    return impl::SyntaxError("Valid values: send / recv.");
  }
  auto first = ParseSimulcastEntryList(tokens[1]);
  if (!first.ok())
    return first.MoveError();
  SimulcastSpec spec;
  SimulcastEntryList second;
  if (tokens.size() == 4) {
    auto parsed = ParseSimulcastEntryList(tokens[3]);
    if (!parsed.ok())
      return parsed.MoveError();
    second = parsed.MoveValue();
  }
  if (tokens[0] == "send") {
    spec.send = first.MoveValue();
    spec.receive = second;
  } else {
    spec.receive = first.MoveValue();
    spec.send = second;
  }
  return spec;
}

std::string SerializeRidDescription(const RidDescription& rid) {
  std::string out = rid.rid;
  out += rid.direction == RidDirection::kSend ? " send" : " recv";
  const char* separator = " ";
  if (!rid.payload_types.empty()) {
    out += " pt=";
    for (size_t i = 0; i < rid.payload_types.size(); ++i) {
      if (i > 0)
        out += ',';
      out += std::to_string(rid.payload_types[i]);
    }
    separator = ";";
  }
  for (const auto& kv : rid.restrictions) {
    out += separator;
    out += kv.first;
    if (!kv.second.empty()) {
      out += '=';
      out += kv.second;
    }
    separator = ";";
  }
  return out;
}

RTCErrorOr<RidDescription> ParseRidDescription(const std::string& text) {
  namespace impl = simulcast_description_impl;
  std::vector<std::string> tokens;
  rtc::tokenize(text, ' ', &tokens);
  if (tokens.size() < 2)
    return impl::SyntaxError("RID Description must contain <RID> <direction>.");
  if (tokens.size() > 3)
    return impl::SyntaxError(
        "Invalid RID Description format. Too many arguments.");
  if (tokens[1] != "send" && tokens[1] != "recv")
    return impl::SyntaxError(
        "Invalid RID direction. Supported values: send / recv.");
  RidDescription rid(tokens[0], tokens[1] == "send" ? RidDirection::kSend
                                                    : RidDirection::kReceive);
  if (tokens.size() == 2)
    return rid;
  std::vector<std::string> restrictions;
  rtc::tokenize(tokens[2], ';', &restrictions);
  if (restrictions.empty())
    return impl::SyntaxError("Invalid RID restriction list: " + tokens[2]);
  for (const std::string& restriction : restrictions) {
    std::vector<std::string> parts;
    rtc::tokenize(restriction, '=', &parts);
    if (parts.empty() || parts.size() > 2)
      return impl::SyntaxError("Invalid format for restriction: " +
                               restriction);
    const std::string& name = parts[0];
    const std::string value = parts.size() == 2 ? parts[1] : std::string();
    if (name == "pt") {
      if (!rid.payload_types.empty())
        return impl::SyntaxError("Multiple pt= found in RID Description.");
      if (!rid.restrictions.empty())
        return impl::SyntaxError(
            "Payload list must appear first in the restrictions.");
      std::vector<std::string> payloads;
      if (!value.empty())
        rtc::tokenize(value, ',', &payloads);
      if (payloads.empty())
        return impl::SyntaxError("Payload list must have at least one value.");
      for (const std::string& payload : payloads) {
        auto pt = rtc::StringToNumber<int>(payload);
        if (!pt)
          return impl::SyntaxError("Invalid payload type: " + payload);
        if (std::find(rid.payload_types.begin(), rid.payload_types.end(),
                      *pt) != rid.payload_types.end())
          return impl::SyntaxError("Duplicate payload type in list: " +
                                   payload);
        rid.payload_types.push_back(*pt);
      }
      continue;
    }
    if (rid.restrictions.count(name))
      return impl::SyntaxError("Duplicate restriction specified: " + name);
    rid.restrictions[name] = value;
  }
  return rid;
}

}  // namespace vexo
