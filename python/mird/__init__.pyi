# Types of the module mird (mird/__init__.py and its compiled part).
import os
from typing import Any, Optional, Union

import numpy
import pandas

from mird._errors import DecodeError as DecodeError
from mird._errors import Error as Error

__version__: str

Buffer = Union[bytes, bytearray, memoryview, numpy.ndarray]
Source = Union[str, os.PathLike[str], Buffer]

OK: int
NO_ROOM: int
NO_INPUT: int
STOPPED: int
RESERVED_BLOCK: int
STORED_LENGTH: int
TOO_MANY_CODES: int
BAD_CODELEN_CODE: int
REPEAT_FIRST: int
REPEAT_TOO_LONG: int
BAD_LITLEN_CODE: int
BAD_DISTANCE_CODE: int
BAD_SYMBOL: int
DISTANCE_TOO_FAR: int

BLOCK_STORED: int
BLOCK_FIXED: int
BLOCK_DYNAMIC: int
BLOCK_RESERVED: int

LITERAL: int
MATCH: int
TOKEN_DTYPE: numpy.dtype[Any]
BLOCK_DTYPE: numpy.dtype[Any]

class Records(numpy.ndarray[Any, numpy.dtype[Any]]):
    def to_pandas(self) -> pandas.DataFrame: ...

class DecodeResult:
    @property
    def result(self) -> int: ...
    @property
    def text(self) -> str: ...
    @property
    def ok(self) -> bool: ...
    @property
    def consumed(self) -> int: ...
    @property
    def produced(self) -> int: ...
    @property
    def failure(self) -> Optional[dict[str, int]]: ...
    @property
    def data(self) -> bytes: ...

class Stream:
    @property
    def index(self) -> int: ...
    @property
    def record(self) -> Optional[dict[str, Any]]: ...
    @property
    def error(self) -> Optional[dict[str, Any]]: ...
    @property
    def decodable(self) -> bool: ...
    def tokens(self) -> Records: ...
    def blocks(self) -> Records: ...
    def headers(self) -> list[dict[str, Any]]: ...
    def stats(self) -> dict[str, Any]: ...
    def data(self, *, max_output: Optional[int] = None) -> bytes: ...

class File:
    @property
    def record(self) -> dict[str, Any]: ...
    @property
    def streams(self) -> list[Stream]: ...
    @property
    def problems(self) -> list[dict[str, Any]]: ...
    @property
    def notes(self) -> list[dict[str, Any]]: ...

def result_text(code: int) -> str: ...
def inflate(data: Buffer, *, max_output: Optional[int] = None) -> bytes: ...
def decode(data: Buffer, *, max_output: Optional[int] = None) -> DecodeResult: ...
def trace(data: Buffer) -> str: ...
def parse(data: Source) -> Stream: ...
def inspect(source: Source, *, format: Optional[str] = None) -> File: ...
