// The comparison behind --diff (diff_compare.h): on each side a thread walks
// the file to its chosen stream and decodes it with the checked decode,
// whose sink turns RFC 1951 §3.2.5's literals and length/distance pairs, and
// stored blocks, into tokens, rebuilds the bytes they decode to in a ring,
// and hands both over in batches; the calling thread takes the batches of
// whichever side is behind in decoded offset and walks the two parses in
// step.
#include "diff_compare.h"

#include "streams/checked_stream.h"
#include "streams/stream_walk.h"

#include <array>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mird_inspect {

using namespace mird_containers;

namespace {

// Some tokens of a parse and the bytes decoded before the last of them
// that no earlier batch held.
struct batch {
    std::vector<parse_token> tokens;
    std::vector<unsigned char> bytes;
};

// How a side's decode ended, once it has.
struct side_end {
    bool found = false;     // a stream was chosen and decoded
    bool chosen = false;    // the selection chose a stream, decodable or not
    bool no_memory = false; // an allocation failed on the side's thread
    parse_totals totals{};  // of the parse, with the result
};

// The queue between one side's thread and the comparison. Invariant:
// queued <= DIFF_QUEUE_BATCHES; the batches in slots[first ...] in order.
class side_queue {
  public:
    // The side's thread: hands over a batch, waiting while the queue is
    // full. Once the comparison has given up (cancel) there is no one to
    // take it: std::bad_alloc, which the walk catches as it catches any
    // allocation that fails, ends the decode there (run_side knows it for
    // what it is).
    void put(batch& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return queued_ < DIFF_QUEUE_BATCHES || cancelled_; });
        if (cancelled_) {
            throw std::bad_alloc();
        }
        std::swap(slots_[(first_ + queued_) % DIFF_QUEUE_BATCHES], b);
        ++queued_;
        b.tokens.clear();
        b.bytes.clear();
        ready_.notify_one();
    }
    // The side's thread, once a stream is chosen: the comparison may start.
    void found() {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        ready_.notify_one();
    }
    // The side's thread, last: how it ended.
    void finish(const side_end& end) {
        std::lock_guard<std::mutex> lock(mutex_);
        end_ = end;
        finished_ = true;
        ready_.notify_one();
    }
    // The comparison: waits until a stream was chosen or the side ended;
    // true for a stream.
    bool wait_found() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return started_ || finished_; });
        return started_;
    }
    // The comparison: the next batch into `b` (whose buffers it gives back),
    // or false once the side has ended and every batch is taken.
    bool take(batch& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return queued_ > 0 || finished_; });
        if (queued_ == 0) {
            return false;
        }
        std::swap(slots_[first_], b);
        first_ = (first_ + 1) % DIFF_QUEUE_BATCHES;
        --queued_;
        room_.notify_one();
        return true;
    }
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        room_.notify_one();
    }
    bool cancelled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }
    // The comparison, after the side's thread has ended.
    const side_end& end() const { return end_; }

  private:
    std::mutex mutex_;
    std::condition_variable ready_; // a batch, a chosen stream or the end
    std::condition_variable room_;  // a free slot, or cancelled
    std::array<batch, DIFF_QUEUE_BATCHES> slots_;
    std::size_t first_ = 0;
    std::size_t queued_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    side_end end_;
};

// The bytes a side rebuilds from its tokens: matches reach back 32 KiB, and
// a token's bytes wait here until the next token shows the decoder made
// them, so one stored block (65535 bytes) besides.
constexpr std::size_t RING_SIZE = std::size_t{1} << 17;
static_assert(RING_SIZE >= 32768 + 65535 + 258, "a match's history and one token's bytes");

