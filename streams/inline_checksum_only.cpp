// overlapped_checksum.h where there are no threads (the page's module): no
// mapping is ever had, so every stream is checksummed inline or from its
// events, and the checksum, were it asked for, is taken when it finishes.
#include "overlapped_checksum.h"

namespace mird_streams {

mapped_buffer::mapped_buffer(std::uint64_t) {}

mapped_buffer::~mapped_buffer() = default;

overlapped_checksum::overlapped_checksum(const unsigned char* bytes,
                                         mird_containers::check_kind kind)
    : bytes_(bytes), kind_(kind), value_(mird_containers::checksum_initial(kind)) {}

overlapped_checksum::~overlapped_checksum() = default;

void overlapped_checksum::sum_all() {}

void overlapped_checksum::ready_up_to(std::uint64_t produced) {
    ready_ = produced;
}

// value_ holds the sum of the buffers before this one.
void overlapped_checksum::restart_at(const unsigned char* bytes) {
    value_ = mird_containers::checksum_update(kind_, value_, bytes_, ready_);
    bytes_ = bytes;
    ready_ = 0;
}

std::uint32_t overlapped_checksum::finish() {
    if (!finished_) {
        finished_ = true;
        value_ = mird_containers::checksum_update(kind_, value_, bytes_, ready_);
    }
    return value_;
}

} // namespace mird_streams
