#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace parvel::testing {

// An empty folder of the running test's own, named after `stem`, the process and the test.
inline std::filesystem::path freshTestFolder(const std::string& stem) {
    const auto folder = std::filesystem::temp_directory_path() /
                        (stem + "-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace parvel::testing
