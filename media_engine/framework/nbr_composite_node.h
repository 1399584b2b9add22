/*
 * NBRCompositeNode: a node that owns child nodes, builds them by factory name
 * and drives their states together under its mutex. NBRNodeFactory and
 * NBRNodeFactoryRegistry build the nodes by name.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_COMPOSITE_NODE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_COMPOSITE_NODE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRGlobalContext;

class NBRNodeFactory {
 public:
  virtual ~NBRNodeFactory() = default;
  // A new node, or null. `argument` is defined by each factory.
  virtual std::unique_ptr<NBRNode> create(void* argument) = 0;
};

class NBRNodeFactoryRegistry {
 public:
  NBRNodeFactoryRegistry() = default;
  NBRNodeFactoryRegistry(NBRNodeFactoryRegistry&&) = default;
  NBRNodeFactoryRegistry& operator=(NBRNodeFactoryRegistry&&) = default;

  NBRNodeFactory* find(const std::string& name) const;
  // Registers the factory, deleting one registered earlier under the name.
  void set(const std::string& name, std::unique_ptr<NBRNodeFactory> factory);
  // Creates an empty slot for a name not yet registered.
  std::unique_ptr<NBRNodeFactory>& operator[](const std::string& name) {
    return factories_[name];
  }
  size_t size() const { return factories_.size(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<NBRNodeFactory>> factories_;
};

class NBRCompositeNode : public NBRNode {
 public:
  NBRCompositeNode(NBRNodeFactoryRegistry* registry,
                   NBRGlobalContext* context,
                   const std::string& name);
  ~NBRCompositeNode() override;

  // Drives every child to the target (legal pairs as for nodes); 0, 1 when a
  // child failed or the pair is illegal, 2 when a child finishes
  // asynchronously.
  int32_t set_state(int32_t target) override;
  void set_pipeline(NBRPipeline* pipeline) override;

  virtual void add_child(std::unique_ptr<NBRNode> node);
  virtual void remove_child(NBRNode* node);
  virtual void clear_children();

  // Builds a node with the named factory, names it and adds it as a child.
  // Null when the factory is not registered (logged) or makes no node; the
  // factory name is then kept in missing_nodes().
  NBRNode* create_node(const std::string& node_name,
                       const std::string& factory_name,
                       void* argument);

  // Records a node this composite asked for and did not get, by factory
  // name (each name once; at most kMaxMissingNodes names are kept). For
  // the composites and branches that build nodes outside create_node.
  void note_missing_node(const std::string& factory_name);
  // The factory names of the nodes create_node could not build, in the order
  // they were asked for; empty when every node was built.
  std::vector<std::string> missing_nodes() const;
  // The missing factory names joined with ", " (empty when none).
  std::string missing_nodes_text() const;
  bool complete() const { return missing_nodes().empty(); }

  static constexpr size_t kMaxMissingNodes = 32;

  NBRGlobalContext* context() const { return context_; }
  NBRNodeFactoryRegistry* registry() const { return registry_; }
  int32_t instance_number() const { return instance_number_; }
  int32_t composite_state() const;
  size_t child_count() const;
  NBRNode* child(size_t i) const;

 protected:
  // Sets every child to kNull in order, then deletes them last first. Derived
  // composites call it from their own destructor so that the children stop
  // while the whole object (a pipeline with its id and type) still exists.
  void StopAndClearChildren();

 private:
  const int32_t instance_number_;
  NBRNodeFactoryRegistry* const registry_;
  NBRGlobalContext* const context_;
  std::vector<std::unique_ptr<NBRNode>> children_;
  std::vector<std::string> missing_nodes_;
  int32_t composite_state_ = kNull;
  mutable std::recursive_mutex mutex_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_COMPOSITE_NODE_H_
