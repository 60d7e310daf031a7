#pragma once
// base reaching up into the sources: refused.
#include "sources/Streams.h"
