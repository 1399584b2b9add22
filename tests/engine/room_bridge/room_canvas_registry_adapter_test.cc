// The room facade's canvas calls as the engine's canvas registry keeps them.
#include "engine/room_bridge/room_canvas_registry_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/video_manager/rtc_canvas_manager.h"

namespace vexo {
namespace room_canvas_registry_adapter_test {

bool Has(RtcCanvasManager* canvases,
         const std::string& room,
         const std::string& user,
         bool screen) {
  CanvasRecord key;
  key.room_id = room;
  key.user_id = user;
  key.is_screen = screen;
  bool found = false;
  canvases->QueryCanvas(
      key, [&found](int32_t, uint32_t, void*,
                    std::shared_ptr<CanvasObserverHolder>) { found = true; });
  return found;
}

TEST(RoomCanvasRegistryAdapterTest, RemoteCanvasesOfOneRoomGo) {
  EngineContextRef engine;
  auto canvases = std::make_shared<RtcCanvasManager>(engine);
  RoomCanvasRegistryAdapter adapter(canvases);
  int views[4];
  RemoteCanvasEntry entry;
  entry.render_mode = 2;
  entry.background_color = 0xffeeddcc;
  const struct {
    const char* room;
    const char* user;
    bool screen;
  } kEntries[] = {
      {"room-1", "u1", false},
      {"room-1", "u1", true},
      {"room-2", "u1", true},
  };
  int n = 0;
  for (const auto& e : kEntries) {
    entry.room_id = e.room;
    entry.user_id = e.user;
    entry.is_screen = e.screen;
    entry.view = &views[n++];
    adapter.SetRemoteVideoCanvas(entry);
  }
  // The local canvas of the engine (no room, no user) is not remote.
  CanvasRecord local;
  local.view = &views[3];
  canvases->SetCanvas(local);

  CanvasRecord key;
  key.room_id = "room-1";
  key.user_id = "u1";
  void* view = nullptr;
  int32_t mode = 0;
  uint32_t color = 0;
  canvases->QueryCanvas(key, [&](int32_t m, uint32_t c, void* v,
                                 std::shared_ptr<CanvasObserverHolder>) {
    mode = m;
    color = c;
    view = v;
  });
  EXPECT_EQ(view, &views[0]);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(color, 0xffeeddccu);

  adapter.RemoveAllRemoteScreen("room-1");
  EXPECT_TRUE(Has(canvases.get(), "room-1", "u1", false));
  EXPECT_FALSE(Has(canvases.get(), "room-1", "u1", true));
  EXPECT_TRUE(Has(canvases.get(), "room-2", "u1", true));
  adapter.RemoveAllRemoteVideo("room-1");
  EXPECT_FALSE(Has(canvases.get(), "room-1", "u1", false));
  EXPECT_TRUE(Has(canvases.get(), "room-2", "u1", true));
  EXPECT_TRUE(Has(canvases.get(), "", "", false));
  canvases.reset();
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(RoomCanvasRegistryAdapterTest, NoMediaManagerNoRegistry) {
  EngineContextRef engine;
  EXPECT_EQ(FindRoomCanvasRegistry(engine), nullptr);
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace room_canvas_registry_adapter_test
}  // namespace vexo
