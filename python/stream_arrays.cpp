// A stream's tokens, blocks, headers and histograms as NumPy arrays
// (stream_arrays.h), from the events of the per-stream decode
// (stream_analysis.h): rows are packed records appended in C++ and handed
// to NumPy as they are, without a copy.
#include "stream_arrays.h"

#include "streams/stream_analysis.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <pybind11/numpy.h>
#include <sys/mman.h>
#include <vector>

namespace py = pybind11;

namespace mird_python {

using namespace mird_streams;

namespace {

// One token. Packed: 35 bytes a token, the most rows any array here has.
#pragma pack(push, 1)
struct token_row {
    std::uint8_t kind;                // 0 literal, 1 match
    std::uint64_t block;              // index of its block
    std::uint64_t bit;                // first bit of its code, from the stream's first bit
    std::uint8_t bits;                // all its bits: at most 15 + 5 + 15 + 13
    std::uint64_t out;                // output offset of its first byte
    std::uint8_t value;               // a literal's byte
    std::uint16_t length;             // a match's length, 3..258
    std::uint16_t distance;           // a match's distance, 1..32768
    std::uint8_t length_code_bits;    // a match's literal/length code
    std::uint8_t length_extra_bits;   // 0..5
    std::uint8_t distance_code_bits;  // its distance code
    std::uint8_t distance_extra_bits; // 0..13
};

// One block, with the JSON block record's keys; what a record leaves out is
// 0 here (bits_per_byte NaN).
struct block_row {
    std::uint64_t index;
    std::uint64_t bit;
    bool final;
    // Eight units of four bytes, 32 bytes in all. NumPy drops trailing zeros, so "fixed" reads
    // back as five characters. A name of eight units fills the field with no terminator, and a
    // longer one would overrun it in row_of.
    char32_t type[8]; // "stored", "fixed", "dynamic": NumPy's U8, UCS-4
    std::uint64_t header_bits;
    std::uint64_t out;
    bool ended; // the block decoded to its end; the rest of the row needs it
    std::uint64_t end_bit;
    std::uint64_t body_bits;
    std::uint64_t out_bytes;
    std::uint64_t literals;
    std::uint64_t matches;
    std::uint32_t end_bits;
    double bits_per_byte;
    std::uint32_t len; // stored blocks
    std::uint32_t nlen;
    std::uint64_t data_byte;
    std::uint32_t hlit; // dynamic blocks, as sent
    std::uint32_t hdist;
    std::uint32_t hclen;
};
#pragma pack(pop)
static_assert(sizeof(token_row) == 35, "the dtype below lists every byte");

// A field of a dtype: its name, NumPy format and offset in the row.
struct field {
    const char* name;
    const char* format;
    std::size_t offset;
};

// Uses NumPy's dict form of a dtype, which takes explicit offsets, so that packed fields at
// unaligned offsets are described exactly. `itemsize` is the whole row and has to equal the stride
// the arrays are made with.
py::dtype make_dtype(const std::vector<field>& fields, std::size_t itemsize) {
    py::list names;
    py::list formats;
    py::list offsets;
    for (const field& f : fields) {
        names.append(f.name);
        formats.append(f.format);
        offsets.append(f.offset);
    }
    py::dict layout;
    layout["names"] = names;
    layout["formats"] = formats;
    layout["offsets"] = offsets;
    layout["itemsize"] = itemsize;
    return py::dtype::from_args(layout);
}

// An array viewed as mird's Records (an ndarray with .to_pandas()).
py::object as_records(const py::array& array) {
    // A view shares the array's memory and keeps a reference to it, so the owner behind the array
    // stays alive as long as the Records do.
    return array.attr("view")(py::module_::import("mird._records").attr("Records"));
}

// The rows as an array of `dtype`, owning them.
template <typename Row>
py::object records_of(std::vector<Row>&& rows, const py::dtype& dtype) {
    // Moving the vector to the heap keeps its elements where they are and gives them a lifetime
    // that the capsule can end. The capsule exists before the array does, so a failure to make the
    // array still frees the rows.
    auto* held = new std::vector<Row>(std::move(rows));
    const py::capsule owner(held, [](void* p) { delete static_cast<std::vector<Row>*>(p); });
    // Given a base object, pybind11 wraps the memory instead of copying it. The stride is the
    // packed row size, so row i starts i * sizeof(Row) bytes in.
    return as_records(py::array(dtype, {static_cast<py::ssize_t>(held->size())},
                                {static_cast<py::ssize_t>(sizeof(Row))}, held->data(), owner));
}

// Copies, unlike records_of: the values belong to a stream_analysis that is destroyed when the
// calling function returns. Allocates a Python object, so the GIL must be held.
py::array_t<std::uint64_t> u64_array(const std::uint64_t* values, std::size_t count) {
    py::array_t<std::uint64_t> array(static_cast<py::ssize_t>(count));
    std::copy(values, values + count, array.mutable_data());
    return array;
}

py::array_t<std::uint8_t> u8_array(const unsigned char* values, std::size_t count) {
    py::array_t<std::uint8_t> array(static_cast<py::ssize_t>(count));
    std::copy(values, values + count, array.mutable_data());
    return array;
}

// The token rows, in memory straight from the kernel in huge pages where it
// has them: at 35 bytes a token, a 100 MB stream's 12 million rows are 400
// MB, whose first touch in 4 KiB pages costs as much time as decoding them.
// Grown by mremap, which moves pages instead of copying them.
class token_rows {
  public:
    // 65536 bytes hold 1872 rows of 35 bytes (65520), so the 1873rd push is the first to grow the
    // mapping.
    token_rows() { map(std::size_t{1} << 16); }
    // Unmaps when the decode ends in an exception before release(); after release() the pointer is
    // null and the array's capsule does the unmapping.
    ~token_rows() {
        if (rows_ != nullptr) {
            ::munmap(rows_, bytes_);
        }
    }
    // A copy would unmap the same pages a second time.
    token_rows(const token_rows&) = delete;
    token_rows& operator=(const token_rows&) = delete;

