#pragma once

#include "ko_resource.h"
#include "res.h"
