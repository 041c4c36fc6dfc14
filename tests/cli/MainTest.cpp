/*
 * Checks the command line's outer frame: help and version, exit status 2 for wrong usage, and the
 * JSON form.
 */
#include <gtest/gtest.h>

#include "cli/CliRun.h"

using dktest::RunCli;

TEST(CliMain, HelpAndVersionSucceed) {
    auto help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: dornakell-cli"), std::string::npos);
    auto version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("dornakell-cli "), std::string::npos);
}

TEST(CliMain, WrongUsageExitsTwo) {
    for (auto args : std::vector<std::vector<std::string>>{
             {"--no-such-option"}, {"no-such-command"}, {}, {"version", "--bogus"}}) {
        auto r = RunCli(args);
        // One of the cases has no arguments at all, so args[0] may be read only after this test.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CliMain, JsonIsOneObjectOnStdout) {
    auto r = RunCli({"version", "--json"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start, so nothing may precede the
    // object.
    EXPECT_EQ(r.out.rfind("{\"version\":\"", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"messages\":[]"), std::string::npos);
}
