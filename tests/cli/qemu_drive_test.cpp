// neritiso-cli in front of real drives under QEMU, reached through the Linux kernel's SCSI
// CD-ROM stack: the IDE drive serves READ CD, the SCSI one refuses it. In the guest, `drives`
// lists the drive by its INQUIRY name, `readcd` copies the served image byte for byte, and
// `ls -R /dev/sr0` prints what `ls -R` of the image prints on the host.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

const std::string kTools = NERIT_QEMU_TOOLS;

constexpr const char* kGuestScript = R"sh(#!/bin/sh
echo "=== drives"
/guest/neritiso-cli drives
echo "=== readcd"
/guest/neritiso-cli readcd 0 /tmp/copy.iso && md5sum /tmp/copy.iso | cut -d' ' -f1
echo "=== ls"
/guest/neritiso-cli ls -R /dev/sr0
echo "=== end"
)sh";

// The lines between "=== name" and the next marker.
std::string Section(const std::string& output, const std::string& name) {
    const std::string marker = "=== " + name + "\n";
    const std::size_t start = output.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + marker.size();
    return output.substr(from, output.find("=== ", from) - from);
}

struct GuestDrive {
    const char* cd;
    const char* name;
};

class QemuDriveTest : public ::testing::TestWithParam<GuestDrive> {};

TEST_P(QemuDriveTest, TheGuestsDriveListsCopiesAndBrowsesAsTheImage) {
    ASSERT_TRUE(ToolsInstalled({"qemu-system-x86_64", "busybox", "cpio", "gcc", "genisoimage"}));
    setenv("TZ", "UTC", 1);
    const TempDir dir;
    const std::string tree = dir.File("tree");
    ASSERT_TRUE(RunCommand("mkdir -p " + ShellQuote(tree + "/sub/deeper") + " && head -c 300001 " +
                           "/dev/urandom > " + ShellQuote(tree + "/big.bin") + " && echo hi > " +
                           ShellQuote(tree + "/sub/deeper/Long name.txt")));
    const std::string image = dir.File("served.iso");
    ASSERT_TRUE(
        RunCommand("genisoimage -quiet -R -J -o " + ShellQuote(image) + " " + ShellQuote(tree)));
    const std::string script =
        dir.Write("guest.sh", std::span(reinterpret_cast<const std::uint8_t*>(kGuestScript),
                                        std::char_traits<char>::length(kGuestScript)));
    ASSERT_TRUE(RunCommand("chmod +x " + ShellQuote(script)));

    const std::string out = dir.File("guest");
    int status = -1;
    const std::string trouble =
        CommandOutput(std::string("CD=") + GetParam().cd + " GUEST_EXTRA=" + ShellQuote(NERIT_CLI) +
                          " " + ShellQuote(kTools + "/run-guest.sh") + " " + ShellQuote(image) +
                          " " + ShellQuote(out) + " " + ShellQuote(script) + " 2>&1 >/dev/null",
                      &status);
    ASSERT_EQ(status, 0) << trouble;
    const std::string guest = CommandOutput("cat " + ShellQuote(out + "/guest-program.txt"));

    EXPECT_EQ(Section(guest, "drives"), std::string("0\t") + GetParam().name + "\t/dev/sr0\tok\n")
        << guest;
    const std::string md5 = CommandOutput("md5sum " + ShellQuote(image) + " | cut -d' ' -f1");
    EXPECT_EQ(Section(guest, "readcd"), md5) << guest;
    const CliResult listed = RunCli({"ls", "-R", image});
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(Section(guest, "ls"), listed.out) << guest;
}

INSTANTIATE_TEST_SUITE_P(IdeAndScsi, QemuDriveTest,
                         ::testing::Values(GuestDrive{"ide", "QEMU    QEMU DVD-ROM"},
                                           GuestDrive{"lsi", "QEMU    QEMU CD-ROM"},
                                           GuestDrive{"virtio", "QEMU    QEMU CD-ROM"}),
                         [](const auto& drive) { return std::string(drive.param.cd); });

}  // namespace
}  // namespace nerit::test
