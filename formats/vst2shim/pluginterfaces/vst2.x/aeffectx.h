#pragma once

// fst keeps the whole interface in one header; see aeffect.h for the one change.
#include "aeffect.h"
