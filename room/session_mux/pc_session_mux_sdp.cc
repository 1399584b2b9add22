#include "room/session_mux/pc_session_mux_sdp.h"

#include <map>
#include <set>

namespace vexo {
namespace pc_session_mux_sdp {

// Every line of `text` between '\n's, empty ones included.
std::vector<std::string> SdpLines(const std::string& text) {
  return SplitByAny(text, "\n", true);
}

bool Contains(const std::string& line, const char* what) {
  return line.find(what) != std::string::npos;
}

std::string Trimmed(const std::string& text) {
  const char* kBlank = " \t\r\n";
  size_t begin = text.find_first_not_of(kBlank);
  if (begin == std::string::npos)
    return std::string();
  size_t end = text.find_last_not_of(kBlank);
  return text.substr(begin, end - begin + 1);
}

std::string JoinNonEmptyLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.empty())
      continue;
    out += line;
    out += '\n';
  }
  return out;
}

// Erases the first occurrence of `id` that stands as a whole word (after ' '
// or ':', before ' ', '\r' or the end), so that removing "s1" leaves "s10"
// intact. The separators around it stay.
void EraseWord(std::string* line, const std::string& id) {
  if (id.empty())
    return;
  size_t pos = 0;
  while ((pos = line->find(id, pos)) != std::string::npos) {
    size_t after = pos + id.size();
    bool starts =
        pos > 0 && ((*line)[pos - 1] == ' ' || (*line)[pos - 1] == ':');
    bool ends = after == line->size() || (*line)[after] == ' ' ||
                (*line)[after] == '\r';
    if (starts && ends) {
      line->erase(pos, id.size());
      return;
    }
    pos += 1;
  }
}

// The SSRC an "a=ssrc" line is about (the text between "a=ssrc:" and the
// first space), or empty.
std::string LineSsrc(const std::string& line) {
  std::vector<std::string> pieces = SplitByAny(Trimmed(line), " :", false);
  if (pieces.size() >= 2 && pieces[0] == "a=ssrc")
    return pieces[1];
  return std::string();
}

// `line` with a trailing carriage return split off into `cr`.
std::string WithoutCr(const std::string& line, std::string* cr) {
  if (!line.empty() && line.back() == '\r') {
    *cr = "\r";
    return line.substr(0, line.size() - 1);
  }
  cr->clear();
  return line;
}

}  // namespace pc_session_mux_sdp

std::vector<std::string> SplitByAny(const std::string& text,
                                    const std::string& delimiters,
                                    bool keep_empty) {
  std::vector<std::string> pieces;
  if (text.empty() || delimiters.empty() ||
      text.find_first_of(delimiters) == std::string::npos) {
    if (keep_empty)
      pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    size_t pos = text.find_first_of(delimiters, start);
    size_t end = pos == std::string::npos ? text.size() : pos;
    if (keep_empty || end > start)
      pieces.push_back(text.substr(start, end - start));
    if (pos == std::string::npos)
      break;
    start = pos + 1;
  }
  return pieces;
}

std::string FilterSdpForSignaling(const std::string& sdp,
                                  int32_t transport_mode) {
  std::vector<const char*> drop = {"a=candidate", "a=ice-ufrag", "a=ice-pwd",
                                   "a=ice-options"};
  if (transport_mode == 1) {
    drop.push_back("a=crypto");
  } else {
    drop.push_back("a=fingerprint");
    drop.push_back("a=setup");
    drop.push_back("a=crypto");
  }
  std::vector<std::string> lines = pc_session_mux_sdp::SdpLines(sdp);
  for (std::string& line : lines) {
    for (const char* entry : drop) {
      if (pc_session_mux_sdp::Contains(line, entry)) {
        line.clear();
        break;
      }
    }
  }
  return pc_session_mux_sdp::JoinNonEmptyLines(lines);
}

std::string RemoveStreamFromSdp(const std::string& sdp,
                                const std::string& stream_id,
                                const std::string& media_kind) {
  std::vector<std::string> lines = pc_session_mux_sdp::SdpLines(sdp);
  const bool both = media_kind == "both";
  std::set<std::string> removed_ssrcs;
  for (const std::string& line : lines) {
    if (line.empty() || !pc_session_mux_sdp::Contains(line, "a=ssrc"))
      continue;
    std::vector<std::string> pieces =
        SplitByAny(pc_session_mux_sdp::Trimmed(line), " :-", false);
    if (pieces.size() == 6 && pieces[2] == "msid" && pieces[3] == stream_id &&
        (both || pieces[5] == media_kind))
      removed_ssrcs.insert(pieces[1]);
  }
  for (std::string& line : lines) {
    if (line.size() >= 12 &&
        pc_session_mux_sdp::Contains(line, "a=ssrc-group")) {
      for (const std::string& piece :
           SplitByAny(pc_session_mux_sdp::Trimmed(line), " ", false)) {
        if (removed_ssrcs.count(piece)) {
          line.clear();
          break;
        }
      }
    } else if (line.size() >= 6 &&
               pc_session_mux_sdp::Contains(line, "a=ssrc")) {
      std::vector<std::string> pieces = SplitByAny(line, " :", false);
      if (pieces.size() >= 2 && removed_ssrcs.count(pieces[1]))
        line.clear();
    } else if (both && line.size() >= 15 &&
               pc_session_mux_sdp::Contains(line, "a=msid-semantic")) {
      pc_session_mux_sdp::EraseWord(&line, stream_id);
    }
  }
  return pc_session_mux_sdp::JoinNonEmptyLines(lines);
}

