#include <gtest/gtest.h>
#include "QdTypes.h"
TEST(Smoke, Runs) { EXPECT_EQ(QD_INVALID_POS, ~0ull); }
