#pragma once
#include "base/Up.h"