// One side's decode: the sink's functions, on the side's thread.
struct side_decoder {
    const unsigned char* data = nullptr; // the stream's DEFLATE bytes
    std::uint64_t data_size = 0;
    side_queue& queue;
    batch pending;
    std::vector<unsigned char>& ring; // RING_SIZE bytes, the side's thread's own
    std::uint64_t made = 0;           // bytes rebuilt
    std::uint64_t sent = 0;           // of those, the bytes put in a batch
    parse_totals totals{};
    std::uint64_t last_end_bit = 0;

    side_decoder(side_queue& q, std::vector<unsigned char>& r) : queue(q), ring(r) {}

    // Puts the rebuilt bytes before `upto` in the batch.
    void send_bytes(std::uint64_t upto) {
        const std::uint64_t end = upto < made ? upto : made;
        while (sent < end) {
            // Up to the ring's end at most, then from its start.
            const std::size_t from = sent % RING_SIZE;
            const std::uint64_t left = end - sent;
            const std::size_t count =
                left < RING_SIZE - from ? static_cast<std::size_t>(left) : RING_SIZE - from;
            const auto first = ring.begin() + static_cast<std::ptrdiff_t>(from);
            pending.bytes.insert(pending.bytes.end(), first,
                                 first + static_cast<std::ptrdiff_t>(count));
            sent += count;
        }
    }
    void add(const parse_token& t) {
        // The token starts where the decoder's output stood: every byte
        // before it was made.
        send_bytes(t.out);
        pending.tokens.push_back(t);
        ++totals.tokens;
        if (pending.tokens.size() >= DIFF_BATCH_TOKENS ||
            pending.bytes.size() >= DIFF_BATCH_BYTES) {
            queue.put(pending);
        }
    }
    void put_byte(unsigned char byte) {
        ring[made % RING_SIZE] = byte;
        ++made;
    }
    void on_block(const mird_block& b) {
        if (b.type != MIRD_BLOCK_STORED) {
            return;
        }
        add({b.out, b.bit, b.len, 0, 'S'});
        // What the stream holds of the data; a block cut short or refused
        // is cut to what the decoder made at the end.
        const std::uint64_t start = b.data_byte < data_size ? b.data_byte : data_size;
        const std::uint64_t have = data_size - start < b.len ? data_size - start : b.len;
        for (std::uint64_t k = 0; k < have; ++k) {
            put_byte(data[start + k]);
        }
    }
    void on_literal(const mird_literal& l, std::uint64_t) {
        add({l.out, l.bit, l.value, 0, 'L'});
        ++totals.literals;
        put_byte(static_cast<unsigned char>(l.value));
    }
    void on_match(const mird_match& m, std::uint64_t) {
        // RFC 1951's distances run to 32768.
        static_assert(32768 <= UINT16_MAX);
        add({m.out, m.bit, m.length, static_cast<std::uint16_t>(m.distance), 'M'});
        ++totals.matches;
        totals.match_bytes += m.length;
        // A match reaching before the first byte is refused by the decoder:
        // its bytes are cut at the end, whatever they are here.
        const std::size_t to = made % RING_SIZE;
        const std::size_t from = (made - m.distance) % RING_SIZE;
        if (made >= m.distance && from < to && to + m.length <= RING_SIZE) {
            // Not across the ring's end: the bytes repeat every `distance`,
            // so each copy may take all that is there, a whole number of
            // periods back, and the copies double.
            unsigned step = m.distance;
            for (unsigned k = 0; k < m.length;) {
                const unsigned n = m.length - k < step ? m.length - k : step;
                std::memcpy(ring.data() + to + k, ring.data() + to + k - step, n);
                k += n;
                step = k + m.distance;
            }
            made += m.length;
            return;
        }
        for (unsigned k = 0; k < m.length; ++k) {
            put_byte(made >= m.distance ? ring[(made - m.distance) % RING_SIZE] : 0);
        }
    }
    void on_block_end(const mird_streams::block_summary& b) { last_end_bit = b.end_bit; }
};

// What a side's walk shares with its decode function.
struct side_run {
    side_queue& queue;
    side_end end;
};