    void push(const token_row& row) {
        // Tests for room for the whole new row, since the mapping's length is not a multiple of 35
        // and a row must not run over its end.
        if ((count_ + 1) * sizeof(token_row) > bytes_) {
            grow();
        }
        rows_[count_++] = row;
    }
    std::size_t count() const { return count_; }

    // The rows as a NumPy array of `dtype`, which unmaps them when it goes.
    py::array release(const py::dtype& dtype) {
        // A capsule's destructor is handed one pointer, while munmap needs the length as well, so
        // both travel in a small heap object.
        struct mapping {
            void* start;
            std::size_t bytes;
        };
        auto* held = new mapping{rows_, bytes_};
        const py::capsule owner(held, [](void* p) {
            auto* m = static_cast<mapping*>(p);
            ::munmap(m->start, m->bytes);
            delete m;
        });
        token_row* const rows = rows_;
        // Ownership has passed to the capsule, so the destructor must find null here. Push nothing
        // after this: bytes_ still tells of room that rows_ no longer points to.
        rows_ = nullptr;
        // The array covers the count_ rows written, while the capsule unmaps the full length,
        // including the unused tail.
        return py::array(dtype, {static_cast<py::ssize_t>(count_)},
                         {static_cast<py::ssize_t>(sizeof(token_row))}, rows, owner);
    }

