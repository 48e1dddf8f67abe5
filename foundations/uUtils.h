#pragma once

// The utility routines, one header per concept.
#include "foundations/AmountInWords.h"
#include "foundations/SystemInfo.h"
#include "foundations/TextCodecs.h"
#include "foundations/Tokens.h"
