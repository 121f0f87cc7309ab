// mird_result_text: the result codes of mird.h in words, for programs that
// report a decoding's outcome to people.
#include "mird.h"

// Maps a result code to a fixed phrase through one switch, whose cases are string literals, so it
// keeps no state and the returned pointer stays valid after the call.
const char* mird_result_text(int code) {
    switch (code) {
    case MIRD_OK:
        return "the stream decoded";
    case MIRD_NO_ROOM:
        return "the output buffer is too small";
    case MIRD_NO_INPUT:
        return "the input ran out";
    case MIRD_STOPPED:
        return "stopped by an event function";
    case MIRD_RESERVED_BLOCK:
        return "block type 3 is reserved";
    case MIRD_STORED_LENGTH:
        return "a stored block's length does not match its complement";
    // The limits are on the counts, not the header fields: HLIT 30 would mean 30 + 257 = 287
    // literal/length codes, one too many.
    case MIRD_TOO_MANY_CODES:
        return "the header declares more than 286 literal/length or 30 distance codes";
    case MIRD_BAD_CODELEN_CODE:
        return "the code-length code is over-subscribed or incomplete";
    case MIRD_REPEAT_FIRST:
        return "a repeat of the previous length comes before any length";
    case MIRD_REPEAT_TOO_LONG:
        return "a repeat code runs past the code lengths declared";
    case MIRD_BAD_LITLEN_CODE:
        return "the literal/length code is over-subscribed or incomplete";
    case MIRD_BAD_DISTANCE_CODE:
        return "the distance code is over-subscribed or incomplete";
    case MIRD_BAD_SYMBOL:
        return "no code matches the bits, or a literal/length symbol is 286 or 287";
    case MIRD_DISTANCE_TOO_FAR:
        return "a match reaches back before the first byte produced";
    // Comes from mird_resume alone, also when its start pointer is null.
    case MIRD_BAD_START:
        return "the start record cannot be followed";
    // Catches every int outside -11 to 3, so callers get a printable string, never null.
    default:
        return "unknown result code";
    }
}
