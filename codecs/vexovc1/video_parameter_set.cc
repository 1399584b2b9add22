#include <cstring>

#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

int VpsFail(VideoParameterSet* vps, const char* message) {
  vexovc1_log("vexovc1", kLogError, "%s", message);
  kq_free(vps, "VPS");
  return 1;
}

// Reads sub_layer_hrd_parameters() of one sub-layer into `set`.
void ParseSubLayerHrd(BitReader* reader,
                      HrdSubLayerSet* set,
                      uint32_t cpb_count,
                      int sub_pic_params) {
  for (uint32_t i = 0; i < cpb_count; ++i) {
    set->bit_rate_value[i] = reader->ReadUe() + 1;
    set->cpb_size_value[i] = reader->ReadUe() + 1;
    if (sub_pic_params) {
      set->cpb_size_du_value[i] = reader->ReadUe() + 1;
      set->bit_rate_du_value[i] = reader->ReadUe() + 1;
    }
    set->cbr_flag[i] = static_cast<uint8_t>(reader->ReadFlag());
  }
}

// The multi-layer extension; returns 0 or a message.
const char* ParseVpsExtension(BitReader* reader,
                              VideoParameterSet* vps,
                              const uint8_t (*layer_included)[kMaxVpsLayers]) {
  const uint32_t max_layers_minus1 = vps->vps_max_layers_minus1;
  if (max_layers_minus1 > 0) {
    if (parse_profile_tier_level(reader, &vps->ptl[1], vps->vps_max_sub_layers))
      return "deocde vps error\n";
  }
  vps->splitting_flag = static_cast<uint8_t>(reader->ReadFlag());
  uint32_t num_types = 0;
  for (int i = 0; i < 16; ++i) {
    vps->scalability_mask_flag[i] = static_cast<uint8_t>(reader->ReadFlag());
    num_types += vps->scalability_mask_flag[i];
  }
  vps->num_scalability_types = num_types;
  for (uint32_t j = 0; j + vps->splitting_flag < num_types; ++j)
    vps->dimension_id_len_minus1[j] = static_cast<uint8_t>(reader->Read(3));
  vps->vps_nuh_layer_id_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  for (uint32_t i = 1; i <= max_layers_minus1; ++i) {
    if (vps->vps_nuh_layer_id_present_flag)
      vps->layer_id_in_nuh[i] = static_cast<uint8_t>(reader->Read(6));
    if (!vps->splitting_flag) {
      for (uint32_t j = 0; j < num_types; ++j)
        vps->dimension_id[i][j] = reader->ReadUe();
    }
  }
  vps->view_id_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (vps->view_id_flag)
    vps->view_id_value = reader->ReadUe();
  for (uint32_t i = 1; i <= max_layers_minus1; ++i) {
    for (uint32_t j = 0; j < i; ++j)
      vps->direct_dependency_flag[i][j] =
          static_cast<uint8_t>(reader->ReadFlag());
  }
  // Dependency closure and reference layer counts, by layer index.
  uint8_t dependency[kMaxVpsLayers][kMaxVpsLayers];
  memset(dependency, 0, sizeof(dependency));
  for (uint32_t i = 0; i <= max_layers_minus1; ++i) {
    for (uint32_t j = 0; j < i; ++j) {
      dependency[i][j] = vps->direct_dependency_flag[i][j];
      for (uint32_t k = 0; k < i; ++k) {
        if (vps->direct_dependency_flag[i][k] && dependency[k][j])
          dependency[i][j] = 1;
      }
    }
  }
  uint32_t independent = 0;
  for (uint32_t i = 0; i <= max_layers_minus1; ++i) {
    uint32_t direct = 0;
    for (uint32_t j = 0; j < i; ++j)
      direct += vps->direct_dependency_flag[i][j];
    vps->num_direct_ref_layers[i] = direct;
    if (direct == 0)
      ++independent;
  }
  vps->num_independent_layers = independent;
  if (independent > 1) {
    vps->num_add_layer_sets = reader->ReadUe();
    if (vps->num_add_layer_sets > static_cast<uint32_t>(kMaxVpsLayers))
      return "vps num_add_layer_sets out of range\n";
  }
  for (uint32_t i = 0; i < vps->num_add_layer_sets; ++i) {
    for (uint32_t t = 1; t < independent; ++t)
      vps->highest_layer_idx_plus1[i][t] = reader->ReadUe();
  }
  vps->vps_sub_layers_max_minus1_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (vps->vps_sub_layers_max_minus1_present_flag) {
    for (uint32_t i = 0; i <= max_layers_minus1; ++i)
      vps->sub_layers_vps_max_minus1[i] = static_cast<uint8_t>(reader->Read(3));
  }
  vps->max_tid_ref_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (vps->max_tid_ref_present_flag) {
    for (uint32_t i = 0; i < max_layers_minus1; ++i) {
      for (uint32_t j = i + 1; j <= max_layers_minus1; ++j) {
        if (vps->direct_dependency_flag[j][i])
          vps->max_tid_il_ref_pics_plus1[i][j] =
              static_cast<uint8_t>(reader->Read(3));
      }
    }
  }
  vps->default_ref_layers_active_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  vps->vps_num_profile_tier_level_minus1 = reader->ReadUe();
  if (vps->vps_num_profile_tier_level_minus1 >=
      static_cast<uint32_t>(kMaxVpsPtl))
    return "vps_num_profile_tier_level out of range\n";
  for (uint32_t i = 2; i <= vps->vps_num_profile_tier_level_minus1; ++i) {
    vps->vps_profile_present_flag[i] = static_cast<uint8_t>(reader->ReadFlag());
    if (parse_profile_tier_level(reader, &vps->ptl[i], vps->vps_max_sub_layers))
      return "deocde vps error\n";
  }
  // Layer sets: the base sets list the layers whose id is included; the
  // additional sets are taken as empty.
  uint32_t num_layer_sets = vps->vps_num_layer_sets + vps->num_add_layer_sets;
  uint32_t num_output_layer_sets = num_layer_sets;
  if (num_layer_sets > 1) {
    vps->num_add_olss = reader->ReadUe();
    vps->default_output_layer_idc = static_cast<uint8_t>(reader->Read(2));
    if (vps->num_add_olss > static_cast<uint32_t>(kMaxVpsLayers))
      return "vps num_add_olss out of range\n";
    num_output_layer_sets = num_layer_sets + vps->num_add_olss;
  }
  if (num_output_layer_sets > static_cast<uint32_t>(kMaxVpsLayers))
    return "vps output layer sets out of range\n";
  for (uint32_t i = 1; i < num_output_layer_sets; ++i) {
    uint32_t set = i;
    if (num_layer_sets > 2 && i >= num_layer_sets) {
      vps->layer_set_idx_for_ols_minus1[i] = reader->ReadUe();
      set = vps->layer_set_idx_for_ols_minus1[i] + 1;
    }
    if (vps->vps_num_layer_sets - 1 > 0 || vps->default_output_layer_idc == 2) {
      // Layers of the set, by layer index.
      uint32_t layers[kMaxVpsLayers];
      uint32_t count = 0;
      if (set < vps->vps_num_layer_sets &&
          set < static_cast<uint32_t>(kMaxVpsLayers)) {
        for (uint32_t j = 0; j <= max_layers_minus1; ++j) {
          uint32_t id = vps->layer_id_in_nuh[j];
          if (j == 0)
            id = 0;
          else if (!vps->vps_nuh_layer_id_present_flag)
            id = j;
          if (id < static_cast<uint32_t>(kMaxVpsLayers) &&
              layer_included[set][id])
            layers[count++] = j;
        }
      }
      uint32_t outputs = 0;
      uint32_t output_layer = 0;
      for (uint32_t j = 0; j < count; ++j) {
        vps->output_layer_flag[i][j] = static_cast<uint8_t>(reader->ReadFlag());
        if (vps->output_layer_flag[i][j]) {
          ++outputs;
          output_layer = layers[j];
        }
      }
      for (uint32_t j = 0; j < count; ++j) {
        if (vps->vps_num_profile_tier_level_minus1 > 0)
          vps->profile_tier_level_idx[i][j] =
              static_cast<uint8_t>(reader->ReadFlag());
      }
      if (outputs == 1 && vps->num_direct_ref_layers[output_layer] > 0)
        vps->alt_output_layer_flag[i] =
            static_cast<uint8_t>(reader->ReadFlag());
    }
  }
  vps->vps_num_rep_formats_minus1 = reader->ReadUe();
  if (vps->vps_num_rep_formats_minus1 >= 256)
    return "vps_num_rep_formats out of range\n";
  for (uint32_t i = 0; i <= vps->vps_num_rep_formats_minus1; ++i)
    reader->Skip(34);
  if (vps->vps_num_rep_formats_minus1 > 0)
    vps->rep_format_idx_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (vps->rep_format_idx_present_flag) {
    for (uint32_t i = 0; i < max_layers_minus1; ++i)
      vps->vps_rep_format_idx[i] = reader->ReadUe();
  }
  vps->max_one_active_ref_layer_flag = static_cast<uint8_t>(reader->ReadFlag());
  vps->vps_poc_lsb_aligned_flag = static_cast<uint8_t>(reader->ReadFlag());
  for (uint32_t i = 0; i < max_layers_minus1; ++i) {
    if (vps->num_direct_ref_layers[i + 1] == 0)
      vps->poc_lsb_not_present_flag[i] =
          static_cast<uint8_t>(reader->ReadFlag());
  }
  vps->direct_dep_type_len_minus2 = reader->ReadUe();
  vps->direct_dependency_all_layers_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (vps->direct_dependency_all_layers_flag) {
    vps->direct_dependency_all_layers_type = reader->ReadUe();
  } else {
    for (uint32_t i = 1; i <= max_layers_minus1; ++i) {
      for (uint32_t j = 0; j < i; ++j) {
        if (vps->direct_dependency_flag[i][j])
          vps->direct_dependency_type[i][j] = reader->ReadUe();
      }
    }
  }
  vps->vps_non_vui_extension_length = reader->ReadUe();
  for (uint32_t i = 0; i < vps->vps_non_vui_extension_length; ++i) {
    vps->vps_non_vui_extension_data_byte =
        static_cast<uint8_t>(reader->Read(8));
    if (reader->overrun)
      return "vps extension truncated\n";
  }
  vps->vps_vui_present_flag = reader->ReadUe() != 0;
  if (vps->vps_vui_present_flag)
    reader->Skip((8 - (reader->pos & 7)) & 7);
  return nullptr;
}

}  // namespace

int parse_profile(BitReader* reader, ProfileBlock* block) {
  block->profile_space = static_cast<uint8_t>(reader->Read(2));
  block->tier_flag = static_cast<uint8_t>(reader->Read(1));
  block->profile_idc = static_cast<uint8_t>(reader->Read(5));
  for (int j = 0; j < 32; ++j)
    block->profile_compatibility_flag[j] =
        static_cast<uint8_t>(reader->ReadFlag());
  block->progressive_source_flag = static_cast<uint8_t>(reader->ReadFlag());
  block->interlaced_source_flag = static_cast<uint8_t>(reader->ReadFlag());
  block->non_packed_constraint_flag = static_cast<uint8_t>(reader->ReadFlag());
  block->frame_only_constraint_flag = static_cast<uint8_t>(reader->ReadFlag());
  uint32_t reserved = reader->Read(16);
  reserved |= reader->Read(16);
  reserved |= reader->Read(12);
  return reserved ? 1 : 0;
}

int parse_profile_tier_level(BitReader* reader,
                             ProfileTierLevel* ptl,
                             uint32_t num_sub_layers) {
  if (parse_profile(reader, &ptl->general)) {
    vexovc1_log("vexovc1", kLogError, "decode general ptl error\n");
    return 1;
  }
  ptl->general.level_idc = static_cast<uint8_t>(reader->Read(8));
  if (num_sub_layers <= 1)
    return 0;
  if (num_sub_layers > static_cast<uint32_t>(kMaxSubLayers))
    num_sub_layers = kMaxSubLayers;  // callers refuse larger counts first
  for (uint32_t i = 0; i + 1 < num_sub_layers; ++i) {
    ptl->sub_layer_profile_present_flag[i] =
        static_cast<uint8_t>(reader->ReadFlag());
    ptl->sub_layer_level_present_flag[i] =
        static_cast<uint8_t>(reader->ReadFlag());
  }
  uint32_t reserved = reader->Read(2 * (9 - num_sub_layers));
  if (reserved) {
    vexovc1_log("vexovc1", kLogError, "reserved_zero_2bit not all 0\n");
    return 1;
  }
  for (uint32_t i = 0; i + 1 < num_sub_layers; ++i) {
    if (ptl->sub_layer_profile_present_flag[i] &&
        parse_profile(reader, &ptl->sub_layer[i])) {
      vexovc1_log("vexovc1", kLogError, "decode sub layer ptl error\n");
      return 1;
    }
    if (ptl->sub_layer_level_present_flag[i])
      ptl->sub_layer[i].level_idc = static_cast<uint8_t>(reader->Read(8));
  }
  return 0;
}

