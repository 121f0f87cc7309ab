// One raw DEFLATE stream decoded with events into blocks, a failure,
// histograms and a checksum (stream_analysis.h).
#include "stream_analysis.h"

#include "containers/event_checksum.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <thread>

namespace {

struct analysis_run {
    const unsigned char* data;
    const analysis_options& options;
    const analysis_sink* sink;
    stream_analysis& out;
    mird_containers::event_checksum* window; // null when no checksum is wanted
    // A stored block's data, reported with its header and added at its end.
    std::uint64_t stored_byte = 0;
    unsigned stored_len = 0;
};

// mird_with_events, or with a history mird_resume from the stream's first
// bit: the same decode, whose matches may also reach into the history.
int decode_with_events(unsigned char* dst, std::uint64_t* produced, const unsigned char* data,
                       std::uint64_t* consumed, const mird_events* events,
                       const analysis_options& options) {
    if (options.history_size == 0) {
        return mird_with_events(dst, produced, data, consumed, events);
    }
    mird_start start{};
    start.kind = MIRD_START_HEADER;
    start.history = options.history;
    start.history_size = options.history_size;
    return mird_resume(dst, produced, data, consumed, &start, events);
}

analysis_run& run_of(void* context) {
    return *static_cast<analysis_run*>(context);
}

int on_block(void* context, const mird_block* b) {
    analysis_run& run = run_of(context);
    block_summary summary{};
    summary.index = b->index;
    summary.bit = b->bit;
    summary.header_bits = b->header_bits;
    summary.out = b->out;
    summary.type = b->type;
    summary.final = b->final != 0;
    summary.len = b->len;
    summary.nlen = b->nlen;
    summary.data_byte = b->data_byte;
    summary.hlit = b->hlit;
    summary.hdist = b->hdist;
    summary.hclen = b->hclen;
    run.out.blocks.push_back(summary);
    if (b->type == MIRD_BLOCK_STORED) {
        run.stored_byte = b->data_byte;
        run.stored_len = b->len;
    }
    if (run.options.headers && b->type == MIRD_BLOCK_DYNAMIC) {
        header_lengths lengths;
        lengths.block = b->index;
        std::memcpy(lengths.codelen.data(), b->codelen_lengths, lengths.codelen.size());
        lengths.litlen.assign(b->litlen_lengths, b->litlen_lengths + b->hlit + 257);
        lengths.dist.assign(b->dist_lengths, b->dist_lengths + b->hdist + 1);
        run.out.headers.push_back(std::move(lengths));
    }
    if (run.sink != nullptr && run.sink->block != nullptr) {
        run.sink->block(run.sink->context, *b);
    }
    return 0;
}

int on_literal(void* context, const mird_literal* l) {
    analysis_run& run = run_of(context);
    if (run.window != nullptr) {
        mird_containers::event_checksum_literal(*run.window, static_cast<unsigned char>(l->value));
    }
    if (run.options.stats) {
        ++run.out.stats.literal_bytes[l->value];
        run.out.stats.literal_bits += l->bits;
    }
    if (run.sink != nullptr && run.sink->literal != nullptr) {
        run.sink->literal(run.sink->context, *l, run.out.blocks.back().index);
    }
    return 0;
}

int on_match(void* context, const mird_match* m) {
    analysis_run& run = run_of(context);
    // (A match that reaches too far, reported before it is refused, adds
    // nothing to the window.)
    if (run.window != nullptr) {
        mird_containers::event_checksum_match(*run.window, m->length, m->distance);
    }
    if (run.options.stats) {
        stream_stats& stats = run.out.stats;
        ++stats.match_lengths[m->length];
        ++stats.match_distances[m->distance];
        stats.match_bits += m->bits;
        stats.match_bytes += m->length;
    }
    if (run.sink != nullptr && run.sink->match != nullptr) {
        run.sink->match(run.sink->context, *m, run.out.blocks.back().index);
    }
    return 0;
}

int on_block_end(void* context, const mird_block_end* e) {
    analysis_run& run = run_of(context);
    block_summary& block = run.out.blocks.back();
    block.ended = true;
    block.end_bit = e->bit;
    block.out_bytes = e->out_bytes;
    block.literals = e->literals;
    block.matches = e->matches;
    block.end_bits = e->end_bits;
    if (run.window != nullptr && block.type == MIRD_BLOCK_STORED) {
        mird_containers::event_checksum_stored(*run.window, run.data + run.stored_byte,
                                               run.stored_len);
    }
    if (run.sink != nullptr && run.sink->block_end != nullptr) {
        run.sink->block_end(run.sink->context, block);
    }
    return 0;
}

void on_failure(void* context, const mird_failure* f) {
    analysis_run& run = run_of(context);
    run.out.failed = true;
    run.out.failure = *f;
}

} // namespace