int decode_chosen(void* context, const stream_info& info, mird_streams::stream_outcome& outcome) {
    side_run& run = *static_cast<side_run*>(context);
    run.queue.found();
    run.end.found = true;
    // Bytes before `made` are all written before they are read, so the
    // ring of the thread's last comparison serves as it is.
    static thread_local std::vector<unsigned char> ring;
    ring.resize(RING_SIZE);
    side_decoder decoder(run.queue, ring);
    decoder.data = info.data;
    decoder.data_size = info.data_size;
    const mird_streams::stream_sink sink = mird_streams::sink_for(decoder);
    mird_streams::decode_wants wants;
    wants.blocks = false; // memory that does not grow with the stream
    const mird_streams::checked_stream stream =
        mird_streams::decode_checked(info.data, info.data_size, {}, wants, &sink);
    decoder.send_bytes(stream.produced);
    run.queue.put(decoder.pending);
    parse_totals& t = decoder.totals;
    t.result = stream.result;
    // Up to the end of the last block decoded, or for a stream that fails,
    // up to where the decoder found the fault: where its parse stops.
    t.bits = stream.failed ? stream.failure.bit : decoder.last_end_bit;
    t.out_bytes = stream.produced < decoder.made ? stream.produced : decoder.made;
    run.end.totals = t;
    outcome.decode = mird_streams::walk_record(stream);
    return 1; // the first chosen stream is the one compared
}

// A side's thread: the walk to its stream and the decode, then the end.
void run_side(const diff_side& side, side_queue& queue) {
    side_run run{queue, {}};
    run.end.totals.result = MIRD_NO_INPUT;
    try {
        mird_streams::stream_handler handler;
        handler.context = &run;
        handler.decode = decode_chosen;
        handler.selection = side.selection;
        const walk_summary summary =
            mird_streams::walk_streams(side.file, side.size, side.kind, handler);
        run.end.no_memory = summary.result == walk_result::no_memory && !queue.cancelled();
        run.end.chosen = run.end.found || summary.streams > 0;
    } catch (const std::bad_alloc&) {
        run.end.no_memory = !queue.cancelled();
    }
    queue.finish(run.end);
}

// The comparison's view of one side: the batch being read, and the bytes
// not yet compared with the other side's.
struct side_cursor {
    explicit side_cursor(side_queue& q) : queue(q) {}
    side_queue& queue;
    batch current;
    std::size_t next = 0; // in current.tokens
    bool ended = false;
    std::vector<unsigned char> bytes; // from `head` on, not yet compared
    std::size_t head = 0;

    // The next token, or null once the side has ended.
    const parse_token* peek() {
        while (next == current.tokens.size() && !ended) {
            next = 0;
            if (!queue.take(current)) {
                current.tokens.clear();
                current.bytes.clear();
                ended = true;
                break;
            }
            if (head > 0 && head == bytes.size()) {
                bytes.clear();
                head = 0;
            }
            bytes.insert(bytes.end(), current.bytes.begin(), current.bytes.end());
        }
        return next < current.tokens.size() ? &current.tokens[next] : nullptr;
    }
    std::size_t waiting() const { return bytes.size() - head; }
    void drop(std::size_t count) {
        head += count;
        if (head == bytes.size()) {
            bytes.clear();
            head = 0;
        } else if (head > bytes.size() / 2 && head > (std::size_t{1} << 16)) {
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }
};

// The decoded bytes of both sides, compared as they come.
struct byte_comparison {
    std::uint64_t compared = 0; // bytes the same in both
    bool differ = false;

