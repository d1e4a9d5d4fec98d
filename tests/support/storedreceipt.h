#pragma once

#include "check.pb.h"

#include <gtest/gtest.h>

namespace testsupport {

class LauncherProcess;

// Whether the stand-in core's open receipt as `launcher`'s host tree keeps
// it on disk loads; true when none is kept.
::testing::AssertionResult storedReceiptLoads(const LauncherProcess &launcher);
// Whether `check`, as the front-end last saw it, shows the receipt kept on
// disk: its positions (number, name, sum), payments, total and paid sum.
// An empty check matches no stored receipt.
::testing::AssertionResult mirrorsStoredReceipt(const mirel::Check &check, const LauncherProcess &launcher);

} // namespace testsupport