void UpdateRemoteSdpTemplate(const std::string& stream_id,
                             const std::string& sdp,
                             int32_t track_type,
                             RemoteSsrcLinesMap* streams,
                             std::string* remote_template) {
  if (sdp.empty()) {
    auto it = stream_id.empty() ? streams->end() : streams->find(stream_id);
    if (it != streams->end()) {
      if (track_type == 2)
        it->second.video_ssrc_lines.clear();
      else if (track_type == 1)
        it->second.audio_ssrc_lines.clear();
    }
    return;
  }
  std::vector<std::string> lines = pc_session_mux_sdp::SdpLines(sdp);
  // SSRC -> stream id, from the "a=ssrc:<ssrc> msid:<id> <track>" lines.
  std::map<std::string, std::string> owners;
  for (const std::string& line : lines) {
    if (!pc_session_mux_sdp::Contains(line, "a=ssrc"))
      continue;
    std::vector<std::string> pieces =
        SplitByAny(pc_session_mux_sdp::Trimmed(line), " :", false);
    if (pieces.size() == 5 && pieces[2] == "msid" &&
        (stream_id.empty() || pieces[3] == stream_id))
      owners[pieces[1]] = pieces[3];
  }
  std::map<std::string, std::vector<std::string>> audio_lines;
  std::map<std::string, std::vector<std::string>> video_lines;
  bool in_audio = false;
  for (std::string& line : lines) {
    if (line.size() >= 11 && pc_session_mux_sdp::Contains(line, "a=mid:audio"))
      in_audio = true;
    else if (line.size() >= 11 &&
             pc_session_mux_sdp::Contains(line, "a=mid:video"))
      in_audio = false;
    if (line.size() >= 6 && pc_session_mux_sdp::Contains(line, "a=ssrc")) {
      // A line belongs to the stream that owns its own SSRC; "a=ssrc-group"
      // lines go with the stream of their first SSRC.
      std::vector<std::string> pieces =
          SplitByAny(pc_session_mux_sdp::Trimmed(line), " :", false);
      std::string ssrc = pc_session_mux_sdp::LineSsrc(line);
      if (ssrc.empty() && pieces.size() >= 3)
        ssrc = pieces[2];
      auto owner = owners.find(ssrc);
      if (owner != owners.end())
        (in_audio ? audio_lines : video_lines)[owner->second].push_back(line);
      line.clear();
    } else if (line.size() >= 15 &&
               pc_session_mux_sdp::Contains(line, "a=msid-semantic")) {
      std::string cr;
      pc_session_mux_sdp::WithoutCr(line, &cr);
      line = "a=msid-semantic: WMS" + cr;
    }
  }
  for (auto* kind : {&audio_lines, &video_lines}) {
    for (const auto& owned : *kind) {
      auto it = streams->find(owned.first);
      if (it == streams->end())
        continue;
      std::string& target = kind == &audio_lines ? it->second.audio_ssrc_lines
                                                 : it->second.video_ssrc_lines;
      target = pc_session_mux_sdp::JoinNonEmptyLines(owned.second);
    }
  }
  *remote_template = pc_session_mux_sdp::JoinNonEmptyLines(lines);
}

std::string MergeIncrementalAnswer(const std::string& stream_id,
                                   const std::string& sdp,
                                   int32_t track_type,
                                   RemoteSsrcLinesMap* streams,
                                   std::string* remote_template) {
  UpdateRemoteSdpTemplate(stream_id, sdp, track_type, streams, remote_template);
  std::string out;
  for (const std::string& line :
       pc_session_mux_sdp::SdpLines(*remote_template)) {
    if (line.empty())
      continue;
    if (line.size() >= 15 &&
        pc_session_mux_sdp::Contains(line, "a=msid-semantic")) {
      std::string cr;
      out += pc_session_mux_sdp::WithoutCr(line, &cr);
      for (const auto& entry : *streams) {
        if (!entry.second.is_publish)
          out += " " + entry.first;
      }
      out += cr + "\n";
      continue;
    }
    out += line + "\n";
    if (pc_session_mux_sdp::Contains(line, "a=mid:audio")) {
      for (const auto& entry : *streams)
        out += entry.second.audio_ssrc_lines;
    } else if (pc_session_mux_sdp::Contains(line, "a=mid:video")) {
      for (const auto& entry : *streams)
        out += entry.second.video_ssrc_lines;
    }
  }
  return out;
}

}  // namespace vexo
