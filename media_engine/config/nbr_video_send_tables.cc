#include "media_engine/config/nbr_video_send_tables.h"

#include <utility>

namespace nbr {

namespace nbr_video_send_tables {

GradeConfig MakeGradeConfig(std::vector<GradeRow> rows) {
  GradeConfig config;
  config.pixel_adaption_rate = 1.0f;
  config.fps_adaption_rate = 0.8f;
  config.table = std::move(rows);
  return config;
}

// Both grade modes with the same single row.
const GradeMap* MakeSingleRowMap(int32_t upgrade_cap) {
  auto* map = new GradeMap();
  (*map)[0] = MakeGradeConfig({GradeRow{33177600, upgrade_cap, 2}});
  (*map)[1] = MakeGradeConfig({GradeRow{33177600, upgrade_cap, 2}});
  return map;
}

}  // namespace nbr_video_send_tables

const TargetBitrateTable& DefaultTargetBitrateTable() {
  static const TargetBitrateTable table = {
      {14400, {{15, 50000}}},
      {19200, {{15, 65000}}},
      {32400, {{15, 100000}}},
      {43200, {{15, 120000}}},
      {57600, {{15, 140000}}},
      {76800, {{15, 200000}}},
      {101760, {{15, 220000}}},
      {129600, {{15, 260000}, {30, 400000}}},
      {172800, {{15, 320000}, {30, 490000}}},
      {230400, {{15, 400000}, {30, 600000}}},
      {307200, {{10, 400000}, {15, 500000}, {30, 750000}}},
      {407040, {{15, 610000}, {30, 930000}}},
      {691200, {{15, 910000}, {30, 1380000}}},
      {921600, {{15, 1130000}, {30, 1710000}}},
      {2073600, {{15, 2080000}, {30, 3150000}, {60, 4780000}}},
      {3686400, {{30, 4850000}, {60, 6500000}}},
      {8294400, {{30, 6500000}, {60, 6500000}}},
  };
  return table;
}

const GradeMap* DefaultCameraGradeMap() {
  static const GradeMap* map = nbr_video_send_tables::MakeSingleRowMap(30);
  return map;
}

const GradeMap* DefaultSimulcastGradeMap() {
  static const GradeMap* map = [] {
    using nbr_video_send_tables::MakeGradeConfig;
    auto* m = new GradeMap();
    (*m)[0] = MakeGradeConfig({GradeRow{33177600, 30, 2}});
    (*m)[1] =
        MakeGradeConfig({GradeRow{33177600, 30, 2}, GradeRow{8847360, 60, 30},
                         GradeRow{2073600, 30, 23}, GradeRow{360000, 22, 20},
                         GradeRow{129600, 19, 15}, GradeRow{36864, 14, 8},
                         GradeRow{14400, 7, 2}});
    return m;
  }();
  return map;
}

const GradeMap* DefaultScreenShareGradeMap() {
  static const GradeMap* map = nbr_video_send_tables::MakeSingleRowMap(120);
  return map;
}

const GradeMap* DefaultScreenCastGradeMap() {
  static const GradeMap* map = nbr_video_send_tables::MakeSingleRowMap(120);
  return map;
}

const GradeMap* DefaultScreenCastP2pGradeMap() {
  static const GradeMap* map = nbr_video_send_tables::MakeSingleRowMap(120);
  return map;
}

}  // namespace nbr
