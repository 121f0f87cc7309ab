"""mird: the exact parse of DEFLATE streams (RFC 1951), from Python.

The calls over a raw DEFLATE stream (no wrapper), given as any bytes-like
object:

    mird.inflate(data)   the decoded bytes; mird.DecodeError if malformed
    mird.decode(data)    a DecodeResult: result code, counts, failure, bytes
    mird.trace(data)     the token trace, exactly as the tool `mird` prints it
    mird.parse(data)     a Stream, whose tokens(), blocks(), headers(),
                         stats() and data() look inside it

and over files, as the program mird-inspect reads them (raw DEFLATE, gzip,
zlib, zip, PNG):

    mird.inspect(source, format=None)
                         a File: .record, .streams (each with .record and
                         the calls above), .problems, .notes; the same
                         records as `mird-inspect --json`, as dicts

The result codes are constants (mird.OK, mird.NO_INPUT, mird.BAD_SYMBOL,
...), explained by mird.result_text(code). Errors of use and I/O raise
mird.Error (code, text); a malformed stream is a record with its failure,
except where bytes are asked for (inflate, Stream.data), which raise
mird.DecodeError. Every decode runs with the GIL released.

mird.dask maps mird.inspect over many files with Dask (imported only there).
"""

from mird._errors import DecodeError, Error
from mird._mird import (
    BAD_CODELEN_CODE,
    BAD_DISTANCE_CODE,
    BAD_LITLEN_CODE,
    BAD_SYMBOL,
    BLOCK_DTYPE,
    BLOCK_DYNAMIC,
    BLOCK_FIXED,
    BLOCK_RESERVED,
    BLOCK_STORED,
    DISTANCE_TOO_FAR,
    LITERAL,
    MATCH,
    NO_INPUT,
    NO_ROOM,
    OK,
    REPEAT_FIRST,
    REPEAT_TOO_LONG,
    RESERVED_BLOCK,
    STOPPED,
    STORED_LENGTH,
    TOKEN_DTYPE,
    TOO_MANY_CODES,
    DecodeResult,
    File,
    Stream,
    __version__,
    decode,
    inflate,
    inspect,
    parse,
    result_text,
    trace,
)
from mird._records import Records

# Shown, and pickled, under the package's name.
for _public in (DecodeError, DecodeResult, Error, File, Records, Stream):
    _public.__module__ = "mird"
del _public

__all__ = [
    "BAD_CODELEN_CODE",
    "BAD_DISTANCE_CODE",
    "BAD_LITLEN_CODE",
    "BAD_SYMBOL",
    "BLOCK_DTYPE",
    "BLOCK_DYNAMIC",
    "BLOCK_FIXED",
    "BLOCK_RESERVED",
    "BLOCK_STORED",
    "DISTANCE_TOO_FAR",
    "DecodeError",
    "DecodeResult",
    "Error",
    "File",
    "LITERAL",
    "MATCH",
    "NO_INPUT",
    "NO_ROOM",
    "OK",
    "REPEAT_FIRST",
    "REPEAT_TOO_LONG",
    "RESERVED_BLOCK",
    "Records",
    "STOPPED",
    "STORED_LENGTH",
    "Stream",
    "TOKEN_DTYPE",
    "TOO_MANY_CODES",
    "decode",
    "inflate",
    "inspect",
    "parse",
    "result_text",
    "trace",
]
