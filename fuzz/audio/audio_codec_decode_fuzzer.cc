// Feeds arbitrary packets to the audio codec layer's readers of network
// input. The first octet picks the decoder (Opus, Tarsi, G.711 A-law and
// mu-law, PCM, AAC-LC, HE-AAC), the FEC flag, the description layout and the
// output room; the rest is the packet. Decoders are kept across inputs so that
// their DTX and concealment state is exercised too.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/opus_extended_requests.h"

namespace {

struct AudioCodecFuzzDecoders {
  AudioCodecFuzzDecoders() {
    nbr::AudioCodecFormat f;
    f.type = nbr::kAudioCodecOpus;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.use_tarsi = true;
    f.sample_rate = 16000;
    f.channels = 2;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.use_tarsi = false;
    f.type = nbr::kAudioCodecPcma;
    f.sample_rate = 8000;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.type = nbr::kAudioCodecPcmu;
    f.channels = 1;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.type = nbr::kAudioCodecPcm;
    f.sample_rate = 48000;
    f.channels = 2;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.type = nbr::kAudioCodecAac;
    decoders.push_back(nbr::CreateAudioDecoder(f));
    f.aac_object_type = nbr::kAacObjectHe;
    f.sample_rate = 44100;
    f.channels = 1;
    decoders.push_back(nbr::CreateAudioDecoder(f));
  }
  std::vector<std::unique_ptr<nbr::NBRAudioDecoder>> decoders;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 6000) {
    return 0;
  }
  static AudioCodecFuzzDecoders* fuzz = new AudioCodecFuzzDecoders();
  const uint8_t selector = data[0];
  // Exact-size copy so that sanitizers see any read past the packet.
  std::vector<uint8_t> packet(data + 1, data + size);
  const uint8_t* p = packet.empty() ? nullptr : packet.data();
  const int len = static_cast<int>(packet.size());

  (void)nbr::OpusPacketHasFec(nbr::kAudioCodecOpus, p, len);
  int vad = 0;
  (void)nbr::OpusPacketVoiceActivity(p, len, &vad);

  nbr::NBRAudioDecoder* decoder =
      fuzz->decoders[selector % fuzz->decoders.size()].get();
  const bool fec = (selector >> 3) & 1;
  const int layout = (selector >> 4) % 6;
  static const int kRooms[4] = {5760 * 2, 960, 97, 0};
  const int room = kRooms[(selector >> 6) & 3];
  std::vector<int16_t> out_samples(room > 0 ? room : 1);
  nbr::DecodedAudio out;
  out.samples = out_samples.data();
  out.capacity = room;
  const int sizes[3] = {len, len / 2, 0};
  decoder->Decode(p, packet.size(), &out, fec, sizes, layout);
  if (selector & 0x20) {
    decoder->Conceal(&out);
  }
  if (selector & 0x04) {
    decoder->DecodeDtxFrame(&out);
  }
  if (out.length > out.capacity) {
    __builtin_trap();
  }
  return 0;
}