namespace {

// The bytes a decode that ran short had produced: mird does not write its
// counts back then, so they are counted from the events of a second decode,
// in measuring mode (only streams that fail pay for it).
struct produced_count {
    std::uint64_t bytes = 0;
    std::uint64_t history = 0; // bytes before the stream that matches may reach
};

int count_literal(void* context, const mird_literal*) {
    ++static_cast<produced_count*>(context)->bytes;
    return 0;
}

int count_match(void* context, const mird_match* m) {
    // A match that reaches too far is reported, then refused.
    produced_count& count = *static_cast<produced_count*>(context);
    if (m->distance <= m->out + count.history) {
        count.bytes += m->length;
    }
    return 0;
}

// A stored block's bytes, at its end (a block of tokens with none produced
// nothing, which adds nothing either).
int count_stored(void* context, const mird_block_end* e) {
    if (e->literals == 0 && e->matches == 0) {
        static_cast<produced_count*>(context)->bytes += e->out_bytes;
    }
    return 0;
}

std::uint64_t produced_before_running_short(const unsigned char* data, std::uint64_t size,
                                            const analysis_options& options) {
    produced_count count;
    count.history = options.history_size;
    mird_events events{};
    events.context = &count;
    events.literal = count_literal;
    events.match = count_match;
    events.block_end = count_stored;
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    decode_with_events(nullptr, &produced, data, &consumed, &events, options);
    return count.bytes;
}

// The counts of a decode: as mird wrote them back, or on 1 and 2, which
// leave them untouched, the bytes produced until it ran short and the whole
// input.
void set_counts(stream_analysis& out, std::uint64_t produced, std::uint64_t consumed,
                const unsigned char* data, std::uint64_t size, const analysis_options& options) {
    if (out.result == MIRD_NO_ROOM || out.result == MIRD_NO_INPUT) {
        out.produced = produced_before_running_short(data, size, options);
        out.consumed = size;
        return;
    }
    out.produced = produced;
    out.consumed = consumed;
}

// Memory for a decode into a buffer, straight from the kernel and in huge
// pages where it has them: a 100 MB buffer then costs 50 page faults, not
// 25000 (some 50 ms on this machine class). Never zeroed by us: the decoder
// writes every byte it produces before it reads it.
struct mapped_buffer {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;

    explicit mapped_buffer(std::uint64_t wanted) {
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
    ~mapped_buffer() {
        if (bytes != nullptr) {
            ::munmap(bytes, size);
        }
    }
    mapped_buffer(const mapped_buffer&) = delete;
    mapped_buffer& operator=(const mapped_buffer&) = delete;
};

// The checksum of a buffer's bytes, taken on a thread of its own block by
// block as the decoder finishes them, so that checksumming 100 MB (some 50 ms
// here) overlaps the decoding instead of following it.
struct buffer_checksum {
    const unsigned char* bytes;
    mird_containers::check_kind kind;
    // The analysis whose functions these follow.
    analysis_run* run;

    std::mutex lock;
    std::condition_variable more;
    std::uint64_t ready = 0; // bytes the decoder has finished; guarded by `lock`
    bool finished = false;   // the decoder is done; guarded by `lock`
    std::uint32_t value;     // the checksum, once the thread is joined

    void checksum_all() {
        std::uint32_t sum = mird_containers::checksum_initial(kind);
        std::uint64_t done = 0;
        for (;;) {
            std::uint64_t upto = 0;
            bool last = false;
            {
                std::unique_lock<std::mutex> held(lock);
                more.wait(held, [&] { return ready > done || finished; });
                upto = ready;
                last = finished;
            }
            sum = mird_containers::checksum_update(kind, sum, bytes + done, upto - done);
            done = upto;
            if (last) {
                break;
            }
        }
        value = sum;
    }
    void finish_up_to(std::uint64_t produced, bool final) {
        {
            const std::lock_guard<std::mutex> held(lock);
            ready = produced;
            finished = final;
        }
        more.notify_one();
    }
};

int checksum_block_end(void* context, const mird_block_end* e) {
    auto& sum = *static_cast<buffer_checksum*>(context);
    on_block_end(sum.run, e);
    sum.finish_up_to(sum.run->out.blocks.back().out + e->out_bytes, false);
    return 0;
}

int checksum_block(void* context, const mird_block* b) {
    return on_block(static_cast<buffer_checksum*>(context)->run, b);
}
int checksum_literal(void* context, const mird_literal* l) {
    return on_literal(static_cast<buffer_checksum*>(context)->run, l);
}
int checksum_match(void* context, const mird_match* m) {
    return on_match(static_cast<buffer_checksum*>(context)->run, m);
}
void checksum_failure(void* context, const mird_failure* f) {
    on_failure(static_cast<buffer_checksum*>(context)->run, f);
}

// The thread that runs a buffer_checksum, told to finish and joined on every
// way out of the decode: an event function may throw (std::bad_alloc, when the
// block list outgrows memory), and a joinable std::thread destroyed ends the
// program instead of letting the caller report "out of memory".
struct checksum_thread {
    buffer_checksum& sum;
    std::thread thread;

