#include "engine/components/stream_info_registry.h"

#include <map>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"
#include "room/manager/room_manager.h"

namespace vexo {
namespace stream_info_registry_test_unit {

class FakeProvider : public StreamInfoProvider {
 public:
  explicit FakeProvider(const std::string& stream_id) : stream_id_(stream_id) {}
  void CollectStreamStats(
      std::map<std::string, StreamStatsEntry>* stats) override {
    (*stats)[stream_id_].bytes += 1;
  }
  std::shared_ptr<const StreamStatsEntry> FindStream(
      const std::string&) override {
    return nullptr;
  }
  void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>* identities) override {
    (*identities)[stream_id_] = RemoteStreamIdentity{"room", "user", 0};
  }

 private:
  std::string stream_id_;
};

TEST(StreamInfoRegistryTest, ProvidersAndStreamManager) {
  EngineContextRef engine;
  CreateStreamInfoRegistryComponent(engine);
  CreateStreamManagerComponent(engine);
  auto registry = GetStreamInfoRegistry(engine).lock();
  ASSERT_NE(registry, nullptr);

  std::map<std::string, StreamStatsEntry> stats;
  registry->CollectStreamStats(&stats);
  EXPECT_TRUE(stats.empty());

  FakeProvider a("a");
  FakeProvider b("b");
  registry->AddProvider(&a);
  registry->AddProvider(&a);
  registry->AddProvider(&b);
  registry->RemoveProvider(nullptr);
  EXPECT_EQ(registry->provider_count(), 2u);
  registry->CollectStreamStats(&stats);
  EXPECT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats["a"].bytes, 1);
  std::map<std::string, RemoteStreamIdentity> identities;
  registry->CollectRemoteStreamIdentities(&identities);
  EXPECT_EQ(identities.size(), 2u);

  StartStreamInfoRegistryComponent(engine);
  EXPECT_TRUE(registry->has_stream_manager());
  StopStreamInfoRegistryComponent(engine);
  EXPECT_FALSE(registry->has_stream_manager());
  registry->RemoveProvider(&a);
  EXPECT_EQ(registry->provider_count(), 1u);

  DestroyStreamInfoRegistryComponent(engine);
  EXPECT_TRUE(GetStreamInfoRegistry(engine).expired() ||
              registry.use_count() == 1);
  registry.reset();
  EXPECT_TRUE(GetStreamInfoRegistry(engine).expired());
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace stream_info_registry_test_unit
}  // namespace vexo
