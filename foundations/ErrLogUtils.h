#pragma once

// The error log and the exception that logs itself.
#include "foundations/ErrorLog.h"
#include "foundations/TELException.h"
