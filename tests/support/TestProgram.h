#pragma once

// Several QtTest classes in one program: each test file registers its main() under its test
// class's name (SORVANE_TEST_MAIN), and the program runs the one its first argument names, with
// the arguments after it (QtTest's own: function names, -o, -v2...). One program per folder links
// Qt WebEngine once instead of once per test class.

#include <QTest>

namespace sorvane::testing {

using TestMain = int (*)(int argc, char **argv);

// Adds main under name; false when another test file of the program has already taken the name.
bool RegisterTestMain(const char *name, TestMain main);

} // namespace sorvane::testing

// Declares the main() of test class Name, written as the block that follows:
//   SORVANE_TEST_MAIN(Form1Test) { QApplication app(argc, argv); ... }
#define SORVANE_TEST_MAIN(Name)                                                                              \
    static int SorvaneTestMain_##Name(int argc, char **argv);                                                \
    [[maybe_unused]] static const bool sorvaneTestMainRegistered_##Name =                                    \
        sorvane::testing::RegisterTestMain(#Name, &SorvaneTestMain_##Name);                                  \
    static int SorvaneTestMain_##Name(int argc, char **argv)

// QTEST_MAIN(Name) of a program of its own: the same QApplication set up the same way.
#define SORVANE_QTEST_MAIN(Name)                                                                             \
    SORVANE_TEST_MAIN(Name)                                                                                  \
    {                                                                                                        \
        QTest::Internal::callInitMain<Name>();                                                               \
        QTEST_MAIN_SETUP()                                                                                   \
        Name tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
