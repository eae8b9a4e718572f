/*
 * Builds a small tree with one shell command and runs genisoimage -R over it.
 * GenisoimageOfRockRidgeTree makes the tree itself, so a test needs only that call. Failures are
 * reported through EXPECT_TRUE rather than stopping the test, and each function returns its path
 * either way.
 */
#include "tests/cli/rock_ridge_tree.h"

#include <gtest/gtest.h>

namespace nerit::test {

std::string MakeRockRidgeTree(const TempDir& dir) {
    const std::string src = dir.File("src");
    // The steps are joined with &&, so the first one that fails skips the rest and fails the
    // expectation. The touch comes after the write to src/odd, because that write would otherwise
    // reset the time it sets.
    EXPECT_TRUE(
        RunCommand("cd " + ShellQuote(dir.Path()) +
                   " && mkdir -p src/a/b/c/d/e/f/g/h/i/j src/Private && echo hi > "
                   "'src/A Long Mixed-Case Name, well past thirty-one characters.txt'"
                   " && ln -s ../x/y.txt src/rel && ln -s /usr/share/doc src/abs && mkfifo src/fifo"
                   " && echo z > src/odd && chmod 4751 src/odd && chmod 0750 src/Private"
                   " && echo deep > src/a/b/c/d/e/f/g/h/i/j/deep && touch -d '2001-02-03 04:05:06 "
                   "UTC' src/odd"));
    return src;
}

std::string GenisoimageOfRockRidgeTree(const TempDir& dir) {
    const std::string image = dir.File("rr.iso");
    // -quiet and the discarded stderr keep genisoimage's chatter out of the test log, so only its
    // exit status counts.
    EXPECT_TRUE(RunCommand("genisoimage -quiet -R -o " + ShellQuote(image) + " " +
                           ShellQuote(MakeRockRidgeTree(dir)) + " 2>/dev/null"));
    return image;
}

}  // namespace nerit::test
