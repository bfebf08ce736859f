// Tests that run another program (python3, unzip, bsdtar) to read what ours wrote.
#pragma once

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

// The first of `tools` that is not on the PATH, or empty when all are.
std::string MissingTool(const QStringList& tools);

// True under CI=true: CI installs every program that the tests run (scripts/install-deps.sh),
// so one that is missing there is a fault of the set-up, not a reason to skip.
bool ToolsRequired();

// Ends the test (a statement in the test's own body, so that it really ends there) when one of
// the programs named is not on the PATH: a skip, or a failure under CI=true.
//   REQUIRE_TOOLS("python3", "unzip");
#define REQUIRE_TOOLS(...)                                                                    \
    if (const std::string missing_tool_ = MissingTool({__VA_ARGS__}); missing_tool_.empty()) { \
    } else if (ToolsRequired())                                                               \
        FAIL() << missing_tool_ << " is not installed, and CI=true needs every tool";          \
    else                                                                                      \
        GTEST_SKIP() << missing_tool_ << " is not installed"
