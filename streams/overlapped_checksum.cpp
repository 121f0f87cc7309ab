// A large stream's checksum taken on a thread while it is decoded into a
// mapped buffer (overlapped_checksum.h).
#include "overlapped_checksum.h"

#include <sys/mman.h>

namespace mird_streams {

// In huge pages where the kernel has them: a buffer of hundreds of megabytes
// then costs a few hundred page faults, not tens of thousands.
mapped_buffer::mapped_buffer(std::uint64_t wanted) {
    void* const mapping =
        ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return;
    }
    bytes = static_cast<unsigned char*>(mapping);
    size = wanted;
#ifdef MADV_HUGEPAGE
    ::madvise(mapping, wanted, MADV_HUGEPAGE);
#endif
}

mapped_buffer::~mapped_buffer() {
    if (bytes != nullptr) {
        ::munmap(bytes, size);
    }
}

overlapped_checksum::overlapped_checksum(const unsigned char* bytes,
                                         mird_containers::check_kind kind)
    : bytes_(bytes), kind_(kind), thread_([this] { sum_all(); }) {}

overlapped_checksum::~overlapped_checksum() {
    finish();
}

void overlapped_checksum::sum_all() {
    std::uint32_t sum = mird_containers::checksum_initial(kind_);
    for (;;) {
        const unsigned char* from = nullptr;
        std::uint64_t count = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> held(lock_);
            more_.wait(held, [&] { return ready_ > done_ || finished_; });
            from = bytes_ + done_;
            count = ready_ - done_;
            last = finished_;
        }
        // Summed outside the lock: the decoder writes only past ready_, and
        // moves bytes_ only once done_ has caught up.
        sum = mird_containers::checksum_update(kind_, sum, from, count);
        {
            const std::lock_guard<std::mutex> held(lock_);
            done_ += count;
        }
        summed_.notify_one();
        if (last) {
            break;
        }
    }
    value_ = sum;
}

void overlapped_checksum::restart_at(const unsigned char* bytes) {
    std::unique_lock<std::mutex> held(lock_);
    summed_.wait(held, [&] { return done_ == ready_; });
    bytes_ = bytes;
    done_ = 0;
    ready_ = 0;
}

void overlapped_checksum::ready_up_to(std::uint64_t produced) {
    {
        const std::lock_guard<std::mutex> held(lock_);
        ready_ = produced;
    }
    more_.notify_one();
}

std::uint32_t overlapped_checksum::finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> held(lock_);
            finished_ = true;
        }
        more_.notify_one();
        thread_.join();
    }
    return value_;
}

} // namespace mird_streams
