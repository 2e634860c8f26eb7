/*
 * Runs ParseCommandLine over a table of argument lists and compares the form it reports and the
 * caller's fields. A single argument holds window, message, number and path, separated by commas.
 */
#include "config/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char *name;
    QStringList arguments;
    CommandLineForm form;
    // Unsigned, so that 4294967295, the largest 32-bit value, still fits.
    std::uint32_t window;
    std::int32_t message;
    std::int32_t number;
    QString path;
    friend void PrintTo(const CommandLineCase &c, std::ostream *os) { *os << c.name; }
};

class ParseCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

} // namespace

TEST_P(ParseCommandLineTest, ReadsTheCallerFields)
{
    const CommandLineCase &c = GetParam();
    const TCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.form, c.form);
    EXPECT_EQ(parsed.caller.CallerWindow, c.window);
    EXPECT_EQ(parsed.caller.CallerMessage, c.message);
    EXPECT_EQ(parsed.caller.CallerNumber, c.number);
    EXPECT_EQ(parsed.caller.CallerFilePath, c.path);
}

// An empty list means the program was started alone. The path may be absent, but the three numbers
// may not. A path ends at its next comma, so "/a,b.xml" gives "/a". An unquoted space splits the
// path into a second argument, which makes the whole line invalid and leaves the fields zero.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseCommandLineTest,
    ::testing::Values(
        CommandLineCase{"none", {}, CommandLineForm::Alone, 0, 0, 0, {}},
        CommandLineCase{"caller", {"4194305,1234,3,/home/u/out file.xml"}, CommandLineForm::Caller, 4194305, 1234, 3,
                        "/home/u/out file.xml"},
        CommandLineCase{"largeWindowId", {"4294967295,1,2,x"}, CommandLineForm::Caller, 4294967295u, 1, 2, "x"},
        CommandLineCase{"missingPath", {"10,20,30"}, CommandLineForm::Caller, 10, 20, 30, {}},
        CommandLineCase{"pathWithComma", {"10,20,30,/a,b.xml"}, CommandLineForm::Caller, 10, 20, 30, "/a"},
        CommandLineCase{"twoArguments", {"10,20,30,/a.xml", "extra"}, CommandLineForm::Invalid, 0, 0, 0, {}},
        CommandLineCase{"unquotedSpace", {"10,20,30,/my", "file.xml"}, CommandLineForm::Invalid, 0, 0, 0, {}},
        CommandLineCase{"fieldNotANumber", {"abc,20,30,/a.xml"}, CommandLineForm::Invalid, 0, 0, 0, {}},
        CommandLineCase{"tooFewFields", {"10"}, CommandLineForm::Invalid, 0, 0, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });
