#pragma once

namespace corvane::TestEnvironment {

// True when the process runs under the test harness: one of
// "XCTestConfigurationFilePath", "XCTestBundlePath" or "XCTestSessionIdentifier"
// is present in the environment, whatever its value. Read once; thread-safe.
bool isRunningXCTest();

} // namespace corvane::TestEnvironment
