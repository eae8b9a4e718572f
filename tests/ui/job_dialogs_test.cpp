// The window's extraction, conversion and floppy commands as a user drives them: the
// convertor dialog offers Convert exactly while both names are there, each command's dialog
// has its caption and file choosers, conversions and the floppy copy write what the command
// line writes, the extraction's choices pick what is copied and whether existing files stay,
// Cancel in each progress dialog ends the job without a message (an extraction finishes the
// file in hand), and failures show their message in the error box.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/disposal_service.h"
#include "core/result_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/window_fixture.h"
#include "ui/convertor_form.h"
#include "ui/desktop_opener.h"
#include "ui/extract_form.h"
#include "ui/file_filters.h"
#include "ui/iso_maker_form.h"

namespace nerit::ui {

using test::DialogDriver;
using test::FakePrompts;
using test::JobCanceller;
using test::Press;

namespace {

using nerit::test::ReadAll;
using nerit::test::WriteNoise;

// Exactly 2880 sectors of 512 bytes; the failure test uses 737280, half of this, as a disk of
// another size.
constexpr std::uintmax_t kFloppyBytes = 1474560;

void SetText(QWidget& dialog, const char* field, const QString& text) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(field));
    if (edit == nullptr) {
        // The output's editable combo box.
        edit = dialog.findChild<QWidget*>(QString::fromLatin1(field))->findChild<QLineEdit*>();
    }
    // Setting the text this way is what the convertor checks before enabling Convert.
    edit->setText(text);
}

// Convert is "offered" when the ConvertBitBtn button is enabled.
bool ConvertOffered(const QWidget& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("ConvertBitBtn"))->isEnabled();
}

// The vector is taken by value, so the caller's bytes stay whole; from must not exceed the size.
// With from = 32768, the first 16 sectors of 2048 bytes are dropped.
std::vector<std::uint8_t> Tail(std::vector<std::uint8_t> bytes, std::size_t from) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
    return bytes;
}

}  // namespace

