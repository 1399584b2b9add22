#include "media_engine/rtp_rtcp/nbr_rtp_packet_pool.h"

#include <mutex>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define NBR_RTP_ROOM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NBR_RTP_ROOM_ASAN 1
#endif
#endif
#if defined(NBR_RTP_ROOM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace nbr {

// Puts a block's control block into its room's slot; releasing it frees the
// slot and the block's piece of the room.
template <typename T>
class NBRRtpRoomSlotAllocator {
 public:
  using value_type = T;

  NBRRtpRoomSlotAllocator(NBRRtpPacketRoom* room, NBRRtpPacketRoom::Slot slot)
      : room_(room), slot_(slot) {}
  template <typename U>
  NBRRtpRoomSlotAllocator(const NBRRtpRoomSlotAllocator<U>& other)
      : room_(other.room_), slot_(other.slot_) {}

  T* allocate(size_t n) {
    if (n * sizeof(T) <= NBRRtpPacketRoom::kControlRoom &&
        alignof(T) <= alignof(std::max_align_t)) {
      return reinterpret_cast<T*>(room_->SlotStorage(slot_));
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t /*n*/) {
    if (reinterpret_cast<unsigned char*>(p) != room_->SlotStorage(slot_))
      ::operator delete(p);
    room_->FreeSlot(slot_);
  }

  bool operator==(const NBRRtpRoomSlotAllocator& other) const {
    return room_ == other.room_ && slot_ == other.slot_;
  }
  bool operator!=(const NBRRtpRoomSlotAllocator& other) const {
    return !(*this == other);
  }

 private:
  template <typename U>
  friend class NBRRtpRoomSlotAllocator;
  NBRRtpPacketRoom* room_;
  NBRRtpPacketRoom::Slot slot_;
};

namespace rtp_packet_pool {

// Under AddressSanitizer a slot's octets are readable only within the
// capacity of the block living there, so that an access past a block's end
// is reported as it was when each block had a heap allocation of its own.
void PoisonOctets(uint8_t* octets, size_t n) {
#if defined(NBR_RTP_ROOM_ASAN)
  ASAN_POISON_MEMORY_REGION(octets, n);
#else
  (void)octets;
  (void)n;
#endif
}

void UnpoisonOctets(uint8_t* octets, size_t n) {
#if defined(NBR_RTP_ROOM_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(octets, n);
#else
  (void)octets;
  (void)n;
#endif
}

std::atomic<uint64_t> g_rooms_made{0};
std::atomic<uint64_t> g_rooms_existing{0};

// The process-wide free list. Never destroyed: rooms are released by
// static and thread-local destructors at exit too.
struct SharedRooms {
  std::mutex mutex;
  std::vector<NBRRtpPacketRoom*> rooms;
};

SharedRooms& Shared() {
  static SharedRooms* shared = [] {
    auto* s = new SharedRooms;
    s->rooms.reserve(NBRRtpPacketRoom::kSharedRooms);
    return s;
  }();
  return *shared;
}

// Moves rooms into the shared list, freeing those beyond its limit.
void GiveToShared(NBRRtpPacketRoom* const* rooms, size_t count) {
  size_t kept = 0;
  {
    SharedRooms& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    while (kept < count &&
           shared.rooms.size() < NBRRtpPacketRoom::kSharedRooms) {
      shared.rooms.push_back(rooms[kept++]);
    }
  }
  for (size_t i = kept; i < count; ++i)
    delete rooms[i];
}

// Set once the calling thread's free list is destroyed: rooms released
// later on that thread go to the shared list.
thread_local bool t_thread_rooms_gone = false;

struct ThreadRooms {
  ThreadRooms() { rooms.reserve(NBRRtpPacketRoom::kThreadRooms); }
  ~ThreadRooms() {
    t_thread_rooms_gone = true;
    GiveToShared(rooms.data(), rooms.size());
  }
  std::vector<NBRRtpPacketRoom*> rooms;
};

ThreadRooms* LocalRooms() {
  if (t_thread_rooms_gone)
    return nullptr;
  thread_local ThreadRooms rooms;
  return &rooms;
}

NBRRtpPacketRoom* AcquireRoom() {
  ThreadRooms* local = LocalRooms();
  if (local && !local->rooms.empty()) {
    NBRRtpPacketRoom* room = local->rooms.back();
    local->rooms.pop_back();
    return room;
  }
  {
    SharedRooms& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.rooms.empty()) {
      NBRRtpPacketRoom* room = shared.rooms.back();
      shared.rooms.pop_back();
      // Refill the thread's list with up to half of it at once, so that a
      // thread making packets others release takes the lock once a batch.
      size_t batch = NBRRtpPacketRoom::kThreadRooms / 2;
      while (local && batch-- > 0 && !shared.rooms.empty()) {
        local->rooms.push_back(shared.rooms.back());
        shared.rooms.pop_back();
      }
      return room;
    }
  }
  return new (std::nothrow) NBRRtpPacketRoom();
}

void ReturnRoom(NBRRtpPacketRoom* room) {
  ThreadRooms* local = LocalRooms();
  if (!local) {
    GiveToShared(&room, 1);
    return;
  }
  if (local->rooms.size() >= NBRRtpPacketRoom::kThreadRooms) {
    const size_t half = local->rooms.size() / 2;
    GiveToShared(local->rooms.data() + half, local->rooms.size() - half);
    local->rooms.resize(half);
  }
  local->rooms.push_back(room);
}

}  // namespace rtp_packet_pool

NBRRtpPacketBuffer::NBRRtpPacketBuffer(NBRRtpPacketRoom* room)
    : NBRBuffer(kRtpPacket, room->TakeInfo()), room_(room) {
  memories().swap(room->memories_);
  room->handed_info_ = info();
}