    explicit checksum_thread(buffer_checksum& s) : sum(s), thread([&s] { s.checksum_all(); }) {}
    // The bytes of the blocks that ended are all the checksum covers; on
    // success, that is every byte.
    void finish() {
        if (thread.joinable()) {
            sum.finish_up_to(sum.ready, true);
            thread.join();
        }
    }
    ~checksum_thread() { finish(); }
    checksum_thread(const checksum_thread&) = delete;
    checksum_thread& operator=(const checksum_thread&) = delete;
};

// Decodes into a buffer of options.size_hint bytes and checksums it there.
// Returns false, with `out` to be thrown away, if the stream does not fit
// (or the buffer cannot be had).
bool analyse_into_buffer(const unsigned char* data, std::uint64_t size,
                         const analysis_options& options, stream_analysis& out) {
    mapped_buffer buffer(options.size_hint);
    if (buffer.bytes == nullptr) {
        return false;
    }
    if (options.stats) {
        out.stats.match_distances.assign(32769, 0);
    }
    analysis_run run{data, options, nullptr, out, nullptr};
    buffer_checksum sum{buffer.bytes, options.checksum, &run, {}, {}, 0, false, 0};
    checksum_thread checksummer(sum);
    mird_events events{};
    events.context = &sum;
    events.block = checksum_block;
    events.literal = options.stats ? checksum_literal : nullptr;
    events.match = options.stats ? checksum_match : nullptr;
    events.block_end = checksum_block_end;
    events.failure = checksum_failure;
    std::uint64_t produced = options.size_hint;
    std::uint64_t consumed = size;
    out.result = decode_with_events(buffer.bytes, &produced, data, &consumed, &events, options);
    checksummer.finish();
    if (out.result == MIRD_NO_ROOM) {
        return false;
    }
    set_counts(out, produced, consumed, data, size, options);
    if (out.result == MIRD_OK) {
        out.checksum = sum.value;
        out.checksum_known = true;
    }
    return true;
}

} // namespace

stream_analysis analyse_stream(const unsigned char* data, std::uint64_t size,
                               const analysis_options& options, const analysis_sink* sink) {
    // Not with a listing: if the stream did not fit, its listing would have
    // gone out in part already.
    if (options.checksum != mird_containers::check_kind::none && options.size_hint > 0 &&
        options.size_hint <= options.max_buffer && sink == nullptr) {
        stream_analysis out{};
        if (analyse_into_buffer(data, size, options, out)) {
            return out;
        }
    }
    stream_analysis out{};
    if (options.stats) {
        out.stats.match_distances.assign(32769, 0);
    }
    // 64 KiB: on the heap, not the stack.
    const bool checksum = options.checksum != mird_containers::check_kind::none;
    auto window = checksum ? std::make_unique<mird_containers::event_checksum>() : nullptr;
    if (window) {
        mird_containers::event_checksum_start(*window, options.checksum);
        mird_containers::event_checksum_history(*window, options.history, options.history_size);
    }
    analysis_run run{data, options, sink, out, window.get()};

    const bool literals =
        checksum || options.stats || (sink != nullptr && sink->literal != nullptr);
    mird_events events{};
    events.context = &run;
    events.block = on_block;
    events.literal = literals ? on_literal : nullptr;
    events.match = on_match;
    events.block_end = on_block_end;
    events.failure = on_failure;
    std::uint64_t produced = 0;
    std::uint64_t consumed = size;
    out.result = decode_with_events(nullptr, &produced, data, &consumed, &events, options);
    set_counts(out, produced, consumed, data, size, options);
    if (window && out.result == MIRD_OK) {
        out.checksum = mird_containers::event_checksum_finish(*window);
        out.checksum_known = true;
    }
    return out;
}

double bits_per_byte(const block_summary& block) {
    if (!block.ended || block.out_bytes == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(block.end_bit - block.bit) / static_cast<double>(block.out_bytes);
}

const char* block_type_name(int type) {
    switch (type) {
    case MIRD_BLOCK_STORED:
        return "stored";
    case MIRD_BLOCK_FIXED:
        return "fixed";
    case MIRD_BLOCK_DYNAMIC:
        return "dynamic";
    default:
        return "reserved";
    }
}
