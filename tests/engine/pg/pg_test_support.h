// Helpers of the tests of pg: files: those of the lock tests (a small file
// of 16-byte records, a pipe between a test and its children,
// transactions) and the private cluster.
#pragma once

#include "lock_cases.h"
#include "pg_cluster.h"
