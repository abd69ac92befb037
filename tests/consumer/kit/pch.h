// A server project that consumes the generated code with vorlen's kit. The
// generated source includes this as "pch.h".
#pragma once

#include <vorlen/ko_resource.h>

// The generated header declares the records extern, so that the indexes
// reach them from every translation unit.
#include GENERATED_HEADER
