// The tests' own entry point. It must be an object of the executable: the
// plugin library exports a main of its own (the demonstration program).
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
