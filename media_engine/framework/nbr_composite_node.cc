#include "media_engine/framework/nbr_composite_node.h"

#include <atomic>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

std::atomic<int32_t> g_composite_instances{0};

}  // namespace

NBRNodeFactory* NBRNodeFactoryRegistry::find(const std::string& name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : it->second.get();
}

void NBRNodeFactoryRegistry::set(const std::string& name,
                                 std::unique_ptr<NBRNodeFactory> factory) {
  factories_[name] = std::move(factory);
}

NBRCompositeNode::NBRCompositeNode(NBRNodeFactoryRegistry* registry,
                                   NBRGlobalContext* context,
                                   const std::string& name)
    : NBRNode(nullptr),
      instance_number_(g_composite_instances.fetch_add(1)),
      registry_(registry),
      context_(context) {
  set_name(name);
}

NBRCompositeNode::~NBRCompositeNode() {
  StopAndClearChildren();
}

void NBRCompositeNode::StopAndClearChildren() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& child : children_)
      child->set_state(kNull);
  }
  NBRCompositeNode::clear_children();
}

void NBRCompositeNode::add_child(std::unique_ptr<NBRNode> node) {
  if (!node)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  children_.push_back(std::move(node));
}

void NBRCompositeNode::remove_child(NBRNode* node) {
  std::unique_ptr<NBRNode> removed;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (it->get() == node) {
        removed = std::move(*it);
        children_.erase(it);
        break;
      }
    }
  }
  // Deleted outside the mutex so that a child's teardown cannot wait on it.
}

void NBRCompositeNode::clear_children() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  while (!children_.empty())
    children_.pop_back();
}

NBRNode* NBRCompositeNode::create_node(const std::string& node_name,
                                       const std::string& factory_name,
                                       void* argument) {
  NBRNodeFactory* factory = registry_ ? registry_->find(factory_name) : nullptr;
  if (!factory) {
    RTC_LOG(LS_ERROR) << "cannot find node factory for name: " << factory_name;
    note_missing_node(factory_name);
    return nullptr;
  }
  std::unique_ptr<NBRNode> node = factory->create(argument);
  if (!node) {
    note_missing_node(factory_name);
    return nullptr;
  }
  node->set_name(node_name);
  NBRNode* raw = node.get();
  add_child(std::move(node));
  return raw;
}

void NBRCompositeNode::note_missing_node(const std::string& factory_name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (missing_nodes_.size() >= kMaxMissingNodes)
    return;
  for (const std::string& name : missing_nodes_) {
    if (name == factory_name)
      return;
  }
  missing_nodes_.push_back(factory_name);
}

std::vector<std::string> NBRCompositeNode::missing_nodes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return missing_nodes_;
}

std::string NBRCompositeNode::missing_nodes_text() const {
  std::string text;
  for (const std::string& name : missing_nodes()) {
    if (!text.empty())
      text += ", ";
    text += name;
  }
  return text;
}

int32_t NBRCompositeNode::composite_state() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return composite_state_;
}

size_t NBRCompositeNode::child_count() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return children_.size();
}

NBRNode* NBRCompositeNode::child(size_t i) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return i < children_.size() ? children_[i].get() : nullptr;
}

int32_t NBRCompositeNode::set_state(int32_t target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (target == composite_state_)
    return 0;
  if (!NBRIsLegalTransition(composite_state_, target)) {
    RTC_LOG(LS_ERROR) << "composite(" << name() << ") state from "
                      << NBRStateName(composite_state_) << " to "
                      << NBRStateName(target) << ", illegal operation";
    return 1;
  }
  if (composite_state_ == kPlaying && target == kNull) {
    for (auto& child : children_)
      child->set_state(kPaused);
    composite_state_ = kPaused;
  }
  bool any_async = false;
  bool any_failed = false;
  for (auto& child : children_) {
    int32_t r = child->set_state(target);
    if (r == 2)
      any_async = true;
    else if (r == 1)
      any_failed = true;
  }
  int32_t result = 0;
  if (any_async) {
    RTC_LOG(LS_INFO) << "state change return Async";
    result = 2;
  }
  if (any_failed) {
    RTC_LOG(LS_WARNING) << "state change return Failed";
    result = 1;
  }
  composite_state_ = target;
  return result;
}

void NBRCompositeNode::set_pipeline(NBRPipeline* pipeline) {
  NBRNode::set_pipeline(pipeline);
  for (auto& child : children_)
    child->set_pipeline(pipeline);
}

}  // namespace nbr
