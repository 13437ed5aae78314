#include "merge/align.h"

#include <gtest/gtest.h>
