#!/usr/bin/env bash
# Checks that layers include only those under them, then sets up, builds and runs every test:
# the suite in a release tree and again under Address+UndefinedBehavior sanitizers, the
# concurrency tests under ThreadSanitizer, then each fuzz target on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
# An include against the layers fails at once, before anything is installed or built.
scripts/check-layers.sh
scripts/setup.sh --tests

for tree in release asan; do
    echo "== $tree: build"
    scripts/build.sh "$tree"
    echo "== $tree: test"
    # The guests under QEMU, and the kills during saves of large images, check what the
    # release build wrote to disk, and the session under Xvfb judges the program as shipped;
    # the sanitizers add nothing there.
    labels=()
    [[ $tree == asan ]] && labels=(-LE 'qemu|disk|xvfb')
    ctest --test-dir "build/$tree" --output-on-failure -j "${JOBS:-2}" "${labels[@]}"
done

echo "== tsan: build and test"
scripts/build.sh tsan core_concurrency_test core_disposal_service_test core_sector_map_test \
    core_job_test convert_task_test platform_test writer_image_writer_test ui_main_window_test \
    ui_save_cancel_test ui_job_dialogs_test ui_window_desktop_test ui_cdrom_dialogs_test \
    ui_burn_dialog_test
# Run outside ctest, the window's tests must still ask no real drive.
export NERITISO_DEVICE_PATHS=
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core/core_concurrency_test
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core/core_disposal_service_test
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core/core_job_test
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/convert/convert_task_test
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core/core_sector_map_test --gtest_filter='*FromAnotherThread*'
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/platform/platform_test --gtest_filter='BackgroundSync.*'
# Saves make short names on two threads and flush on a third.
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/writer/writer_image_writer_test
# The window's save thread and background disposal, beside Qt's own threads.
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_main_window_test
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_save_cancel_test
# Extraction, conversion and floppy jobs reporting to their dialogs; the stop signals' pipe.
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_job_dialogs_test
# A disc read on the drive worker into its progress dialog.
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_cdrom_dialogs_test
# Burns and erases on their workers, their stages and sectors reaching the burn dialog.
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_burn_dialog_test
# It starts the window's program with QProcess, which forks beside Qt's threads: the child
# only runs exec.
QT_QPA_PLATFORM=offscreen \
    TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/tests/ui/tsan.supp" \
    build/tsan/tests/ui/ui_window_desktop_test

echo "== fuzz: build"
scripts/build.sh fuzz
echo "== fuzz: run"
tests/fuzz/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-60}"
