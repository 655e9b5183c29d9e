/*
 * Feeds Esc alone and checks exit code 0 and the title row.
 */
#include "test_support.hpp"

TEST_F(GameFileTest, StartsAndQuits) {
  EXPECT_EQ(RunScripted({27}), 0);
  EXPECT_EQ(ScreenText(1, 1, 14), "\xCD\xCD Velloran \xCD");
}
