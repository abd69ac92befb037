// Included first by the generated site.cpp (and by the server): vorlen's
// consumer kit, which declares what the generated code names, then the
// generated header, which declares every record extern. Without that
// declaration the const records would have internal linkage, and the
// indexes could not reach them from another translation unit.
#pragma once

#include <vorlen/ko_resource.h>

#include "site.h"
