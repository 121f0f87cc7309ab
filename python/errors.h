// The errors the compiled part raises, as C++ exceptions that the module
// turns into the Python classes of mird/_errors.py: use_error into
// mird.Error, decode_failure into mird.DecodeError.
#ifndef MIRD_PYTHON_ERRORS_H
#define MIRD_PYTHON_ERRORS_H

#include "mird.h"

#include <cstdint>
#include <pybind11/pybind11.h>
#include <string>

namespace mird_python {

// An error of use or of I/O.
struct use_error {
    int code;         // an errno value
    std::string text; // in words, with the path for I/O errors
};

// A stream that did not decode.
struct decode_failure {
    int code;               // the mird result code, never MIRD_OK
    std::uint64_t consumed; // as DecodeError documents them
    std::uint64_t produced;
    bool located;         // `failure` holds where the decoder stopped
    mird_failure failure; // when located
};

// Installs the translator of both into Python exceptions.
void register_errors(pybind11::module_& module);

} // namespace mird_python

#endif
