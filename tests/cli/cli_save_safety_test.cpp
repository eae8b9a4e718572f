// What neritiso-cli does when an edit, a save or an image is not what it expects: removals
// and copies are saved, what cannot be read fails the command and names it, named pipes never
// hang it, signals stop a save with nothing left behind, and a cut-short image is reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/cli/cli_runner.h"
#include "tests/support/file_contents.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CliSaveSafety, RemovingAFolderOrCopyingAnEntryAloneIsSaved) {
    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const TempDir dir;
    std::filesystem::create_directory(dir.File("d"));
    WriteText(dir.File("top.txt"), "top\n");
    const std::string made = dir.File("made.iso");
    ASSERT_EQ(RunCli({"new", "--add", "/=" + dir.File("d"), "--add", "/=" + dir.File("top.txt"),
                      "--saveas", made})
                  .status,
              0);
    struct Case {
        std::vector<std::string> edit;
        std::string gone;   // in isoinfo -J -l, absent after the save
        std::string there;  // present after it
    };
    const Case cases[] = {
        {{"--rm", "/d"}, "Directory listing of /d/", "top.txt"},
        {{"--copy", "/top.txt=/d"}, "", "Directory listing of /d/\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit[0]);
        const std::string image = dir.File("edited.iso");
        std::filesystem::copy_file(made, image, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> arguments = {"edit", image};
        arguments.insert(arguments.end(), c.edit.begin(), c.edit.end());
        arguments.push_back("--save");
        const CliResult result = RunCli(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(ReadAll(image), ReadAll(made));
        const std::string joliet = CommandOutput("isoinfo -J -l -i " + image);
        if (!c.gone.empty()) {
            EXPECT_EQ(joliet.find(c.gone), std::string::npos) << joliet;
        }
        EXPECT_NE(joliet.find(c.there), std::string::npos) << joliet;
    }
    const std::string copied = CommandOutput("isoinfo -J -l -i " + dir.File("edited.iso"));
    EXPECT_NE(copied.find("Directory listing of /d/\n"), std::string::npos);
    EXPECT_NE(copied.substr(copied.find("Directory listing of /d/")).find("top.txt"),
              std::string::npos);
}

// A named pipe waits for a writer when it is opened: no command may open one so. `timeout`
// ends a command that hangs, which its status 124 shows.
TEST(CliSaveSafety, NamedPipesNeverHangACommand) {
    const TempDir dir;
    const std::string pipe = dir.File("pipe.iso");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder"));
    WriteText(dir.File("folder/file.txt"), "x");
    ASSERT_EQ(::mkfifo(dir.File("folder/pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string lastLine;
    };
    const std::string notImage = "Can't find the file or file isn't CD image file!\n";
    const Case cases[] = {
        {{"ls", pipe}, 2, "Can't open " + pipe + ": it is a named pipe\n"},
        {{"info", pipe}, 2, "Can't open " + pipe + ": it is a named pipe\n"},
        {{"extract", pipe, dir.File("out")}, 2, "Can't open " + pipe + ": it is a named pipe\n"},
        {{"edit", pipe, "--saveas", dir.File("x.iso")},
         2,
         "Can't open " + pipe + ": it is a named pipe\n"},
        {{"any2iso", pipe, dir.File("y.iso")}, 2, notImage},
        {{"new", "--add", "/=" + pipe, "--saveas", dir.File("z.iso")},
         13,
         "left out " + pipe +
             ": it is a named pipe; only files, folders and symbolic links go into an image\n"},
        {{"new", "--add", "/=" + dir.File("folder"), "--saveas", dir.File("z.iso")},
         13,
         "left out " + dir.File("folder/pipe") +
             ": it is a named pipe; only files, folders and symbolic links go into an image\n"},
        {{"new", "--boot-load", pipe, "--saveas", dir.File("z.iso")},
         20,
         "Invalid boot image file!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        std::string command = "timeout 5 " + ShellQuote(NERIT_CLI);
        for (const std::string& argument : c.arguments) {
            command += " " + ShellQuote(argument);
        }
        int status = 0;
        const std::string err = CommandOutput(command + " 2>&1", &status);
        EXPECT_EQ(status, c.status) << err;
        EXPECT_TRUE(err.ends_with(c.lastLine)) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("z.iso")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("y.iso")));
}

// What a save cannot read fails it, named, and an existing target stays as it was with no
// temporary file beside it.
TEST(CliSaveSafety, UnreadableSourcesFailTheSaveAndLeaveTheTarget) {
    const TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    WriteText(dir.File("tree/readable.txt"), "yes");
    WriteText(dir.File("tree/secret.txt"), "no");
    ASSERT_EQ(::chmod(dir.File("tree/secret.txt").c_str(), 0), 0);
    std::filesystem::create_directory(dir.File("tree/locked"));
    WriteText(dir.File("tree/locked/inside.txt"), "no");
    ASSERT_EQ(::chmod(dir.File("tree/locked").c_str(), 0), 0);
    const std::string target = dir.File("target.iso");
    WriteText(target, "the old image");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const std::vector<std::string> names = dir.EntryNames();
    // The unreadable file is listed at the add; its data is read only by the save.
    const CliResult file =
        RunCli({"new", "--add", "/=" + dir.File("tree/secret.txt"), "--saveas", target}, true);
    EXPECT_EQ(file.status, 13);
    EXPECT_EQ(file.err, "Can't load the specified file\nCan't read " + dir.File("tree/secret.txt") +
                            ": Permission denied\n");
    const CliResult folder =
        RunCli({"new", "--add", "/=" + dir.File("tree"), "--saveas", target}, true);
    EXPECT_EQ(folder.status, 13);
    EXPECT_EQ(folder.err, "Can't load the specified file\nleft out " + dir.File("tree/locked") +
                              ": Permission denied\n");
    EXPECT_EQ(ReadAll(target),
              Bytes({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
    EXPECT_EQ(dir.EntryNames(), names) << "no temporary file left";
    ::chmod(dir.File("tree/locked").c_str(), 0755);
}

// Saving over a pipe, a folder or a device would replace it with a file: refused, named.
TEST(CliSaveSafety, SaveAsRefusesTargetsThatAreNoFiles) {
    const TempDir dir;
    WriteText(dir.File("a.txt"), "a");
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder"));
    for (const auto& [target, kind] :
         {std::pair{dir.File("pipe"), "a named pipe"}, {dir.File("folder"), "a folder"}}) {
        const CliResult result =
            RunCli({"new", "--add", "/=" + dir.File("a.txt"), "--saveas", target});
        EXPECT_EQ(result.status, 31);
        EXPECT_EQ(result.err, "Can't write CD image file!\nCan't write " + target + ": it is " +
                                  kind + ", not a file\n");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
}

// A stop during a save (Ctrl-C, SIGTERM, SIGHUP, a closed pipe on the progress output, the
// file size limit) ends it before its descriptors, removes the temporary file and leaves the
// target as it was; the exit status says which.
TEST(CliSaveSafety, SignalsStopASaveAndLeaveNothingBehind) {
    ASSERT_TRUE(ToolsInstalled({"bash", "head"}));
    const TempDir dir;
    // Many entries make the progress lines fill the pipe long before the save ends.
    for (int i = 0; i < 3000; ++i) {
        WriteText(dir.File("tree/entry-with-a-long-name-" + std::to_string(i) + ".txt"),
                  std::string(3000, 'x'));
    }
    const std::string target = dir.File("target.iso");
    WriteText(target, "the old image");
    const Bytes old = ReadAll(target);
    const std::vector<std::string> names = dir.EntryNames();
    const std::vector<std::string> save = {"new",      "--add", "/=" + dir.File("tree"),
                                           "--saveas", target,  "--progress"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const auto [status, err] =
            RunWithSmallPipe(save, [signal](pid_t child) { ::kill(child, signal); });
        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(dir.EntryNames(), names) << "no temporary file left";
    }
    std::string command = ShellQuote(NERIT_CLI);
    for (const std::string& argument : save) {
        command += " " + ShellQuote(argument);
    }
    int status = 0;
    const std::string closed = CommandOutput(
        "bash -c " + ShellQuote(command + " 2>&1 | head -1 >/dev/null; echo ${PIPESTATUS[0]}"),
        &status);
    EXPECT_EQ(closed, std::to_string(128 + SIGPIPE) + "\n");
    command.resize(command.size() - std::string(" '--progress'").size());
    const std::string limited = CommandOutput(
        "bash -c " + ShellQuote("ulimit -f 1024; " + command + " 2>&1; echo $?"), &status);
    EXPECT_EQ(limited, "No enough disk space!\nCan't write " + target + ": File too large\n24\n");
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(dir.EntryNames(), names) << "no temporary file left";
}

// An image cut short lists what it names, says which files it does not hold whole, and
// neither extraction nor conversion passes part of it off as the whole.
TEST(CliSaveSafety, ACutShortImageIsReportedNotCopiedInPart) {
    ASSERT_TRUE(ToolsInstalled({"genisoimage"}));
    const TempDir dir;
    WriteText(dir.File("tree/first.txt"), std::string(4000, 'f'));
    WriteText(dir.File("tree/last.bin"), std::string(300000, 'l'));
    const std::string image = dir.File("cut.iso");
    ASSERT_TRUE(RunCommand("genisoimage -quiet -no-pad -J -o " + image + " " + dir.File("tree")));
    std::filesystem::resize_file(image, std::filesystem::file_size(image) - 200000);
    const CliResult listed = RunCli({"ls", image});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("/last.bin"), std::string::npos);
    EXPECT_EQ(listed.err, "neritiso-cli: /last.bin: its data runs past the end of the image\n");

    const CliResult extracted = RunCli({"extract", image, dir.File("out")});
    EXPECT_EQ(extracted.status, 5);
    EXPECT_TRUE(extracted.err.ends_with("Fail to read the ISO file\nCan't read /last.bin from " +
                                        image + ": its data runs past the end of the image\n"))
        << extracted.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/last.bin")));

    const CliResult converted = RunCli({"any2iso", image, dir.File("whole.iso")});
    EXPECT_EQ(converted.status, 5);
    EXPECT_TRUE(
        converted.err.starts_with("Fail to read the ISO file\n" + image + " holds less than the "))
        << converted.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("whole.iso")));
}

TEST(CliSaveSafety, HelpVersionAndWhatIsNotUnderstood) {
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: neritiso-cli COMMAND")) << help.out;
    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("neritiso-cli ")) << version.out;
    const CliResult unknown = RunCli({"frobnicate"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_TRUE(unknown.err.starts_with("neritiso-cli: unknown command frobnicate\nusage:"));
    const CliResult noPair = RunCli({"new", "--add", "/x", "--saveas", "/nonexistent/x.iso"});
    EXPECT_EQ(noPair.status, 1);
    EXPECT_EQ(noPair.err, "ISO action is Failed\n--add takes IMAGEDIR=HOSTPATH, not /x\n");
    const CliResult noValue = RunCli({"new", "--saveas"});
    EXPECT_EQ(noValue.status, 64);
    EXPECT_TRUE(noValue.err.starts_with("neritiso-cli: --saveas needs a value\n"));
}

}  // namespace
}  // namespace nerit::test
