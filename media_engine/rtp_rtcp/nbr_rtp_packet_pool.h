/*
 * The rooms RTP packets are made in, so that a steady stream of packets
 * takes neither a heap allocation nor a lock most of the time.
 *
 * A room holds the packet's buffer object, the info record and memory list
 * the previous packet left (their storage kept), and two block slots: one
 * for a header block of up to kHeaderRoom octets and one for a payload
 * block of up to kPayloadRoom octets, each with its shared pointer's control
 * block. Each part a packet takes from its room (the buffer, a header
 * block, a payload block) is a piece; the room is free again once its last
 * piece is released, on whatever thread that happens: a packet made by the
 * packetizer, queued by the pacer and sent by the network thread, or a
 * payload block a clone keeps in the send history after the packet itself
 * is gone. A block that does not fit its slot, or whose slot is taken, is
 * allocated on the heap as before.
 *
 * Free rooms are kept per thread (at most kThreadRooms; beyond that half of
 * them move to the process-wide list, and a thread without one takes up to
 * half that many from it under its lock). The process-wide list keeps at
 * most kSharedRooms; rooms beyond it are freed. A room outlives everything
 * that lives in it, so packets may outlive their packetizer and the thread
 * that made them.
 */
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKET_POOL_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKET_POOL_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"

namespace nbr {

class NBRRtpPacketRoom;

// A kind-5 buffer living in a packet room.
class NBRRtpPacketBuffer final : public NBRBuffer {
 public:
  ~NBRRtpPacketBuffer() override;
  // Releases the buffer's piece of its room.
  static void operator delete(void* p) noexcept;

  NBRRtpPacketRoom* packet_room() const override { return room_; }

 private:
  friend class NBRRtpPacketRoom;
  static constexpr size_t kHeaderSize = alignof(std::max_align_t);

  explicit NBRRtpPacketBuffer(NBRRtpPacketRoom* room);
  static void* operator new(size_t size, NBRRtpPacketRoom* room) noexcept;
  static void operator delete(void* p, NBRRtpPacketRoom* room) noexcept;

  NBRRtpPacketRoom* const room_;
};

class NBRRtpPacketRoom {
 public:
  enum Slot : int32_t { kHeaderSlot = 0, kPayloadSlot = 1 };
  static constexpr size_t kHeaderRoom = 200;
  static constexpr size_t kPayloadRoom = 1504;
  static constexpr size_t kThreadRooms = 64;
  static constexpr size_t kSharedRooms = 512;

  NBRRtpPacketRoom();
  ~NBRRtpPacketRoom();
  NBRRtpPacketRoom(const NBRRtpPacketRoom&) = delete;
  NBRRtpPacketRoom& operator=(const NBRRtpPacketRoom&) = delete;

  // A kind-5 buffer in a free room with the room's kept info record (reset
  // to a new packet's) and memory list; null when no room can be had (the
  // caller makes an ordinary buffer then).
  static std::unique_ptr<NBRBuffer> NewBuffer();

  // A block of `capacity` octets (capacity and size both `capacity`, not
  // owning its octets: they are the slot's) in the room's `slot`; null when
  // the slot is taken or too small. Only the holder of the room's buffer
  // calls it.
  std::shared_ptr<NBRCpuMemory> NewBlock(Slot slot, size_t capacity);

  // Rooms made so far, rooms existing now, and free rooms on the calling
  // thread and process-wide (tests).
  static uint64_t RoomsMadeForTesting();
  static uint64_t RoomsExistingForTesting();
  static size_t ThreadFreeRoomsForTesting();
  static size_t SharedFreeRoomsForTesting();

 private:
  friend class NBRRtpPacketBuffer;
  template <typename T>
  friend class NBRRtpRoomSlotAllocator;
  static constexpr size_t kControlRoom = 128;

  // The room's kept info record reset to a new packet's (null when it has
  // none).
  std::unique_ptr<NBRBufferInfo> TakeInfo();
  unsigned char* SlotStorage(Slot slot);
  uint8_t* SlotOctets(Slot slot);
  void FreeSlot(Slot slot);
  void ReleasePiece();

  std::atomic<int32_t> pieces_{0};
  std::atomic<bool> slot_taken_[2] = {{false}, {false}};
  std::unique_ptr<NBRBufferInfo> info_;
  // The record the room's buffer was given; kept again only if the buffer
  // still has it when destroyed.
  const NBRBufferInfo* handed_info_ = nullptr;
  std::vector<std::shared_ptr<NBRMemory>> memories_;
  alignas(std::max_align_t) unsigned char buffer_storage_
      [NBRRtpPacketBuffer::kHeaderSize + sizeof(NBRRtpPacketBuffer)];
  alignas(
      std::max_align_t) unsigned char header_slot_[kControlRoom + kHeaderRoom];
  alignas(std::max_align_t) unsigned char payload_slot_[kControlRoom +
                                                        kPayloadRoom];
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_RTP_PACKET_POOL_H_