    void step(side_cursor& a, side_cursor& b) {
        if (differ) {
            a.drop(a.waiting());
            b.drop(b.waiting());
            return;
        }
        const std::size_t n = a.waiting() < b.waiting() ? a.waiting() : b.waiting();
        const unsigned char* x = a.bytes.data() + a.head;
        const unsigned char* y = b.bytes.data() + b.head;
        std::size_t k = 0;
        if (n > 0 && std::memcmp(x, y, n) != 0) {
            while (x[k] == y[k]) {
                ++k;
            }
            differ = true;
        } else {
            k = n;
        }
        compared += k;
        a.drop(n);
        b.drop(n);
        // Once one side has ended with all its bytes compared, the other's
        // are needed no more.
        if (a.ended && a.waiting() == 0) {
            b.drop(b.waiting());
        }
        if (b.ended && b.waiting() == 0) {
            a.drop(a.waiting());
        }
    }
};

bool same_token(const parse_token& x, const parse_token& y) {
    return x.kind == y.kind && x.out == y.out && x.value == y.value && x.distance == y.distance;
}

// The two parses walked side by side by decoded offset.
struct token_comparison {
    diff_result& d;
    meeting_function meeting;
    void* context;
    bool parted = false; // the parses have parted once
    bool apart = false;  // the last pair looked at did not agree
    bool meeting_open = false;
    diff_meeting current{};

    void close_meeting() {
        if (meeting_open) {
            meeting_open = false;
            if (meeting != nullptr) {
                meeting(context, current);
            }
        }
    }
    void agree(const parse_token& x, const parse_token& y) {
        ++d.agreeing_tokens;
        if (!parted) {
            ++d.agreed_before_part;
            return;
        }
        if (apart) {
            apart = false;
            ++d.meetings;
            current = {x.out, x.bit, y.bit, 0, x.value, x.distance, x.kind};
            meeting_open = true;
        }
        ++current.tokens;
    }
    // The pair at x and y does not agree; either may be null at its side's
    // end (not both), whose bit offset is then `end_bit`.
    void part(const parse_token* x, const parse_token* y) {
        close_meeting();
        apart = true;
        if (parted) {
            return;
        }
        parted = true;
        d.parses_part = true;
        d.part_out = x != nullptr ? x->out : y->out;
        if (x != nullptr && y != nullptr && y->out < d.part_out) {
            d.part_out = y->out;
        }
        // The bit offsets of a side that has ended are known at the end.
        d.part_bit_a = x != nullptr ? x->bit : ~std::uint64_t{0};
        d.part_bit_b = y != nullptr ? y->bit : ~std::uint64_t{0};
        d.token_a = x != nullptr ? token_words(x->kind, x->value, x->distance) : "";
        d.token_b = y != nullptr ? token_words(y->kind, y->value, y->distance) : "";
    }
};

void compare_sides(side_cursor& a, side_cursor& b, diff_result& d, meeting_function meeting,
                   void* context) {
    byte_comparison bytes;
    token_comparison tokens{d, meeting, context};
    for (;;) {
        const parse_token* x = a.peek();
        const parse_token* y = b.peek();
        bytes.step(a, b);
        if (x == nullptr && y == nullptr) {
            break;
        }
        if (x != nullptr && y != nullptr && x->out == y->out) {
            if (same_token(*x, *y)) {
                tokens.agree(*x, *y);
            } else {
                tokens.part(x, y);
            }
            ++a.next;
            ++b.next;
        } else {
            tokens.part(x, y);
            // The side behind in decoded offset moves on, or the one that
            // has not ended.
            const bool a_moves = y == nullptr || (x != nullptr && x->out < y->out);
            ++(a_moves ? a.next : b.next);
        }
    }
    tokens.close_meeting();
    d.same_bytes = false;
    d.first_byte_apart = bytes.compared;
}

// A thread that runs one side's decode after another, kept from one
// comparison to the next: starting two threads for each costs more than a
// small comparison does.
class side_thread {
  public:
    ~side_thread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Starts run_side(side, queue) on the thread. Throws std::system_error
    // when there is no thread to be had.
    void start(const diff_side& side, side_queue& queue) {
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { serve(); });
        }
        std::lock_guard<std::mutex> lock(mutex_);
        side_ = &side;
        queue_ = &queue;
        wake_.notify_one();
    }
    // Waits until the side started last has ended.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return queue_ == nullptr; });
    }

  private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return queue_ != nullptr || quit_; });
            if (queue_ == nullptr) {
                return;
            }
            lock.unlock();
            run_side(*side_, *queue_);
            lock.lock();
            side_ = nullptr;
            queue_ = nullptr;
            done_.notify_one();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_; // a side to run, or quit
    std::condition_variable done_; // the side has ended
    const diff_side* side_ = nullptr;
    side_queue* queue_ = nullptr; // null while idle
    bool quit_ = false;
    std::thread thread_;
};

} // namespace

