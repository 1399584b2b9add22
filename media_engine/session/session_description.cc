#include "media_engine/session/session_description.h"

#include <algorithm>

namespace vexo {

const char GROUP_TYPE_BUNDLE[] = "BUNDLE";

MediaDescription::MediaDescription() = default;
MediaDescription::MediaDescription(const MediaDescription&) = default;
MediaDescription::~MediaDescription() = default;

bool ContentGroup::HasContentName(const std::string& name) const {
  return std::find(content_names_.begin(), content_names_.end(), name) !=
         content_names_.end();
}

void ContentGroup::AddContentName(const std::string& name) {
  if (!HasContentName(name))
    content_names_.push_back(name);
}

bool ContentGroup::RemoveContentName(const std::string& name) {
  auto it = std::find(content_names_.begin(), content_names_.end(), name);
  if (it == content_names_.end())
    return false;
  content_names_.erase(it);
  return true;
}

SessionDescription::SessionDescription() = default;
SessionDescription::~SessionDescription() = default;

std::unique_ptr<SessionDescription> SessionDescription::Clone() const {
  auto copy = std::make_unique<SessionDescription>();
  for (const SessionContent& content : contents_) {
    SessionContent c;
    c.name = content.name;
    c.protocol = content.protocol;
    c.rejected = content.rejected;
    c.bundle_only = content.bundle_only;
    if (content.description)
      c.description = content.description->Clone();
    copy->contents_.push_back(std::move(c));
  }
  copy->transports_ = transports_;
  copy->content_groups_ = content_groups_;
  copy->msid_supported_ = msid_supported_;
  copy->msid_signaling_ = msid_signaling_;
  copy->extmap_allow_mixed_ = extmap_allow_mixed_;
  return copy;
}

SessionContent* SessionDescription::GetContentByName(const std::string& name) {
  for (SessionContent& c : contents_) {
    if (c.name == name)
      return &c;
  }
  return nullptr;
}

const SessionContent* SessionDescription::GetContentByName(
    const std::string& name) const {
  return const_cast<SessionDescription*>(this)->GetContentByName(name);
}

MediaDescription* SessionDescription::GetContentDescriptionByName(
    const std::string& name) {
  SessionContent* c = GetContentByName(name);
  return c ? c->description.get() : nullptr;
}

const MediaDescription* SessionDescription::GetContentDescriptionByName(
    const std::string& name) const {
  const SessionContent* c = GetContentByName(name);
  return c ? c->description.get() : nullptr;
}

const SessionContent* SessionDescription::FirstContent() const {
  return contents_.empty() ? nullptr : &contents_[0];
}

const SessionContent* SessionDescription::FirstContentOfProtocol(
    ContentProtocol protocol) const {
  for (const SessionContent& c : contents_) {
    if (c.protocol == protocol)
      return &c;
  }
  return nullptr;
}

void SessionDescription::AddContent(
    const std::string& name,
    ContentProtocol protocol,
    std::unique_ptr<MediaDescription> description) {
  AddContent(name, protocol, false, false, std::move(description));
}

void SessionDescription::AddContent(
    const std::string& name,
    ContentProtocol protocol,
    bool rejected,
    std::unique_ptr<MediaDescription> description) {
  AddContent(name, protocol, rejected, false, std::move(description));
}

void SessionDescription::AddContent(
    const std::string& name,
    ContentProtocol protocol,
    bool rejected,
    bool bundle_only,
    std::unique_ptr<MediaDescription> description) {
  if (extmap_allow_mixed_ && description)
    description->extmap_mixed_mode = EXTMAP_MIXED_SESSION;
  SessionContent content;
  content.name = name;
  content.protocol = protocol;
  content.rejected = rejected;
  content.bundle_only = bundle_only;
  content.description = std::move(description);
  contents_.push_back(std::move(content));
}

bool SessionDescription::RemoveContentByName(const std::string& name) {
  for (auto it = contents_.begin(); it != contents_.end(); ++it) {
    if (it->name == name) {
      contents_.erase(it);
      return true;
    }
  }
  return false;
}

bool SessionDescription::RemoveTransportByName(const std::string& name) {
  for (auto it = transports_.begin(); it != transports_.end(); ++it) {
    if (it->content_name == name) {
      transports_.erase(it);
      return true;
    }
  }
  return false;
}

ContentTransport* SessionDescription::GetTransportByName(
    const std::string& name) {
  for (ContentTransport& t : transports_) {
    if (t.content_name == name)
      return &t;
  }
  return nullptr;
}

const ContentTransport* SessionDescription::GetTransportByName(
    const std::string& name) const {
  return const_cast<SessionDescription*>(this)->GetTransportByName(name);
}

bool SessionDescription::HasGroup(const std::string& semantics) const {
  return GetGroupByName(semantics) != nullptr;
}

const ContentGroup* SessionDescription::GetGroupByName(
    const std::string& semantics) const {
  for (const ContentGroup& g : content_groups_) {
    if (g.semantics() == semantics)
      return &g;
  }
  return nullptr;
}

std::vector<const ContentGroup*> SessionDescription::GetGroupsByName(
    const std::string& semantics) const {
  std::vector<const ContentGroup*> groups;
  for (const ContentGroup& g : content_groups_) {
    if (g.semantics() == semantics)
      groups.push_back(&g);
  }
  return groups;
}

void SessionDescription::RemoveGroupByName(const std::string& semantics) {
  for (auto it = content_groups_.begin(); it != content_groups_.end(); ++it) {
    if (it->semantics() == semantics) {
      content_groups_.erase(it);
      return;
    }
  }
}

void SessionDescription::set_extmap_allow_mixed(bool supported) {
  extmap_allow_mixed_ = supported;
  for (SessionContent& c : contents_) {
    if (!c.description)
      continue;
    if (supported)
      c.description->extmap_mixed_mode = EXTMAP_MIXED_SESSION;
    else if (c.description->extmap_mixed_mode == EXTMAP_MIXED_SESSION)
      c.description->extmap_mixed_mode = EXTMAP_MIXED_NONE;
  }
}

}  // namespace vexo