// Each private slot is a QtTest test function. WindowFixture supplies window_, prompts_, folder_,
// File() and the window's start and teardown.
class JobDialogsTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    // A fresh DialogDriver per test means actions and captions recorded by one test never reach
    // the next.
    void init() {
        SetUpWindow();
        driver_ = std::make_unique<DialogDriver>();
    }
    // QtTest calls this after every test function, including failed ones. The floppy variable is
    // cleared last, so a disk path set by one test cannot point a later test at its file.
    void cleanup() {
        window_.reset();
        DisposalService::Shared().Drain();
        canceller_.reset();
        driver_.reset();
        TearDownWindow();
        qunsetenv("NERITISO_FLOPPY");
    }

    // The last row shows that a name made only of spaces still counts: the dialog does not trim.
    void convertIsOfferedExactlyWithBothNames_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("offered");
        QTest::newRow("neither") << QString() << QString() << false;
        QTest::newRow("source only") << "/a.iso" << QString() << false;
        QTest::newRow("output only") << QString() << "/b.bin" << false;
        QTest::newRow("both") << "/a.iso"
                              << "/b.bin" << true;
        QTest::newRow("blank names are names") << " "
                                               << " " << true;
    }
    // The dialog is built directly, without the window, so only its own enabling logic is
    // exercised.
    void convertIsOfferedExactlyWithBothNames() {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(bool, offered);
        TISOConvertorForm dialog({QStringLiteral("ISO to BIN Convertor"), {}, {}}, *prompts_);
        QVERIFY(!ConvertOffered(dialog));
        SetText(dialog, "SrcFileEdit", source);
        SetText(dialog, "DstFileEdit", output);
        QCOMPARE(ConvertOffered(dialog), offered);
        // Taking a name away withdraws it again.
        SetText(dialog, "SrcFileEdit", QString());
        QVERIFY(!ConvertOffered(dialog));
    }

    void browsingFillsTheNamesAndACancelledBrowseLeavesThem() {
        TISOConvertorForm dialog({QStringLiteral("x"), {}, {}}, *prompts_);
        // Queue traced: presses one and two get nullopt (cancelled, names stay empty), press three
        // gets in.iso, press four gets out.bin. Press five finds the queue empty, so Take returns
        // nullopt, which is again a cancel.
        prompts_->files = {std::nullopt, std::nullopt, File("in.iso"), File("out.bin")};
        Press(dialog, "SpeedButton1");
        Press(dialog, "SpeedButton2");
        QVERIFY(!ConvertOffered(dialog));
        Press(dialog, "SpeedButton1");
        // With only the source filled, Convert stays withdrawn until the output browse succeeds.
        QVERIFY(!ConvertOffered(dialog));
        Press(dialog, "SpeedButton2");
        QVERIFY(ConvertOffered(dialog));
        QCOMPARE(dialog.SourcePath(), File("in.iso"));
        QCOMPARE(dialog.OutputPath(), File("out.bin"));
        // A cancelled browse keeps the name there.
        Press(dialog, "SpeedButton1");
        QCOMPARE(dialog.SourcePath(), File("in.iso"));
        QVERIFY(ConvertOffered(dialog));
    }

    // The command column uses the same numbering as RunConversionCommand. The any-format source
    // chooser has no default suffix, hence the null QString.
    void eachCommandHasItsCaptionAndChoosers_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sourceSuffix");
        QTest::addColumn<QString>("sourceFilter");
        QTest::addColumn<QString>("outputSuffix");
        QTest::addColumn<QString>("outputFilter");
        // Each chooser's filter is expected to be the format's own filter followed by all files.
        const QString iso = FilterList({IsoFilesFilter(), AllFilesFilter()});
        const QString bin = FilterList({BinFilesFilter(), AllFilesFilter()});
        QTest::newRow("ISO to BIN") << 0 << "ISO to BIN Convertor"
                                    << "iso" << iso << "bin" << bin;
        QTest::newRow("BIN to ISO") << 1 << "BIN to ISO Convertor"
                                    << "bin" << bin << "iso" << iso;
        QTest::newRow("Any format")
            << 2 << "Any format to ISO Convertor" << QString()
            << FilterList({ConvertibleImagesFilter(), AllFilesFilter()}) << "iso" << iso;
    }
    void eachCommandHasItsCaptionAndChoosers() {
        QFETCH(int, command);
        QFETCH(QString, caption);
        QFETCH(QString, sourceSuffix);
        QFETCH(QString, sourceFilter);
        QFETCH(QString, outputSuffix);
        QFETCH(QString, outputFilter);
        Start();
        // With the files queue empty, both browses are cancelled and record only their FileChoice;
        // BitBtn2 then dismisses the dialog.
        driver_->actions[QStringLiteral("TISOConvertorForm")] = [](QWidget& dialog) {
            Press(dialog, "SpeedButton1");
            Press(dialog, "SpeedButton2");
            Press(dialog, "BitBtn2");
        };
        RunConversionCommand(command);
        QCOMPARE(driver_->captions, QStringList{caption});
        // Open and save choosers both push their FileChoice, so two entries means source chooser
        // first and output chooser second.
        QCOMPARE(prompts_->fileChoices.size(), std::size_t{2});
        QCOMPARE(prompts_->fileChoices[0].defaultSuffix, sourceSuffix);
        QCOMPARE(prompts_->fileChoices[0].filter, sourceFilter);
        QCOMPARE(prompts_->fileChoices[1].defaultSuffix, outputSuffix);
        QCOMPARE(prompts_->fileChoices[1].filter, outputFilter);
        QVERIFY(prompts_->errors.isEmpty());
    }

    // ISO to BIN, then BIN to ISO and any format to ISO of that BIN: each gives the image's
    // sectors from 16 on, behind a zero system area, and isoinfo reads the result.
    void conversionsGoThereAndBack() {
        const std::string image = MakeImage("source.iso");
        Start();
        // The cue sheet is expected beside the bin with the same stem, checked on the next line.
        Convert(0, image, Path("disc.bin"));
        QVERIFY(std::filesystem::exists(Path("disc.cue")));
        QCOMPARE(std::filesystem::file_size(Path("disc.bin")),
                 std::filesystem::file_size(image) / 2048 * 2352);
        // Both reverse conversions read the same bin, so any difference between them is in the
        // converter, not in its input.
        Convert(1, Path("disc.bin"), Path("back.iso"));
        Convert(2, Path("disc.bin"), Path("any.iso"));
        QVERIFY2(prompts_->errors.isEmpty(), qPrintable(prompts_->errors.join('\n')));
        const std::vector<std::uint8_t> source = ReadAll(image);
        for (const char* name : {"back.iso", "any.iso"}) {
            const std::vector<std::uint8_t> back = ReadAll(Path(name));
            QCOMPARE(back.size(), source.size());
            // 32768 is 16 sectors of 2048 bytes, the system area; only what follows it must match
            // the source.
            QCOMPARE(Tail(back, 32768), Tail(source, 32768));
            // The system area of each result must be all zero bytes, whatever the source held
            // there.
            QVERIFY(std::all_of(back.begin(), back.begin() + 32768, [](auto b) { return b == 0; }));
            // isoinfo -f lists the image's paths; grep -q succeeds only if HELLO.TXT is among
            // them, so a readable volume is required, not just the right bytes.
            QVERIFY(
                nerit::test::RunCommand("isoinfo -f -i '" + Path(name) + "' | grep -q HELLO.TXT"));
        }
        // One convertor caption per conversion run above.
        QCOMPARE(driver_->captions.count(QStringLiteral("Convert ...")), 3);
    }

    void floppyCommandCopiesTheWholeDisk() {
        const std::string disk = Path("disk.img");
        // The disk's size is exactly kFloppyBytes, so the floppy command accepts it as known
        // media.
        WriteNoise(disk, kFloppyBytes, 7);
        // Points the floppy command at this file instead of a real drive; cleanup() unsets it.
        qputenv("NERITISO_FLOPPY", disk.c_str());
        Start();
        WatchProgressCaptions();
        // The single queued name answers the save chooser for the boot image.
        prompts_->files = {File("boot.bif")};
        window_->Conversions().MakeBootImageFromFloppy();
        QVERIFY2(prompts_->errors.isEmpty(), qPrintable(prompts_->errors.join('\n')));
        QCOMPARE(ReadAll(Path("boot.bif")), ReadAll(disk));
        // Only the progress dialog is watched here, so it is the one caption expected.
        QCOMPARE(driver_->captions, QStringList{"Make boot image file from disk ..."});
        QCOMPARE(prompts_->fileChoices.at(0).filter,
                 FilterList({BootImageFilter(), AllFilesFilter()}));
    }

    // Commands 0 to 2 follow RunConversionCommand; 3 stands for the floppy command.
    void cancelInEachProgressDialogEndsTheJobSilently_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("ISO to BIN") << 0;
        QTest::newRow("BIN to ISO") << 1;
        QTest::newRow("Any format to ISO") << 2;
        QTest::newRow("floppy") << 3;
    }
    void cancelInEachProgressDialogEndsTheJobSilently() {
        QFETCH(int, command);
        const std::string image = MakeImage("source.iso");
        Start();
        // This setup conversion runs before the canceller exists, so it completes and leaves
        // source.bin for commands 1 and 2.
        Convert(0, image, Path("source.bin"));
        const std::string disk = Path("disk.img");
        WriteNoise(disk, kFloppyBytes, 3);
        qputenv("NERITISO_FLOPPY", disk.c_str());
        // Indexed by command; the floppy row (3) never reads it.
        const std::string sources[] = {image, Path("source.bin"), Path("source.bin")};
        // Created only now, so the Cancel press falls on the job under test and presses counts
        // exactly that one.
        canceller_ = std::make_unique<JobCanceller>();
        const std::string output = Path("out.img");
        if (command == 3) {
            // The floppy job writes to the same output name the conversions use, so the checks
            // below serve all four rows.
            prompts_->files = {QString::fromStdString(output)};
            window_->Conversions().MakeBootImageFromFloppy();
        } else {
            Convert(command, sources[command], output);
        }
        QCOMPARE(canceller_->presses, 1);
        QVERIFY2(prompts_->errors.isEmpty(), qPrintable(prompts_->errors.join('\n')));
        // Stopped before its first unit: nothing of the source was written, and no cue sheet.
        QVERIFY(!std::filesystem::exists(output) ||
                std::filesystem::file_size(output) < std::filesystem::file_size(disk));
        // A cue sheet would be named after out.img, so out.cue must not appear when cancelling ISO
        // to BIN.
        QVERIFY(!std::filesystem::exists(Path("out.cue")));
    }

    void failuresShowTheirMessage_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        // The source named in this row is never created.
        QTest::newRow("ISO to BIN of a missing file")
            << 0 << static_cast<int>(ResultCode::kNotImageFile);
        QTest::newRow("BIN to ISO of a file without a volume")
            << 1 << static_cast<int>(ResultCode::kNoSourceVolume);
        QTest::newRow("a disk of another size")
            << 3 << static_cast<int>(ResultCode::kUnknownFloppyMedia);
    }
    void failuresShowTheirMessage() {
        QFETCH(int, command);
        QFETCH(int, code);
        // All three inputs are prepared whatever the row: 20 raw sectors of noise hold no volume,
        // and 737280 bytes is not a floppy size.
        WriteNoise(Path("noise.bin"), 2352 * 20, 5);
        WriteNoise(Path("small.img"), 737280, 5);
        qputenv("NERITISO_FLOPPY", Path("small.img").c_str());
        Start();
        if (command == 3) {
            prompts_->files = {File("out.bif")};
            window_->Conversions().MakeBootImageFromFloppy();
        } else {
            // Command 0 converts missing.iso, which does not exist; command 1 converts noise.bin.
            Convert(command, Path(command == 0 ? "missing.iso" : "noise.bin"), Path("out.img"));
        }
        QCOMPARE(prompts_->errors.size(), 1);
        const QString message =
            QString::fromStdString(ResultMessage(static_cast<ResultCode>(code)));
        // An empty message would make startsWith trivially true, so the check would prove nothing.
        QVERIFY(!message.isEmpty());
        QVERIFY2(prompts_->errors[0].startsWith(message), qPrintable(prompts_->errors[0]));
    }

    void extractionChoicesPickWhatIsCopied_data() {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("all files, existing kept") << false << false;
        QTest::newRow("all files, existing replaced") << false << true;
        QTest::newRow("selected files, existing kept") << true << false;
        QTest::newRow("selected files, existing replaced") << true << true;
    }
    void extractionChoicesPickWhatIsCopied() {
        QFETCH(bool, selectedOnly);
        QFETCH(bool, overwrite);
        Start({QString::fromStdString(MakeImage("source.iso"))});
        const std::string destination = Path("out");
        std::filesystem::create_directories(destination);
        // A stale hello.txt holding "older" shows whether the overwrite choice is honoured.
        std::ofstream(destination + "/hello.txt") << "older";
        // big.bin is left unselected, so its presence tells which choice was taken.
        SelectRows({"hello.txt", "sub"});
        ExtractWith(destination, selectedOnly, overwrite);
        QVERIFY2(prompts_->errors.isEmpty(), qPrintable(prompts_->errors.join('\n')));
        QCOMPARE(ReadText(destination + "/hello.txt"), overwrite ? "hello" : "older");
        // The selected folder brings its contents along; nothing exists there beforehand, so
        // overwrite does not matter.
        QCOMPARE(ReadText(destination + "/sub/inner.txt"), "inner");
        // big.bin appears only when all files are extracted.
        QCOMPARE(std::filesystem::exists(destination + "/big.bin"), !selectedOnly);
        // The extraction dialog's caption comes first, then the progress dialog's.
        QCOMPARE(driver_->captions, (QStringList{"Extract to ...", QStringLiteral("Extract ...")}));
    }

    void selectedFilesIsOfferedOnlyWithASelection() {
        Start({QString::fromStdString(MakeImage("source.iso"))});
        // Starting values opposite to the expected ones make the test fail if the action never
        // runs.
        bool offered = true;
        bool chosenAll = false;
        // Nothing is selected in the list, so the dialog should disable the selected-files option
        // and default to all files.
        driver_->actions[QStringLiteral("TISOExtractForm")] = [&](QWidget& dialog) {
            offered =
                dialog.findChild<QRadioButton*>(QStringLiteral("SelRadioButton"))->isEnabled();
            chosenAll =
                dialog.findChild<QRadioButton*>(QStringLiteral("AllRadioButton"))->isChecked();
            // Defaults expected: open folder afterwards is on, overwrite is off.
            QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("FolderCheckBox"))->isChecked());
            QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("OWCheckBox"))->isChecked());
            Press(dialog, "BitBtn2");
        };
        window_->Extraction().Extract();
        QVERIFY(!offered);
        QVERIFY(chosenAll);
    }

    // The big file is in hand when Cancel is pressed: it is finished, the next is not begun.
    void cancelledExtractionFinishesTheFileInHand() {
        Start({QString::fromStdString(MakeImage("source.iso"))});
        const std::string destination = Path("out");
        std::filesystem::create_directories(destination);
        // big.bin is listed first so it is the file in hand when the canceller presses Cancel.
        SelectRows({"big.bin", "hello.txt"});
        canceller_ = std::make_unique<JobCanceller>();
        ExtractWith(destination, true, false);
        QCOMPARE(canceller_->presses, 1);
        QVERIFY(prompts_->errors.isEmpty());
        // Compared with the copy MakeImage kept outside the image, so big.bin must be complete,
        // not truncated.
        QCOMPARE(ReadAll(destination + "/big.bin"), ReadAll(Path("tree-big.bin")));
        QVERIFY(!std::filesystem::exists(destination + "/hello.txt"));
    }

    void failedExtractionShowsItsMessage() {
        Start({QString::fromStdString(MakeImage("source.iso"))});
        const std::string destination = Path("out");
        // A folder where the file goes.
        std::filesystem::create_directories(destination + "/hello.txt");
        ExtractWith(destination, false, true);
        QCOMPARE(prompts_->errors.size(), 1);
        QVERIFY(prompts_->errors[0].startsWith(
            QString::fromStdString(ResultMessage(ResultCode::kFailed))));
    }

    void extractSelectionCopiesTheSelectedEntriesOverExistingOnes() {
        Start({QString::fromStdString(MakeImage("source.iso"))});
        const std::string destination = Path("drag");
        std::filesystem::create_directories(destination);
        std::ofstream(destination + "/hello.txt") << "older";
        // With no selection the call extracts nothing and returns no names.
        QVERIFY(window_->Extraction()
                    .ExtractSelection(File("drag"), SelectionView::kList)
                    .names.isEmpty());
        // Selected in the reverse of the list's order, so the expected name order comes from the
        // list, not from this call.
        SelectRows({"sub", "hello.txt"});
        const ExtractedSelection extracted =
            window_->Extraction().ExtractSelection(File("drag"), SelectionView::kList);
        QVERIFY(extracted.outcome.Ok());
        // In the list's order: folders first.
        QCOMPARE(extracted.names, (QStringList{"sub", "hello.txt"}));
        QCOMPARE(ReadText(destination + "/hello.txt"), "hello");
        QCOMPARE(ReadText(destination + "/sub/inner.txt"), "inner");
    }

    // Nothing on this machine can open a folder (no launcher on PATH): the box says where the
    // extracted files are.
    void openingTheFolderWithoutALauncherSaysWhereItIs() {
        Start({QString::fromStdString(MakeImage("source.iso"))});
        // The old PATH is saved so it can be restored right after the extraction, before the
        // checks can return early.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", Path("no-programs-here").c_str());
        const std::string destination = Path("out");
        std::filesystem::create_directories(destination);
        // The fourth argument ticks the open-folder box.
        ExtractWith(destination, false, false, true);
        qputenv("PATH", path);
        // The error box must hold exactly the no-launcher text for the destination's URL.
        QCOMPARE(prompts_->errors, QStringList{NoLauncherText(QUrl::fromLocalFile(File("out")))});
        // The missing launcher does not undo the extraction itself.
        QCOMPARE(ReadText(destination + "/hello.txt"), "hello");
    }

  private:
    // Names are resolved inside the test's temporary folder.
    std::string Path(const char* name) const { return folder_->File(name); }

    // A missing file leaves the stream failed, so the result is an empty string rather than an
    // error.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Every job here starts from a window that opened without a message.
    void Start(const QStringList& arguments = {}) {
        WindowFixture::Start(arguments);
        QVERIFY(prompts_->errors.isEmpty());
    }

    // Any command other than 0 and 1 runs AnyFormatToIso; callers send the floppy command (3)
    // elsewhere.
    void RunConversionCommand(int command) {
        switch (command) {
            case 0:
                return window_->Conversions().IsoToBin();
            case 1:
                return window_->Conversions().BinToIso();
            default:
                return window_->Conversions().AnyFormatToIso();
        }
    }

    // Empty actions register the progress dialogs with the driver without pressing anything in
    // them; the floppy test sees their captions recorded.
    void WatchProgressCaptions() {
        driver_->actions[QStringLiteral("TISOConvertProgressForm")] = [](QWidget&) {};
        driver_->actions[QStringLiteral("TISOExtractNotifyForm")] = [](QWidget&) {};
    }

    // The watchers are registered again on each call, so Convert can be used alone.
    void Convert(int command, const std::string& source, const std::string& output) {
        WatchProgressCaptions();
        // Source and output are captured by value and typed into the fields before Convert is
        // pressed.
        driver_->actions[QStringLiteral("TISOConvertorForm")] = [=](QWidget& dialog) {
            SetText(dialog, "SrcFileEdit", QString::fromStdString(source));
            SetText(dialog, "DstFileEdit", QString::fromStdString(output));
            Press(dialog, "ConvertBitBtn");
        };
        RunConversionCommand(command);
    }

    // Matches each row's first-column text; names absent from the list are skipped silently.
    void SelectRows(const QStringList& names) {
        auto* list = window_->findChild<QTableView*>(QStringLiteral("ISOListView"));
        const QAbstractItemModel& model = *list->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (names.contains(model.index(row, 0).data().toString())) {
                // Select adds to any existing selection, and Rows marks the whole row.
                list->selectionModel()->select(
                    model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    // openFolder defaults to false, so the folder box is cleared whenever it is not asked for.
    void ExtractWith(const std::string& destination, bool selectedOnly, bool overwrite,
                     bool openFolder = false) {
        WatchProgressCaptions();
        driver_->actions[QStringLiteral("TISOExtractForm")] = [=](QWidget& dialog) {
            // The cast holds because this action is registered under the TISOExtractForm key.
            static_cast<TISOExtractForm&>(dialog).SetFolder(QString::fromStdString(destination));
            dialog
                .findChild<QRadioButton*>(selectedOnly ? QStringLiteral("SelRadioButton")
                                                       : QStringLiteral("AllRadioButton"))
                ->setChecked(true);
            dialog.findChild<QCheckBox*>(QStringLiteral("OWCheckBox"))->setChecked(overwrite);
            dialog.findChild<QCheckBox*>(QStringLiteral("FolderCheckBox"))->setChecked(openFolder);
            // OK starts the extraction with the choices set above.
            Press(dialog, "OkBitBtn");
        };
        window_->Extraction().Extract();
    }

    // An image made by another tool: hello.txt, sub/inner.txt and a 3 MB big.bin (kept beside
    // it as tree-big.bin).
    std::string MakeImage(const char* name) const {
        // The tree is rebuilt from scratch on each call and removed before returning, so only the
        // image and tree-big.bin remain.
        const std::string tree = folder_->File("tree");
        std::filesystem::create_directories(tree + "/sub");
        std::ofstream(tree + "/hello.txt") << "hello";
        std::ofstream(tree + "/sub/inner.txt") << "inner";
        // 3 << 20 is 3145728 bytes.
        WriteNoise(tree + "/big.bin", 3 << 20, 11);
        const std::string image = folder_->File(name);
        // Paths are wrapped in single quotes for the shell; a failure stops the whole test run,
        // since no test can go on without its image.
        if (!nerit::test::RunCommand("genisoimage -quiet -J -o '" + image + "' '" + tree + "'")) {
            qFatal("genisoimage failed");
        }
        // Moved out before the tree is removed so cancelledExtractionFinishesTheFileInHand can
        // compare against it.
        std::filesystem::rename(tree + "/big.bin", folder_->File("tree-big.bin"));
        std::filesystem::remove_all(tree);
        return image;
    }

    // Rebuilt in init() and released in cleanup().
    std::unique_ptr<DialogDriver> driver_;
    // Set only by the cancel tests; null everywhere else.
    std::unique_ptr<JobCanceller> canceller_;
};

}  // namespace nerit::ui

// Builds the application object the widgets need and runs every private slot; the .moc include is
// needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(nerit::ui::JobDialogsTest)
#include "job_dialogs_test.moc"