std::string token_words(char kind, unsigned value, unsigned distance) {
    char text[96];
    if (kind == 'L') {
        std::snprintf(text, sizeof text, "literal %02x", value);
    } else if (kind == 'M') {
        std::snprintf(text, sizeof text, "match %u at distance %u", value, distance);
    } else {
        std::snprintf(text, sizeof text, "stored block of %u bytes", value);
    }
    return text;
}

diff_status compare_streams(const diff_side& a, const diff_side& b, diff_result& out,
                            meeting_function meeting, void* context) {
    out = diff_result{};
    // The two threads serve one comparison at a time.
    static std::mutex one_at_a_time;
    static side_thread threads[2];
    const std::lock_guard<std::mutex> lock(one_at_a_time);
    side_queue queues[2];
    std::size_t started = 0;
    try {
        threads[0].start(a, queues[0]);
        ++started;
        threads[1].start(b, queues[1]);
        ++started;
    } catch (const std::system_error&) {
        // No thread to be had: a side that started runs to its end alone.
        for (std::size_t i = 0; i < started; ++i) {
            queues[i].cancel();
            threads[i].wait();
        }
        return diff_status::no_memory;
    }
    diff_status status = diff_status::compared;
    const bool found_a = queues[0].wait_found();
    const bool found_b = found_a && queues[1].wait_found();
    if (found_a && found_b) {
        try {
            side_cursor x(queues[0]);
            side_cursor y(queues[1]);
            compare_sides(x, y, out, meeting, context);
        } catch (const std::bad_alloc&) {
            status = diff_status::no_memory;
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        queues[i].cancel();
        threads[i].wait();
    }
    const side_end& end_a = queues[0].end();
    const side_end& end_b = queues[1].end();
    if (end_a.no_memory || end_b.no_memory) {
        return diff_status::no_memory;
    }
    if (!found_a) {
        return a.selection != nullptr && !end_a.chosen ? diff_status::none_chosen_a
                                                       : diff_status::no_stream_a;
    }
    if (!found_b) {
        return b.selection != nullptr && !end_b.chosen ? diff_status::none_chosen_b
                                                       : diff_status::no_stream_b;
    }
    if (status != diff_status::compared) {
        return status;
    }
    out.a = end_a.totals;
    out.b = end_b.totals;
    // Bytes past the decoder's output were rebuilt from a refused token:
    // the comparison stops at the shorter side's real end.
    std::uint64_t shorter = out.a.out_bytes < out.b.out_bytes ? out.a.out_bytes : out.b.out_bytes;
    if (out.first_byte_apart > shorter) {
        out.first_byte_apart = shorter;
    }
    out.same_bytes = out.a.result == MIRD_OK && out.b.result == MIRD_OK &&
                     out.a.out_bytes == out.b.out_bytes && out.first_byte_apart == shorter;
    if (out.part_bit_a == ~std::uint64_t{0}) {
        out.part_bit_a = out.a.bits;
    }
    if (out.part_bit_b == ~std::uint64_t{0}) {
        out.part_bit_b = out.b.bits;
    }
    return diff_status::compared;
}

} // namespace mird_inspect
