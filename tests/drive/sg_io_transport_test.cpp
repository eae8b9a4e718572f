// The SG_IO path on nodes that are no drives: how it opens them and what it makes of a node
// that does not take the request. (A real drive is tried only by hand, and inside QEMU.)
#include "drive/sg_io_transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace nerit::drive {
namespace {

TEST(SgIoTransport, ANodeThatIsNoDriveDoesNotTakeTheRequest) {
    int error = -1;
    auto transport = SgIoTransport::Open("/dev/null", error);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(error, 0);
    CDC_COMMAND command;
    command.cdbLength = 6;
    command.senseLength = 18;
    EXPECT_FALSE(transport->Execute(command));
    EXPECT_EQ(command.status, 0u);
}

TEST(SgIoTransport, RefusesMalformedCommandsBeforeTheKernel) {
    int error = 0;
    auto transport = SgIoTransport::Open("/dev/null", error);
    ASSERT_NE(transport, nullptr);
    for (const auto& [cdbLength, senseLength] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 18}, {17, 18}, {6, 19}}) {
        CDC_COMMAND command;
        command.cdbLength = cdbLength;
        command.senseLength = senseLength;
        EXPECT_FALSE(transport->Execute(command)) << cdbLength << " " << senseLength;
    }
}

TEST(SgIoTransport, OpensForReadingWhereWritingIsRefused) {
    const nerit::test::TempDir dir;
    const std::string readOnly = dir.Write("sr0", {});
    const std::string closed = dir.Write("sr1", {});
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const nerit::test::OrdinaryUser user;
    int error = 0;
    EXPECT_NE(SgIoTransport::Open(readOnly, error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(SgIoTransport::Open(closed, error), nullptr);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(SgIoTransport::Open(dir.File("none"), error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace nerit::drive