  private:
    void map(std::size_t bytes) {
        void* const start =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null. pybind11 turns the bad_alloc
        // into Python's MemoryError.
        if (start == MAP_FAILED) {
            throw std::bad_alloc();
        }
        advise(start, bytes);
        rows_ = static_cast<token_row*>(start);
        bytes_ = bytes;
    }
    void grow() {
        // Doubling keeps the number of remaps logarithmic in the rows: 64 KiB, 128 KiB, 256 KiB
        // and so on. The block may move, so no pointer to a row may be kept across a push. On
        // failure the old mapping stays valid and rows_ still points to it, so the destructor can
        // unmap it.
        void* const start = ::mremap(rows_, bytes_, bytes_ * 2, MREMAP_MAYMOVE);
        if (start == MAP_FAILED) {
            throw std::bad_alloc();
        }
        advise(start, bytes_ * 2);
        rows_ = static_cast<token_row*>(start);
        bytes_ *= 2;
    }
    // The result is ignored because this is a hint: without huge pages the memory holds the same
    // rows, just with more page faults. The parameters go unused where the platform does not
    // define MADV_HUGEPAGE.
    static void advise([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
        ::madvise(start, bytes, MADV_HUGEPAGE);
#endif
    }

    token_row* rows_ = nullptr;
    // The mapping's length in bytes, not rows; count_ * 35 stays at or below it.
    std::size_t bytes_ = 0;
    std::size_t count_ = 0;
};

// Called by the decode for a literal, with the token_rows that stream_tokens set as the context.
// The GIL is released at that point, so nothing here may touch Python. The row starts zeroed,
// which is what leaves the match fields 0.
void collect_literal(void* context, const mird_literal& l, std::uint64_t block) {
    token_row row{};
    row.kind = 0;
    row.block = block;
    row.bit = l.bit;
    row.bits = static_cast<std::uint8_t>(l.bits);
    row.out = l.out;
    row.value = static_cast<std::uint8_t>(l.value);
    static_cast<token_rows*>(context)->push(row);
}

// The counterpart of collect_literal, under the same rule about the GIL; `value` stays 0 from the
// zeroed row.
void collect_match(void* context, const mird_match& m, std::uint64_t block) {
    token_row row{};
    row.kind = 1;
    row.block = block;
    row.bit = m.bit;
    static_assert(15 + 5 + 15 + 13 <= 255, "a match's bits fit a byte");
    row.bits = static_cast<std::uint8_t>(m.bits);
    row.out = m.out;
    row.length = static_cast<std::uint16_t>(m.length);
    // The largest distance, 32768, fits the unsigned 16 bits but would not fit a signed field.
    row.distance = static_cast<std::uint16_t>(m.distance);
    row.length_code_bits = static_cast<std::uint8_t>(m.length_code_bits);
    row.length_extra_bits = static_cast<std::uint8_t>(m.length_extra_bits);
    row.distance_code_bits = static_cast<std::uint8_t>(m.distance_code_bits);
    row.distance_extra_bits = static_cast<std::uint8_t>(m.distance_extra_bits);
    static_cast<token_rows*>(context)->push(row);
}

// Starts from a zeroed row and fills groups of fields by two separate tests, whether the block
// ended and what type it is. Runs with the GIL released, so it uses no Python object.
block_row row_of(const block_summary& b) {
    block_row row{};
    row.index = b.index;
    row.bit = b.bit;
    row.final = b.final;
    const char* name = block_type_name(b.type);
    // Widens the ASCII name one character per unit and leaves out the terminator; the units after
    // it are already zero.
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
        row.type[i] = static_cast<char32_t>(name[i]);
    }
    row.header_bits = b.header_bits;
    row.out = b.out;
    row.ended = b.ended;
    // Set before the tests below, so that both a block that did not end and one that ended without
    // output keep NaN.
    row.bits_per_byte = std::numeric_limits<double>::quiet_NaN();
    if (b.ended) {
        row.end_bit = b.end_bit;
        // A block from bit 100 to bit 400 with 17 header bits has a body of 400 - 100 - 17 = 283
        // bits. Without an end, end_bit would not be set and the unsigned subtraction could wrap,
        // hence the test around it.
        row.body_bits = b.end_bit - b.bit - b.header_bits;
        row.out_bytes = b.out_bytes;
        row.literals = b.literals;
        row.matches = b.matches;
        row.end_bits = b.end_bits;
        // bits_per_byte returns infinity for a block with no output; this test keeps that out of
        // the row. The header counts in the ratio: bits 100 to 400 for 50 bytes give 6.0.
        if (b.out_bytes > 0) {
            row.bits_per_byte = bits_per_byte(b);
        }
    }
    // These fields come from the block's header, not its end, so a stored block that was cut short
    // has them too.
    if (b.type == MIRD_BLOCK_STORED) {
        row.len = b.len;
        row.nlen = b.nlen;
        row.data_byte = b.data_byte;
    }
    // The counts as sent lack their base: an hlit of 29 stands for 29 + 257 = 286 literal/length
    // code lengths, the size stream_headers gives.
    if (b.type == MIRD_BLOCK_DYNAMIC) {
        row.hlit = b.hlit;
        row.hdist = b.hdist;
        row.hclen = b.hclen;
    }
    return row;
}

} // namespace

// The offsets follow the struct by offsetof, but the formats are written by hand: a member whose
// type changes needs its format changed here too.
py::dtype token_dtype() {
    return make_dtype({{"kind", "u1", offsetof(token_row, kind)},
                       {"block", "<u8", offsetof(token_row, block)},
                       {"bit", "<u8", offsetof(token_row, bit)},
                       {"bits", "u1", offsetof(token_row, bits)},
                       {"out", "<u8", offsetof(token_row, out)},
                       {"value", "u1", offsetof(token_row, value)},
                       {"length", "<u2", offsetof(token_row, length)},
                       {"distance", "<u2", offsetof(token_row, distance)},
                       {"length_code_bits", "u1", offsetof(token_row, length_code_bits)},
                       {"length_extra_bits", "u1", offsetof(token_row, length_extra_bits)},
                       {"distance_code_bits", "u1", offsetof(token_row, distance_code_bits)},
                       {"distance_extra_bits", "u1", offsetof(token_row, distance_extra_bits)}},
                      sizeof(token_row));
}

// The formats have to match block_row's members by hand, as in token_dtype: "?" is a one-byte bool
// and "<U8" the 32 bytes of `type`. A row comes to 146 bytes.
py::dtype block_dtype() {
    return make_dtype({{"index", "<u8", offsetof(block_row, index)},
                       {"bit", "<u8", offsetof(block_row, bit)},
                       {"final", "?", offsetof(block_row, final)},
                       {"type", "<U8", offsetof(block_row, type)},
                       {"header_bits", "<u8", offsetof(block_row, header_bits)},
                       {"out", "<u8", offsetof(block_row, out)},
                       {"ended", "?", offsetof(block_row, ended)},
                       {"end_bit", "<u8", offsetof(block_row, end_bit)},
                       {"body_bits", "<u8", offsetof(block_row, body_bits)},
                       {"out_bytes", "<u8", offsetof(block_row, out_bytes)},
                       {"literals", "<u8", offsetof(block_row, literals)},
                       {"matches", "<u8", offsetof(block_row, matches)},
                       {"end_bits", "<u4", offsetof(block_row, end_bits)},
                       {"bits_per_byte", "<f8", offsetof(block_row, bits_per_byte)},
                       {"len", "<u4", offsetof(block_row, len)},
                       {"nlen", "<u4", offsetof(block_row, nlen)},
                       {"data_byte", "<u8", offsetof(block_row, data_byte)},
                       {"hlit", "<u4", offsetof(block_row, hlit)},
                       {"hdist", "<u4", offsetof(block_row, hdist)},
                       {"hclen", "<u4", offsetof(block_row, hclen)}},
                      sizeof(block_row));
}

py::object stream_tokens(const unsigned char* data, std::uint64_t size) {
    // Declared outside the inner scope, so that the rows outlast the decode and become an array
    // once the GIL is held again.
    token_rows rows;
    {
        const py::gil_scoped_release unlocked;
        analysis_sink sink;
        sink.context = &rows;
        sink.literal = collect_literal;
        sink.match = collect_match;
        // The returned analysis is not looked at: a stream that fails part way yields the rows
        // pushed so far, not an exception.
        analyse_stream(data, size, analysis_options{}, &sink);
    }
    return as_records(rows.release(token_dtype()));
}

py::object stream_blocks(const unsigned char* data, std::uint64_t size) {
    std::vector<block_row> rows;
    {
        const py::gil_scoped_release unlocked;
        // No sink is needed, as the summaries are gathered in the result. The rows are built from
        // them before the GIL is taken back.
        const stream_analysis a = analyse_stream(data, size, analysis_options{}, nullptr);
        rows.reserve(a.blocks.size());
        for (const block_summary& b : a.blocks) {
            rows.push_back(row_of(b));
        }
    }
    return records_of(std::move(rows), block_dtype());
}

py::list stream_headers(const unsigned char* data, std::uint64_t size) {
    // Lives outside the inner scope because the lists and arrays below are made from it under the
    // GIL.
    stream_analysis a;
    {
        const py::gil_scoped_release unlocked;
        analysis_options options;
        options.headers = true;
        a = analyse_stream(data, size, options, nullptr);
    }
    py::list out;
    for (const header_lengths& h : a.headers) {
        py::dict d;
        // The same index as a block row's `index` and a token row's `block`, so the three can be
        // joined on it. A stream without dynamic blocks gives an empty list.
        d["block"] = h.block;
        d["codelen_lengths"] = u8_array(h.codelen.data(), h.codelen.size());
        d["litlen_lengths"] = u8_array(h.litlen.data(), h.litlen.size());
        d["dist_lengths"] = u8_array(h.dist.data(), h.dist.size());
        out.append(d);
    }
    return out;
}

py::dict stream_stats_dict(const unsigned char* data, std::uint64_t size) {
    stream_analysis a;
    {
        const py::gil_scoped_release unlocked;
        analysis_options options;
        options.stats = true;
        a = analyse_stream(data, size, options, nullptr);
    }
    const stream_stats& s = a.stats;
    // The totals are summed from the histograms, where a literal counts in one bin: 3 in bin 97
    // and 2 in bin 98 make 5 literals.
    std::uint64_t literals = 0;
    for (const std::uint64_t n : s.literal_bytes) {
        literals += n;
    }
    std::uint64_t matches = 0;
    // Summing by length alone is enough: a match is also counted by distance, and adding both
    // would count it twice.
    for (const std::uint64_t n : s.match_lengths) {
        matches += n;
    }
    py::dict d;
    d["literals"] = literals;
    d["literal_bits"] = s.literal_bits;
    d["matches"] = matches;
    d["match_bytes"] = s.match_bytes;
    d["match_bits"] = s.match_bits;
    d["match_lengths"] = u64_array(s.match_lengths.data(), s.match_lengths.size());
    d["match_distances"] = u64_array(s.match_distances.data(), s.match_distances.size());
    d["literal_bytes"] = u64_array(s.literal_bytes.data(), s.literal_bytes.size());
    return d;
}

} // namespace mird_python
