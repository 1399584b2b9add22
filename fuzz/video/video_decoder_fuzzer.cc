// Access units from the network through the FFmpeg software decoder and the
// Annex B to length-prefixed conversion. The first octet picks the codec
// (bit 0: VexoVC1 through FFmpeg's HEVC decoder, else H.264); the rest is an
// Annex B stream, cut into access units at the first slice of each picture,
// decoded unit by unit so that the decoder keeps its state across them.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/decoder/core_media.h"
#include "video/decoder/nbr_h264_nalu_rewriter.h"
#include "video/decoder/nbr_vexovc1_nalu_rewriter.h"
#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"

namespace {

class DroppingCallback : public nbr::NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    // Every delivered picture must be I420 with planes inside its memory.
    if (!frame || frame->pixel_format() != nbr::kPixelFormatI420 ||
        frame->plane_data(0) == nullptr || frame->width() < 10 ||
        frame->height() < 10) {
      __builtin_trap();
    }
    const int w = frame->width();
    const int h = frame->height();
    volatile uint8_t sink = 0;
    sink = sink + frame->plane_data(0)[(h - 1) * frame->stride(0) + w - 1];
    sink =
        sink + frame->plane_data(
                   2)[((h + 1) / 2 - 1) * frame->stride(2) + (w + 1) / 2 - 1];
    return 0;
  }
  void on_decode_error(int32_t) override {}
};

// Access units: a new one starts at a non-VCL unit after a VCL unit or at a
// slice that begins a picture.
std::vector<std::vector<uint8_t>> CutAccessUnits(const uint8_t* data,
                                                 size_t size,
                                                 bool hevc) {
  std::vector<std::vector<uint8_t>> units;
  const std::vector<nbr::NaluIndex> nalus = nbr::FindNaluIndices(data, size);
  size_t start = nalus.empty() ? 0 : nalus[0].start_offset;
  bool seen_vcl = false;
  for (const nbr::NaluIndex& nalu : nalus) {
    if (nalu.payload_size < 3)
      continue;
    const uint8_t* p = data + nalu.payload_start_offset;
    const bool vcl = hevc ? ((p[0] >> 1) & 0x3f) < 32
                          : ((p[0] & 0x1f) >= 1 && (p[0] & 0x1f) <= 5);
    const bool first_slice = vcl && (p[hevc ? 2 : 1] & 0x80) != 0;
    if (seen_vcl && (!vcl || first_slice)) {
      units.emplace_back(data + start, data + nalu.start_offset);
      start = nalu.start_offset;
      seen_vcl = false;
    }
    seen_vcl = seen_vcl || vcl;
  }
  if (start < size)
    units.emplace_back(data + start, data + size);
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  av_log_set_level(AV_LOG_QUIET);
  const bool hevc = (data[0] & 1) != 0;
  const std::vector<uint8_t> input(data + 1, data + size);

  nbr::NBRVideoSwFFmpegDecoder decoder(hevc ? 0x010b0101 : 0x02050100);
  nbr::NBRVideoDecoderSettings settings;
  settings.thread_count = 1;
  if (decoder.init(settings) != 0)
    __builtin_trap();
  DroppingCallback callback;
  decoder.register_callback(&callback);
  const nbr::core_media::CMMemoryPoolRef pool =
      nbr::core_media::CMMemoryPoolCreate(nullptr);

  int64_t timestamp = 0;
  for (const std::vector<uint8_t>& unit :
       CutAccessUnits(input.data(), input.size(), hevc)) {
    auto buffer = nbr::NBRBuffer::Create(nbr::kEncodedVideo);
    buffer->set_timestamp_ns(timestamp += 33000000);
    buffer->encoded_video_info()->codec_type = hevc ? 1 : 0;
    buffer->encoded_video_info()->picture_type = (unit.size() & 1) ? 1 : 2;
    auto memory = nbr::StreamMemory::FromAnnexB(unit.data(), unit.size());
    if (memory)
      buffer->append_memory(std::move(memory));
    decoder.decode(buffer.get());

    // The conversion writes every kept unit behind its length, so the
    // sample holds no more than 4 + size octets per unit.
    nbr::core_media::CMSampleBufferRef sample;
    if (hevc) {
      auto format = nbr::MakeVexoVC1FormatDescription(unit.data(), unit.size());
      nbr::BuildVexoVC1SampleBuffer(unit.data(), unit.size(), format, pool,
                                    &sample);
    } else {
      auto format = nbr::MakeH264FormatDescription(unit.data(), unit.size());
      nbr::BuildH264SampleBuffer(unit.data(), unit.size(), format, pool,
                                 &sample);
    }
    if (sample && sample->data_buffer->data_length() > 4 * unit.size() + 4)
      __builtin_trap();
  }
  decoder.release();
  return 0;
}
