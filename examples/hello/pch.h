// pch.h: the generated site.cpp includes it first.
#pragma once

#include <vorlen/ko_resource.h> // the kit: ko_resource, its enumerations, the lookups

#include "site.h" // the generated declarations