int parse_hrd_parameters(BitReader* reader,
                         HrdParameters* hrd,
                         int common_inf_present,
                         uint32_t num_sub_layers) {
  if (common_inf_present) {
    hrd->nal_hrd_parameters_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    hrd->vcl_hrd_parameters_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (hrd->nal_hrd_parameters_present_flag ||
        hrd->vcl_hrd_parameters_present_flag) {
      hrd->sub_pic_hrd_params_present_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      if (hrd->sub_pic_hrd_params_present_flag) {
        hrd->tick_divisor = reader->Read(8) + 2;
        hrd->du_cpb_removal_delay_increment_length = reader->Read(5) + 1;
        hrd->sub_pic_cpb_params_in_pic_timing_sei_flag =
            static_cast<uint8_t>(reader->ReadFlag());
        hrd->dpb_output_delay_du_length = reader->Read(5) + 1;
      }
      hrd->bit_rate_scale = reader->Read(4);
      hrd->cpb_size_scale = reader->Read(4);
      if (hrd->sub_pic_hrd_params_present_flag)
        hrd->cpb_size_du_scale = reader->Read(4);
      hrd->initial_cpb_removal_delay_length = reader->Read(5) + 1;
      hrd->au_cpb_removal_delay_length = reader->Read(5) + 1;
      hrd->dpb_output_delay_length = reader->Read(5) + 1;
    }
  }
  if (num_sub_layers > static_cast<uint32_t>(kMaxSubLayers))
    num_sub_layers = kMaxSubLayers;
  for (uint32_t i = 0; i < num_sub_layers; ++i) {
    HrdSubLayer* sub = &hrd->sub_layer[i];
    sub->fixed_pic_rate_general_flag = static_cast<uint8_t>(reader->ReadFlag());
    if (!sub->fixed_pic_rate_general_flag)
      sub->fixed_pic_rate_within_cvs_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    else
      sub->fixed_pic_rate_within_cvs_flag = 1;
    sub->low_delay_hrd_flag = 0;
    if (sub->fixed_pic_rate_within_cvs_flag)
      sub->elemental_duration_in_tc = reader->ReadUe() + 1;
    else
      sub->low_delay_hrd_flag = static_cast<uint8_t>(reader->ReadFlag());
    uint32_t cpb_cnt_minus1 = 0;
    if (!sub->low_delay_hrd_flag)
      cpb_cnt_minus1 = reader->ReadUe();
    // The record holds 32 CPB entries, as many as H.265 allows.
    if (cpb_cnt_minus1 >= static_cast<uint32_t>(kMaxHrdCpb)) {
      vexovc1_log("vexovc1", kLogError, "cpb_cnt out of range\n");
      return 1;
    }
    sub->cpb_cnt = cpb_cnt_minus1 + 1;
    if (hrd->nal_hrd_parameters_present_flag)
      ParseSubLayerHrd(reader, &sub->nal, sub->cpb_cnt,
                       hrd->sub_pic_hrd_params_present_flag);
    if (hrd->vcl_hrd_parameters_present_flag)
      ParseSubLayerHrd(reader, &sub->vcl, sub->cpb_cnt,
                       hrd->sub_pic_hrd_params_present_flag);
  }
  return 0;
}

int parse_video_parameter_set(VideoParameterSet* vps, BitReader* reader) {
  vps->vps_video_parameter_set_id = reader->Read(4);
  if (reader->Read(2) != 3) {
    return VpsFail(vps,
                   "vps_base_layer_internal_flag or "
                   "vps_base_layer_available_flag not 1\n");
  }
  vps->vps_max_layers_minus1 = reader->Read(6);
  // 63 is reserved.
  if (vps->vps_max_layers_minus1 > 62)
    return VpsFail(vps, "vps_max_layers out of range\n");
  vps->vps_max_sub_layers = reader->Read(3) + 1;
  if (vps->vps_max_sub_layers > static_cast<uint32_t>(kMaxSubLayers))
    return VpsFail(vps, "vps_max_sub_layers out of range\n");
  vps->vps_temporal_id_nesting_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (reader->Read(16) != 0xFFFF)
    return VpsFail(vps, "vps_reserved_oxffff_16bits not 0xffff\n");
  if (parse_profile_tier_level(reader, &vps->ptl[0], vps->vps_max_sub_layers))
    return VpsFail(vps, "deocde vps error\n");
  vps->vps_sub_layer_ordering_info_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  uint32_t first = vps->vps_sub_layer_ordering_info_present_flag
                       ? 0
                       : vps->vps_max_sub_layers - 1;
  for (uint32_t i = first; i < vps->vps_max_sub_layers; ++i) {
    uint32_t dec = reader->ReadUe();
    uint32_t reorder = reader->ReadUe();
    uint32_t latency = reader->ReadUe();
    if (dec + 1ull > 16)
      return VpsFail(vps, "max_dec_pic_buffering out of range\n");
    // One more than max_dec_pic_buffering_minus1 is tolerated here (the
    // sequence parameter set is strict); nothing decodes with these values.
    if (reorder > dec + 1)
      return VpsFail(vps, "max_num_reorder_pics > max_dec_pic_buffering\n");
    // A higher sub-layer never needs fewer pictures than a lower one.
    if (i > first &&
        (dec + 1 < static_cast<uint32_t>(vps->max_dec_pic_buffering[i - 1]) ||
         reorder < static_cast<uint32_t>(vps->max_num_reorder_pics[i - 1])))
      return VpsFail(vps, "vps sub-layer ordering info decreases\n");
    vps->max_dec_pic_buffering[i] = static_cast<int32_t>(dec + 1);
    vps->max_num_reorder_pics[i] = static_cast<int32_t>(reorder);
    vps->max_latency_increase_plus1[i] = static_cast<int32_t>(latency);
  }
  vps->vps_max_layer_id = reader->Read(6);
  if (vps->vps_max_layer_id > 62)
    return VpsFail(vps, "vps_max_layer_id out of range\n");
  uint32_t num_layer_sets_minus1 = reader->ReadUe();
  if (num_layer_sets_minus1 >= 1024)
    return VpsFail(vps, "vps_num_layer_sets out of range\n");
  vps->vps_num_layer_sets = num_layer_sets_minus1 + 1;
  // Kept for the layer lists of the multi-layer extension (64 sets at most
  // are looked at there).
  static_assert(kMaxVpsLayers == 64, "layer table size");
  uint8_t(*layer_included)[kMaxVpsLayers] =
      static_cast<uint8_t(*)[kMaxVpsLayers]>(
          kq_mallocz(kMaxVpsLayers * kMaxVpsLayers, "VPS_LAYER_SETS"));
  if (!layer_included)
    return VpsFail(vps, "kq_malloc vps buffer failed!\n");
  layer_included[0][0] = 1;
  for (uint32_t i = 1; i <= num_layer_sets_minus1; ++i) {
    for (uint32_t j = 0; j <= vps->vps_max_layer_id; ++j) {
      uint32_t flag = reader->ReadFlag();
      if (i < static_cast<uint32_t>(kMaxVpsLayers))
        layer_included[i][j] = static_cast<uint8_t>(flag);
    }
  }
  const char* failure = nullptr;
  if (reader->ReadFlag()) {  // vps_timing_info_present_flag
    vps->vps_num_units_in_tick = reader->Read(32);
    vps->vps_time_scale = reader->Read(32);
    if (vps->vps_num_units_in_tick == 0 || vps->vps_time_scale == 0)
      failure = "vps_num_units_in_tick or vps_time_scale is 0\n";
    vps->vps_poc_proportional_to_timing_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (vps->vps_poc_proportional_to_timing_flag)
      vps->vps_num_ticks_poc_diff_one = reader->ReadUe() + 1;
    vps->vps_num_hrd_parameters = reader->ReadUe();
    if (failure) {
      // Timing refused above: the HRD is not read.
    } else if (vps->vps_num_hrd_parameters >
                   static_cast<uint32_t>(kMaxHrdLayerSetIdx) ||
               vps->vps_num_hrd_parameters > vps->vps_num_layer_sets) {
      failure = "vps_num_hrd_parameters out of range\n";
    } else {
      HrdParameters* scratch = static_cast<HrdParameters*>(
          kq_mallocz(sizeof(HrdParameters), "VPS_HRD"));
      if (!scratch) {
        failure = "kq_malloc vps buffer failed!\n";
      } else {
        for (uint32_t i = 0; i < vps->vps_num_hrd_parameters; ++i) {
          vps->hrd_layer_set_idx[i] = reader->ReadUe();
          if (vps->hrd_layer_set_idx[i] >= vps->vps_num_layer_sets) {
            failure = "hrd_layer_set_idx out of range\n";
            break;
          }
          vps->cprms_present_flag = 1;
          if (i > 0)
            vps->cprms_present_flag = static_cast<uint8_t>(reader->ReadFlag());
          if (parse_hrd_parameters(reader, scratch, vps->cprms_present_flag,
                                   vps->vps_max_sub_layers)) {
            failure = "deocde vps error\n";
            break;
          }
        }
        kq_free(scratch, "VPS_HRD");
      }
    }
  }
  if (!failure) {
    vps->vps_extension_flag = static_cast<uint8_t>(reader->ReadFlag());
    if (vps->vps_extension_flag) {
      while (!reader->ByteAligned() && !reader->overrun)
        reader->Skip(1);
      failure = ParseVpsExtension(reader, vps, layer_included);
      if (!failure && reader->ReadFlag())
        failure = "extension flag 2 is not 0";
    }
  }
  kq_free(layer_included, "VPS_LAYER_SETS");
  if (failure)
    return VpsFail(vps, failure);
  return 0;
}

}  // namespace vexovc1
