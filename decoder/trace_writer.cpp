// The trace writer: a buffer of trace text that goes to a file descriptor
// with write(2), so that every write error is seen; and the pieces of text
// the match lines are made from (trace_writer.h).
#include "trace_writer.h"

#include <cerrno>
#include <unistd.h>

namespace mird_decoder {
namespace {

int put_decimal(char* out, int value) {
    char digits[8] = {};
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    return n;
}

void make_match_texts(match_texts& texts) {
    for (int length = MIN_MATCH_LENGTH; length <= MAX_MATCH_LENGTH; ++length) {
        char* out = texts.length[length].text;
        std::memcpy(out, "(M, ", 4);
        int size = 4 + put_decimal(out + 4, length);
        out[size++] = ',';
        out[size++] = ' ';
        out[15] = static_cast<char>(size);
    }
    for (int distance = 1; distance <= MAX_DISTANCE; ++distance) {
        char* out = texts.distance[distance].text;
        int size = put_decimal(out, distance);
        out[size++] = ')';
        out[size++] = '\n';
        out[7] = static_cast<char>(size);
    }
}

} // namespace

const match_texts& match_text() {
    static match_texts texts;
    static const bool made = (make_match_texts(texts), true);
    (void)made;
    return texts;
}

} // namespace mird_decoder

using namespace mird_decoder;

void mird_trace_init(mird_trace_writer* writer, int fd, char* buffer, size_t capacity) {
    writer->fd = fd;
    writer->error = 0;
    writer->text = buffer;
    writer->capacity = capacity;
    writer->used = 0;
    // A buffer that cannot hold the longest line takes no text at all: the
    // writer fails from the start, and says so at the first flush.
    if (buffer == nullptr || capacity < MIRD_TRACE_MIN_BUFFER) {
        writer->error = EINVAL;
        writer->capacity = 0;
    }
}

bool mird_decoder::trace_writer_ready(mird_trace_writer& writer) {
    if (writer.text != nullptr && writer.capacity >= MIRD_TRACE_MIN_BUFFER) {
        return true;
    }
    if (writer.error == 0) {
        writer.error = EINVAL;
    }
    return false;
}

void mird_trace_write(mird_trace_writer* writer, const char* text, size_t size) {
    if (!trace_writer_ready(*writer)) {
        return;
    }
    while (size > 0) {
        if (writer->used == writer->capacity) {
            mird_trace_flush(writer);
        }
        std::size_t part = writer->capacity - writer->used;
        if (part > size) {
            part = size;
        }
        std::memcpy(writer->text + writer->used, text, part);
        writer->used += part;
        text += part;
        size -= part;
    }
}

int mird_trace_flush(mird_trace_writer* writer) {
    const char* text = writer->text;
    std::size_t left = writer->used;
    writer->used = 0;
    while (left > 0 && writer->error == 0) {
        const ssize_t written = ::write(writer->fd, text, left);
        if (written < 0) {
            if (errno != EINTR) {
                writer->error = errno;
            }
            continue;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    return writer->error;
}
