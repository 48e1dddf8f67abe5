#pragma once

// Settings flags, the client information of the login, start at login and the password digest.
#include "foundations/MD5Hex.h"
#include "foundations/StoredFlags.h"
#include "platform/sysinfo/AutoStart.h"
#include "platform/sysinfo/FileVersion.h"
#include "platform/sysinfo/HostIdentity.h"
