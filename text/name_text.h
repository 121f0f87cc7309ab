// Names and comments from inside containers as UTF-8 text, decoded as each
// format says its bytes are: ISO 8859-1 for gzip's FNAME and FCOMMENT
// (RFC 1952 §2.3.1), IBM code page 437 for zip names and comments without
// general purpose bit 11 (PKWARE's APPNOTE.TXT, appendix D). The bytes
// themselves are kept where they are wanted exactly (JSON's name_bytes).
#ifndef MIRD_TEXT_NAME_TEXT_H
#define MIRD_TEXT_NAME_TEXT_H

#include <string>
#include <string_view>

namespace mird_text {

// Each byte as the ISO 8859-1 character of its value.
std::string latin1_text(std::string_view bytes);

// Each byte as the code page 437 character of its value: ASCII below 0x80,
// the box-drawing, accented and Greek characters above (0x91 'æ', 0x86 'å').
std::string cp437_text(std::string_view bytes);

// A gzip FNAME or FCOMMENT. The RFC says ISO 8859-1, but many compressors
// copy a UTF-8 file name as it is; bytes that are well-formed UTF-8 and
// hold at least one multibyte sequence are taken as UTF-8 (Latin-1 text
// almost never reads so: an accented letter would have to be followed by
// one or more of the symbols 0x80-0xBF), all others as ISO 8859-1.
std::string gzip_text(std::string_view bytes);

// A zip name or comment without general purpose bit 11. APPNOTE says code
// page 437, but Info-ZIP's zip and others on Unix store the file system's
// bytes, UTF-8 today, and set no flag; the same rule as gzip_text's picks
// UTF-8 for them (code page 437 text would have to put a box-drawing
// character before accented letters to read so), code page 437 otherwise.
std::string zip_text(std::string_view bytes);

} // namespace mird_text

#endif
