#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

// Every read and write of the VUI copy is checked; a failure names the step.
#define VUI_CHECK(call, text)                               \
  do {                                                      \
    if (!(call)) {                                          \
      RTC_LOG_M(LM_VIDEO, LS_ERROR)                         \
          << " (line:" << __LINE__ << ") FAILED: " << text; \
      return false;                                         \
    }                                                       \
  } while (0)

#define VUI_COPY_BITS(src, dst, tmp, n)                      \
  do {                                                       \
    VUI_CHECK((src)->ReadBits(&(tmp), n),                    \
              "(source)->ReadBits(&bits_tmp, " #n ")");      \
    VUI_CHECK((dst)->WriteBits(tmp, n),                      \
              "(destination)->WriteBits(bits_tmp, " #n ")"); \
  } while (0)

#define VUI_COPY_GOLOMB(src, dst, tmp)                              \
  do {                                                              \
    VUI_CHECK((src)->ReadExpGolomb(&(tmp)),                         \
              "(source)->ReadExponentialGolomb(&golomb_tmp)");      \
    VUI_CHECK((dst)->WriteExpGolomb(tmp),                           \
              "(destination)->WriteExponentialGolomb(golomb_tmp)"); \
  } while (0)

namespace {

// Octets WriteRbsp produces for the input.
size_t VuiEscapedSize(const uint8_t* data, size_t size) {
  size_t out = 0;
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] <= 3) {
      ++out;
      zeros = 0;
    }
    ++out;
    zeros = data[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

bool VuiColourEqual(const H264SpsState& a, const H264SpsState& b) {
  return a.video_signal_type_present_flag == b.video_signal_type_present_flag &&
         a.video_format == b.video_format &&
         a.video_full_range_flag == b.video_full_range_flag &&
         a.colour_description_present_flag ==
             b.colour_description_present_flag &&
         a.colour_primaries == b.colour_primaries &&
         a.transfer_characterisitcs == b.transfer_characterisitcs &&
         a.matrix_coefficients == b.matrix_coefficients;
}

}  // namespace

bool H264SpsVuiRewriter::ReadVuiColour(const H264SpsState& sps,
                                       NbrBitReader* reader,
                                       H264SpsState* colour) {
  if (!sps.vui_params_present)
    return true;
  uint32_t bits_tmp = 0;
  VUI_CHECK(reader->ReadBits(&bits_tmp, 1), "(source)->ReadBits(&bits_tmp, 1)");
  if (bits_tmp) {
    uint32_t aspect_ratio_idc = 0;
    VUI_CHECK(reader->ReadBits(&aspect_ratio_idc, 8),
              "(source)->ReadBits(&bits_tmp, 8)");
    if (aspect_ratio_idc == 255) {
      VUI_CHECK(reader->ReadBits(&bits_tmp, 32),
                "(source)->ReadBits(&bits_tmp, 32)");
    }
  }
  VUI_CHECK(reader->ReadBits(&bits_tmp, 1), "(source)->ReadBits(&bits_tmp, 1)");
  if (bits_tmp) {
    VUI_CHECK(reader->ReadBits(&bits_tmp, 1),
              "(source)->ReadBits(&bits_tmp, 1)");
  }
  VUI_CHECK(reader->ReadBits(&colour->video_signal_type_present_flag, 1),
            "(source)->ReadBits(&bits_tmp, 1)");
  if (!colour->video_signal_type_present_flag)
    return true;
  VUI_CHECK(reader->ReadBits(&colour->video_format, 3),
            "(source)->ReadBits(&bits_tmp, 3)");
  VUI_CHECK(reader->ReadBits(&colour->video_full_range_flag, 1),
            "(source)->ReadBits(&bits_tmp, 1)");
  VUI_CHECK(reader->ReadBits(&colour->colour_description_present_flag, 1),
            "(source)->ReadBits(&bits_tmp, 1)");
  if (!colour->colour_description_present_flag)
    return true;
  VUI_CHECK(reader->ReadBits(&colour->colour_primaries, 8),
            "(source)->ReadBits(&bits_tmp, 8)");
  VUI_CHECK(reader->ReadBits(&colour->transfer_characterisitcs, 8),
            "(source)->ReadBits(&bits_tmp, 8)");
  VUI_CHECK(reader->ReadBits(&colour->matrix_coefficients, 8),
            "(source)->ReadBits(&bits_tmp, 8)");
  return true;
}

bool AddBitstreamRestriction(NbrBitWriter* destination,
                             uint32_t max_num_ref_frames) {
  VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
  VUI_CHECK(destination->WriteExpGolomb(2),
            "destination->WriteExponentialGolomb(2)");
  VUI_CHECK(destination->WriteExpGolomb(1),
            "destination->WriteExponentialGolomb(1)");
  VUI_CHECK(destination->WriteExpGolomb(16),
            "destination->WriteExponentialGolomb(16)");
  VUI_CHECK(destination->WriteExpGolomb(16),
            "destination->WriteExponentialGolomb(16)");
  VUI_CHECK(destination->WriteExpGolomb(0),
            "destination->WriteExponentialGolomb(0)");
  VUI_CHECK(destination->WriteExpGolomb(max_num_ref_frames),
            "destination->WriteExponentialGolomb(max_num_ref_frames)");
  return true;
}

bool CopyHrdParameters(NbrBitReader* source, NbrBitWriter* destination) {
  uint32_t golomb_tmp = 0;
  uint32_t bits_tmp = 0;
  uint32_t cbp_cnt_minus1 = 0;
  VUI_CHECK(source->ReadExpGolomb(&cbp_cnt_minus1),
            "(source)->ReadExponentialGolomb(&cbp_cnt_minus1)");
  VUI_CHECK(destination->WriteExpGolomb(cbp_cnt_minus1),
            "(destination)->WriteExponentialGolomb(cbp_cnt_minus1)");
  VUI_COPY_BITS(source, destination, bits_tmp, 8);
  // Each entry takes at least three bits: a huge count runs out of data.
  for (uint64_t i = 0; i <= cbp_cnt_minus1; ++i) {
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_BITS(source, destination, bits_tmp, 1);
  }
  VUI_COPY_BITS(source, destination, bits_tmp, 5);
  VUI_COPY_BITS(source, destination, bits_tmp, 5);
  VUI_COPY_BITS(source, destination, bits_tmp, 5);
  VUI_COPY_BITS(source, destination, bits_tmp, 5);
  return true;
}

bool H264SpsVuiRewriter::CopyTrailingBits(NbrBitReader* source,
                                          NbrBitWriter* destination) {
  uint32_t bits_tmp = 0;
  const size_t misaligned_bits = source->RemainingBits() % 8;
  if (misaligned_bits != 0) {
    VUI_CHECK(source->ReadBits(&bits_tmp, misaligned_bits),
              "(source)->ReadBits(&bits_tmp, misaligned_bits)");
    VUI_CHECK(destination->WriteBits(bits_tmp, misaligned_bits),
              "(destination)->WriteBits(bits_tmp, misaligned_bits)");
  }
  while (source->RemainingBits() > 0) {
    const size_t count =
        static_cast<size_t>(std::min<uint64_t>(32, source->RemainingBits()));
    VUI_CHECK(source->ReadBits(&bits_tmp, count),
              "(source)->ReadBits(&bits_tmp, count)");
    VUI_CHECK(destination->WriteBits(bits_tmp, count),
              "(destination)->WriteBits(bits_tmp, count)");
  }
  return true;
}

bool H264SpsVuiRewriter::RewriteVuiFields(const H264SpsState& sps,
                                          NbrBitReader* source,
                                          NbrBitWriter* destination,
                                          const H264SpsState& rewritting_vui) {
  uint32_t bits_tmp = 0;
  uint32_t golomb_tmp = 0;
  VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
  if (!sps.vui_params_present) {
    VUI_CHECK(destination->WriteBits(0, 8), "destination->WriteBits(0, 8)");
    VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
    VUI_CHECK(AddBitstreamRestriction(destination, sps.max_num_ref_frames),
              "AddBitstreamRestriction(destination, sps.max_num_ref_frames)");
    return true;
  }
  // aspect_ratio_info_present_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);
  if (bits_tmp) {
    VUI_COPY_BITS(source, destination, bits_tmp, 8);
    if (bits_tmp == 255)
      VUI_COPY_BITS(source, destination, bits_tmp, 32);
  }
  // overscan_info_present_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);
  if (bits_tmp)
    VUI_COPY_BITS(source, destination, bits_tmp, 1);
  uint64_t signal_octet = 0, signal_bit = 0;
  destination->GetPosition(&signal_octet, &signal_bit);
  // video_signal_type_present_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);
  if (bits_tmp) {
    VUI_COPY_BITS(source, destination, bits_tmp, 4);
    VUI_COPY_BITS(source, destination, bits_tmp, 1);
    if (bits_tmp)
      VUI_COPY_BITS(source, destination, bits_tmp, 24);
  }
  if (rewritting_vui.video_signal_type_present_flag) {
    uint64_t end_octet = 0, end_bit = 0;
    destination->GetPosition(&end_octet, &end_bit);
    VUI_CHECK(destination->Seek(signal_octet, signal_bit),
              "destination->Seek(signal_position)");
    VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
    VUI_CHECK(destination->WriteBits(rewritting_vui.video_format, 3),
              "destination->WriteBits(rewritting_vui.video_format, 3)");
    VUI_CHECK(
        destination->WriteBits(rewritting_vui.video_full_range_flag, 1),
        "destination->WriteBits(rewritting_vui.video_full_range_flag, 1)");
    VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
    VUI_CHECK(destination->WriteBits(rewritting_vui.colour_primaries, 8),
              "destination->WriteBits(rewritting_vui.colour_primaries, 8)");
    VUI_CHECK(
        destination->WriteBits(rewritting_vui.transfer_characterisitcs, 8),
        "destination->WriteBits(rewritting_vui.transfer_characterisitcs, "
        "8)");
    VUI_CHECK(destination->WriteBits(rewritting_vui.matrix_coefficients, 8),
              "destination->WriteBits(rewritting_vui.matrix_coefficients, 8)");
  }
  // chroma_loc_info_present_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);
  if (bits_tmp) {
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
  }
  // timing_info_present_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);
  if (bits_tmp) {
    VUI_COPY_BITS(source, destination, bits_tmp, 32);
    VUI_COPY_BITS(source, destination, bits_tmp, 32);
    VUI_COPY_BITS(source, destination, bits_tmp, 1);
  }
  uint32_t nal_hrd_parameters_present_flag = 0;
  VUI_CHECK(source->ReadBits(&nal_hrd_parameters_present_flag, 1),
            "(source)->ReadBits(&nal_hrd_parameters_present_flag, 1)");
  VUI_CHECK(destination->WriteBits(nal_hrd_parameters_present_flag, 1),
            "(destination)->WriteBits(nal_hrd_parameters_present_flag, 1)");
  if (nal_hrd_parameters_present_flag) {
    VUI_CHECK(CopyHrdParameters(source, destination),
              "CopyHrdParameters(source, destination)");
  }
  uint32_t vcl_hrd_parameters_present_flag = 0;
  VUI_CHECK(source->ReadBits(&vcl_hrd_parameters_present_flag, 1),
            "(source)->ReadBits(&vcl_hrd_parameters_present_flag, 1)");
  VUI_CHECK(destination->WriteBits(vcl_hrd_parameters_present_flag, 1),
            "(destination)->WriteBits(vcl_hrd_parameters_present_flag, 1)");
  if (vcl_hrd_parameters_present_flag) {
    VUI_CHECK(CopyHrdParameters(source, destination),
              "CopyHrdParameters(source, destination)");
  }
  if (nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag)
    VUI_COPY_BITS(source, destination, bits_tmp, 1);  // low_delay_hrd_flag
  VUI_COPY_BITS(source, destination, bits_tmp, 1);    // pic_struct_present
  uint32_t bitstream_restriction_flag = 0;
  VUI_CHECK(source->ReadBits(&bitstream_restriction_flag, 1),
            "source->ReadBits(&bitstream_restriction_flag, 1)");
  VUI_CHECK(destination->WriteBits(1, 1), "destination->WriteBits(1, 1)");
  if (bitstream_restriction_flag) {
    VUI_COPY_BITS(source, destination, bits_tmp, 1);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    VUI_COPY_GOLOMB(source, destination, golomb_tmp);
    uint32_t max_num_reorder_frames = 0;
    uint32_t max_dec_frame_buffering = 0;
    VUI_CHECK(source->ReadExpGolomb(&max_num_reorder_frames),
              "source->ReadExponentialGolomb(&max_num_reorder_frames)");
    VUI_CHECK(source->ReadExpGolomb(&max_dec_frame_buffering),
              "source->ReadExponentialGolomb(&max_dec_frame_buffering)");
    if (max_num_reorder_frames == 0 &&
        max_dec_frame_buffering <= sps.max_num_ref_frames) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "VUI bitstream already contains an optimal VUI.";
      VUI_CHECK(destination->WriteExpGolomb(max_num_reorder_frames),
                "destination->WriteExponentialGolomb(max_num_reorder_frames)");
      VUI_CHECK(destination->WriteExpGolomb(max_dec_frame_buffering),
                "destination->WriteExponentialGolomb(max_dec_frame_buffering)");
    } else {
      VUI_CHECK(destination->WriteExpGolomb(0),
                "destination->WriteExponentialGolomb(0)");
      VUI_CHECK(destination->WriteExpGolomb(sps.max_num_ref_frames),
                "destination->WriteExponentialGolomb(sps.max_num_ref_frames)");
    }
  } else {
    VUI_CHECK(AddBitstreamRestriction(destination, sps.max_num_ref_frames),
              "AddBitstreamRestriction(destination, sps.max_num_ref_frames)");
  }
  return true;
}

#undef VUI_COPY_GOLOMB
#undef VUI_COPY_BITS
#undef VUI_CHECK

uint32_t H264SpsVuiRewriter::RewriteSps(const uint8_t* data,
                                        size_t length,
                                        std::optional<H264SpsState>* sps_out,
                                        NBRCpuMemory* output,
                                        const H264SpsState* rewriting_vui) {
  if (data == nullptr || output == nullptr)
    return kFailure;
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  std::optional<H264SpsState> sps = H264SpsParser::ParseSpsUpToVui(&reader);
  if (!sps)
    return kFailure;
  uint64_t octet = 0, bit = 0;
  reader.GetPosition(&octet, &bit);
  H264SpsState colour;
  if (!ReadVuiColour(*sps, &reader, &colour)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "parse vui parameters failed!";
    return kFailure;
  }
  reader.Seek(octet, bit);
  sps->video_signal_type_present_flag = colour.video_signal_type_present_flag;
  sps->video_format = colour.video_format;
  sps->video_full_range_flag = colour.video_full_range_flag;
  sps->colour_description_present_flag = colour.colour_description_present_flag;
  sps->colour_primaries = colour.colour_primaries;
  sps->transfer_characterisitcs = colour.transfer_characterisitcs;
  sps->matrix_coefficients = colour.matrix_coefficients;
  if (sps_out != nullptr)
    *sps_out = sps;
  if (sps->pic_order_cnt_type >= 2 &&
      (rewriting_vui == nullptr || VuiColourEqual(*rewriting_vui, colour))) {
    return kVuiOk;
  }

  NBRCpuMemory scratch(length + 64);
  if (scratch.capacity() < length + 64)
    return kFailure;
  NbrBitWriter writer(scratch.mutable_data(), scratch.capacity());
  const size_t prefix = static_cast<size_t>(octet + (bit != 0 ? 1 : 0));
  memcpy(scratch.mutable_data(), rbsp.data(), prefix);
  // The writer stands on vui_parameters_present_flag, one bit before the
  // reader.
  const uint64_t flag_bit = octet * 8 + bit - 1;
  writer.Seek(flag_bit / 8, flag_bit % 8);
  const H264SpsState no_rewrite;
  if (!RewriteVuiFields(*sps, &reader, &writer,
                        rewriting_vui ? *rewriting_vui : no_rewrite) ||
      !CopyTrailingBits(&reader, &writer)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to parse/copy SPS VUI.";
    return kFailure;
  }
  uint64_t out_octet = 0, out_bit = 0;
  writer.GetPosition(&out_octet, &out_bit);
  if (out_bit != 0) {
    if (!writer.WriteBits(0, 8 - out_bit)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to parse/copy SPS VUI.";
      return kFailure;
    }
    writer.GetPosition(&out_octet, &out_bit);
  }
  scratch.set_size(out_octet);
  const size_t before = output->size();
  WriteRbsp(scratch.data(), scratch.size(), output);
  // WriteRbsp only logs a failed append: an incomplete SPS must never
  // replace the real one.
  if (output->size() - before != VuiEscapedSize(scratch.data(), scratch.size()))
    return kFailure;
  return kVuiRewritten;
}

bool RewriteVui(NBREncodedVideoInfo* info, StreamMemory* memory) {
  if (info == nullptr || memory == nullptr)
    return false;
  if (info->picture_type != 1)
    return true;
  if (memory->fragment_count() == 0) {
    for (const NaluIndex& index :
         FindNaluIndices(memory->data(), memory->size())) {
      memory->add_fragment(index.payload_start_offset, index.payload_size);
    }
    if (memory->fragment_count() == 0)
      return true;
  }
  for (size_t i = 0; i < memory->fragment_count(); ++i) {
    const size_t offset = memory->fragments()[i].offset;
    const size_t length = memory->fragments()[i].length;
    if (offset >= memory->size()) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "offset of fragmentation is invalid: " << offset;
      return false;
    }
    // A unit reaching past the payload is refused as well: it would be read
    // beyond the data.
    if (length == 0 || length > memory->size() - offset) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "length of fragmentation is invalid: " << length;
      return false;
    }
    if (info->codec_type == 1 || info->codec_type == 5)
      return true;
    if (info->codec_type != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "unknown codec standard: " << VideoCodecTypeName(info->codec_type);
      return false;
    }
    const uint8_t* nal = memory->data() + offset;
    if ((nal[0] & 0x1F) != 7)
      continue;

    H264SpsState rewriting;
    const bool have_preset = info->video_range != 0;
    if (have_preset) {
      VideoColorSpace colour;
      colour.FromPreset(info->video_range);
      rewriting.video_signal_type_present_flag = 1;
      rewriting.video_format = 5;
      rewriting.video_full_range_flag =
          colour.range() == VideoColorSpace::kFull ? 1 : 0;
      rewriting.colour_description_present_flag = 1;
      rewriting.colour_primaries = colour.primaries();
      rewriting.transfer_characterisitcs = colour.transfer();
      rewriting.matrix_coefficients = colour.matrix();
    }
    // Room for the worst case: every third octet escaped.
    const size_t capacity =
        std::max<size_t>(1500, 1 + length + length / 2 + 96);
    NBRCpuMemory output(capacity);
    if (output.capacity() < capacity || !output.append(nal, 1))
      return false;
    std::optional<H264SpsState> sps;
    const uint32_t result = H264SpsVuiRewriter::RewriteSps(
        nal + 1, length - 1, &sps, &output, have_preset ? &rewriting : nullptr);
    if (!have_preset && sps && sps->video_signal_type_present_flag &&
        sps->colour_description_present_flag) {
      VideoColorSpace parsed(
          static_cast<uint8_t>(sps->colour_primaries),
          static_cast<uint8_t>(sps->transfer_characterisitcs),
          static_cast<uint8_t>(sps->matrix_coefficients),
          sps->video_full_range_flag ? VideoColorSpace::kFull
                                     : VideoColorSpace::kLimited);
      info->video_range = parsed.ToPreset();
    }
    if (result == H264SpsVuiRewriter::kVuiOk)
      return true;
    if (result == H264SpsVuiRewriter::kVuiRewritten) {
      memory->replace_fragment(offset, output.data(), output.size());
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace nbr