NBRRtpPacketBuffer::~NBRRtpPacketBuffer() {
  // The blocks are released now; the list keeps its capacity and the info
  // record its storage for the room's next packet.
  memories().clear();
  room_->memories_.swap(memories());
  if (info() != nullptr && info() == room_->handed_info_)
    room_->info_ = take_info();
  room_->handed_info_ = nullptr;
}

void* NBRRtpPacketBuffer::operator new(size_t /*size*/,
                                       NBRRtpPacketRoom* room) noexcept {
  *reinterpret_cast<NBRRtpPacketRoom**>(room->buffer_storage_) = room;
  return room->buffer_storage_ + kHeaderSize;
}

void NBRRtpPacketBuffer::operator delete(void* p) noexcept {
  if (!p)
    return;
  // The header before the object names its room.
  unsigned char* raw = static_cast<unsigned char*>(p) - kHeaderSize;
  (*reinterpret_cast<NBRRtpPacketRoom**>(raw))->ReleasePiece();
}

void NBRRtpPacketBuffer::operator delete(void* /*p*/,
                                         NBRRtpPacketRoom* room) noexcept {
  // A constructor that failed in the room: the room's piece goes.
  room->ReleasePiece();
}

NBRRtpPacketRoom::NBRRtpPacketRoom() {
  rtp_packet_pool::g_rooms_made.fetch_add(1, std::memory_order_relaxed);
  rtp_packet_pool::g_rooms_existing.fetch_add(1, std::memory_order_relaxed);
  memories_.reserve(3);
  rtp_packet_pool::PoisonOctets(SlotOctets(kHeaderSlot), kHeaderRoom);
  rtp_packet_pool::PoisonOctets(SlotOctets(kPayloadSlot), kPayloadRoom);
}

NBRRtpPacketRoom::~NBRRtpPacketRoom() {
  rtp_packet_pool::UnpoisonOctets(SlotOctets(kHeaderSlot), kHeaderRoom);
  rtp_packet_pool::UnpoisonOctets(SlotOctets(kPayloadSlot), kPayloadRoom);
  rtp_packet_pool::g_rooms_existing.fetch_sub(1, std::memory_order_relaxed);
}

std::unique_ptr<NBRBuffer> NBRRtpPacketRoom::NewBuffer() {
  NBRRtpPacketRoom* room = rtp_packet_pool::AcquireRoom();
  if (room == nullptr)
    return nullptr;
  room->pieces_.store(1, std::memory_order_relaxed);
  return std::unique_ptr<NBRBuffer>(new (room) NBRRtpPacketBuffer(room));
}

std::unique_ptr<NBRBufferInfo> NBRRtpPacketRoom::TakeInfo() {
  std::unique_ptr<NBRBufferInfo> info = std::move(info_);
  if (!info)
    return info;
  // Reset to a new packet's record; the two lists keep their storage.
  auto* packet_info = static_cast<NBRRtpPacketInfo*>(info.get());
  RtpExtensionMap map = std::move(packet_info->extension_map);
  std::vector<RtpExtensionEntry> entries =
      std::move(packet_info->extension_entries);
  *packet_info = NBRRtpPacketInfo();
  map.clear();
  entries.clear();
  packet_info->extension_map = std::move(map);
  packet_info->extension_entries = std::move(entries);
  return info;
}

unsigned char* NBRRtpPacketRoom::SlotStorage(Slot slot) {
  return slot == kHeaderSlot ? header_slot_ : payload_slot_;
}

uint8_t* NBRRtpPacketRoom::SlotOctets(Slot slot) {
  return SlotStorage(slot) + kControlRoom;
}

std::shared_ptr<NBRCpuMemory> NBRRtpPacketRoom::NewBlock(Slot slot,
                                                         size_t capacity) {
  const size_t room = slot == kHeaderSlot ? kHeaderRoom : kPayloadRoom;
  if (capacity > room || slot_taken_[slot].load(std::memory_order_acquire))
    return nullptr;
  slot_taken_[slot].store(true, std::memory_order_relaxed);
  // The holder of the room's buffer holds a piece, so the count is not 0.
  pieces_.fetch_add(1, std::memory_order_relaxed);
  rtp_packet_pool::UnpoisonOctets(SlotOctets(slot), capacity);
  return std::allocate_shared<NBRCpuMemory>(
      NBRRtpRoomSlotAllocator<NBRCpuMemory>(this, slot), SlotOctets(slot),
      static_cast<uint64_t>(capacity), false);
}

void NBRRtpPacketRoom::FreeSlot(Slot slot) {
  rtp_packet_pool::PoisonOctets(
      SlotOctets(slot), slot == kHeaderSlot ? kHeaderRoom : kPayloadRoom);
  slot_taken_[slot].store(false, std::memory_order_release);
  ReleasePiece();
}

void NBRRtpPacketRoom::ReleasePiece() {
  if (pieces_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    rtp_packet_pool::ReturnRoom(this);
}

uint64_t NBRRtpPacketRoom::RoomsMadeForTesting() {
  return rtp_packet_pool::g_rooms_made.load();
}

uint64_t NBRRtpPacketRoom::RoomsExistingForTesting() {
  return rtp_packet_pool::g_rooms_existing.load();
}

size_t NBRRtpPacketRoom::ThreadFreeRoomsForTesting() {
  rtp_packet_pool::ThreadRooms* local = rtp_packet_pool::LocalRooms();
  return local ? local->rooms.size() : 0;
}

size_t NBRRtpPacketRoom::SharedFreeRoomsForTesting() {
  rtp_packet_pool::SharedRooms& shared = rtp_packet_pool::Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.rooms.size();
}

}  // namespace nbr
