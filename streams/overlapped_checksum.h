// The checksum of a large stream's bytes taken while it is decoded: the
// buffer it is decoded into, straight from the kernel in huge pages where it
// has them, and a thread that sums each block's bytes once the decoder has
// finished them, so that checksumming overlaps the decoding instead of
// following it. Only for streams large enough that the thread and the
// mapping pay for themselves (checked_stream.cpp says where that starts).
// Internal to the stream layer.
#ifndef MIRD_STREAMS_OVERLAPPED_CHECKSUM_H
#define MIRD_STREAMS_OVERLAPPED_CHECKSUM_H

#include "containers/checksum.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mird_streams {

// Memory for a decode into a buffer, never zeroed by us: the decoder writes
// every byte it produces before it reads it. bytes is null when the mapping
// could not be had.
struct mapped_buffer {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;

    explicit mapped_buffer(std::uint64_t wanted);
    ~mapped_buffer();
    mapped_buffer(const mapped_buffer&) = delete;
    mapped_buffer& operator=(const mapped_buffer&) = delete;
};

// The thread and what it shares with the decoding side. Started by the
// constructor; told to finish and joined by finish() or, on every other way
// out (an event function may throw std::bad_alloc), by the destructor: a
// joinable std::thread destroyed would end the program.
class overlapped_checksum {
  public:
    overlapped_checksum(const unsigned char* bytes, mird_containers::check_kind kind);
    ~overlapped_checksum();
    overlapped_checksum(const overlapped_checksum&) = delete;
    overlapped_checksum& operator=(const overlapped_checksum&) = delete;

    // The decoder has finished the first `produced` bytes.
    void ready_up_to(std::uint64_t produced);
    // Waits until every byte made ready is summed, then goes on with the
    // bytes at `bytes`, none of them ready yet: for a decode that reuses its
    // buffer, which may then be written over.
    void restart_at(const unsigned char* bytes);
    // Sums what is ready, joins the thread, and returns the checksum of the
    // bytes made ready (on success, every byte).
    std::uint32_t finish();

  private:
    void sum_all();

    const unsigned char* bytes_;
    mird_containers::check_kind kind_;
    std::mutex lock_;
    std::condition_variable more_;
    std::condition_variable summed_; // done_ has caught up with ready_
    std::uint64_t ready_ = 0;        // guarded by lock_
    std::uint64_t done_ = 0;         // summed of bytes_; guarded by lock_, done_ <= ready_
    bool finished_ = false;          // guarded by lock_
    std::uint32_t value_ = 0;        // written by the thread, read once it is joined
    std::thread thread_;
};

} // namespace mird_streams

#endif
