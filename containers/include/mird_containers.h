// The container readers in one include: checksums, the walks over gzip,
// zlib, zip and PNG files and the records they pass, detection and the
// scan (the decode a walk calls is the caller's; streams/ has the checked
// one). Everything is in namespace mird_containers.
#ifndef MIRD_CONTAINERS_H
#define MIRD_CONTAINERS_H

#include "containers/checksum.h"
#include "containers/detect.h"
#include "containers/event_checksum.h"
#include "containers/gzip.h"
#include "containers/png.h"
#include "containers/problem.h"
#include "containers/scan.h"
#include "containers/walk.h"
#include "containers/zip.h"
#include "containers/zlib.h"

#endif
