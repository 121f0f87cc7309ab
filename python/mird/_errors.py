"""The exceptions of the module mird: mird.Error and mird.DecodeError.

They are plain Python classes, so that they pickle (Dask carries them from
worker to client) and print well.
"""


class Error(Exception):
    """An error of use or of I/O: a path that cannot be read, a bad argument.

    code: an errno value (errno.ENOENT, errno.EINVAL, ...).
    text: what went wrong, in words.
    """

    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code
        self.text = text

    def __str__(self):
        return self.text


class DecodeError(Error):
    """A raw DEFLATE stream that mird.inflate (or Stream.data) could not decode.

    code: the result code, one of the module's constants (mird.NO_INPUT,
        mird.BAD_SYMBOL, ...); text: mird.result_text(code).
    consumed, produced: bytes of input the decode used and bytes it produced
        before it stopped (0 and 0 for mird.NO_ROOM, which gives no count).
    bit: how many bits the decoder had read when it found the fault, and
    block: the index of the block it was in (None for mird.NO_ROOM when the
        limit was found before decoding).
    """

    def __init__(self, code, text, consumed, produced, bit=None, block=None):
        Exception.__init__(self, code, text, consumed, produced, bit, block)
        self.code = code
        self.text = text
        self.consumed = consumed
        self.produced = produced
        self.bit = bit
        self.block = block

    def __str__(self):
        where = "" if self.bit is None else f" at bit {self.bit} in block {self.block}"
        return f"{self.text} ({self.code}){where}"
