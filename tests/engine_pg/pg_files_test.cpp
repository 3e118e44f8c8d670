#include "pg_cluster.h"
