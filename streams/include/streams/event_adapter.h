// An object's member functions as mird_events (mird.h): each of on_block,
// on_literal, on_match, on_block_end (returning int, non-zero to stop) and
// on_failure (void) that the object's type has becomes the matching
// function of the record, with the object as its context; one it lacks
// stays null and costs the decoder nothing.
//
//   struct counter {
//       std::uint64_t literals = 0;
//       int on_literal(const mird_literal&) { ++literals; return 0; }
//   };
//   counter c;
//   const mird_events events = mird_streams::events_for(c);
#ifndef MIRD_STREAMS_EVENT_ADAPTER_H
#define MIRD_STREAMS_EVENT_ADAPTER_H

#include "mird.h"

namespace mird_streams {

template <class Handler>
mird_events events_for(Handler& handler) {
    mird_events events{};
    events.context = &handler;
    if constexpr (requires(Handler & h, const mird_block& b) { h.on_block(b); }) {
        events.block = [](void* c, const mird_block* b) -> int {
            return static_cast<Handler*>(c)->on_block(*b);
        };
    }
    if constexpr (requires(Handler & h, const mird_literal& l) { h.on_literal(l); }) {
        events.literal = [](void* c, const mird_literal* l) -> int {
            return static_cast<Handler*>(c)->on_literal(*l);
        };
    }
    if constexpr (requires(Handler & h, const mird_match& m) { h.on_match(m); }) {
        events.match = [](void* c, const mird_match* m) -> int {
            return static_cast<Handler*>(c)->on_match(*m);
        };
    }
    if constexpr (requires(Handler & h, const mird_block_end& e) { h.on_block_end(e); }) {
        events.block_end = [](void* c, const mird_block_end* e) -> int {
            return static_cast<Handler*>(c)->on_block_end(*e);
        };
    }
    if constexpr (requires(Handler & h, const mird_failure& f) { h.on_failure(f); }) {
        events.failure = [](void* c, const mird_failure* f) {
            static_cast<Handler*>(c)->on_failure(*f);
        };
    }
    return events;
}

} // namespace mird_streams

#endif
