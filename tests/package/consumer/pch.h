#pragma once

#include <vorlen/ko_resource.h>

#include "res.h"
