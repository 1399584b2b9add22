// The room facade's canvas calls as the engine's canvas registry keeps them.
#include "engine/room_canvas_registry_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/rtc_canvas_manager.h"

namespace vexo {
namespace room_canvas_registry_adapter_test {

bool Has(RtcCanvasManager* canvases,
         const std::string& room,
         const std::string& user,
         bool screen) {
  VideoCanvasRecord key;
  key.room_id = room;
  key.user_id = user;
  key.is_screen = screen;
  VideoCanvasRecord found;
  return canvases->Find(key, &found);
}

TEST(RoomCanvasRegistryAdapterTest, RemoteCanvasesOfOneRoomGo) {
  auto canvases = std::make_shared<RtcCanvasManager>();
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
  VideoCanvasRecord local;
  local.view = &views[3];
  canvases->SetCanvas(local);

  VideoCanvasRecord key;
  key.room_id = "room-1";
  key.user_id = "u1";
  VideoCanvasRecord found;
  ASSERT_TRUE(canvases->Find(key, &found));
  EXPECT_EQ(found.view, &views[0]);
  EXPECT_EQ(found.render_mode, 2);
  EXPECT_EQ(static_cast<uint32_t>(found.background_color), 0xffeeddccu);

  adapter.RemoveAllRemoteScreen("room-1");
  EXPECT_TRUE(Has(canvases.get(), "room-1", "u1", false));
  EXPECT_FALSE(Has(canvases.get(), "room-1", "u1", true));
  EXPECT_TRUE(Has(canvases.get(), "room-2", "u1", true));
  adapter.RemoveAllRemoteVideo("room-1");
  EXPECT_FALSE(Has(canvases.get(), "room-1", "u1", false));
  EXPECT_TRUE(Has(canvases.get(), "room-2", "u1", true));
  EXPECT_TRUE(Has(canvases.get(), "", "", false));
}

TEST(RoomCanvasRegistryAdapterTest, NoMediaManagerNoRegistry) {
  EngineContextRef engine;
  EXPECT_EQ(FindRoomCanvasRegistry(engine), nullptr);
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace room_canvas_registry_adapter_test
}  // namespace vexo
