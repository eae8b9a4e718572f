// "Make ISO from CDROM" against emulated drives (no device node is scanned): the dialog lists
// the drives and offers OK only with a name and a drive; the command copies a data disc into
// an image equal to the one the disc was pressed from, exports a boot image, and shows the
// reader's message for an empty drive and "Failed to make ISO!" after a cancel, which Esc
// asks for too.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "drive/drive_layer.h"
#include "drive/emulated_disc_factory.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/window_fixture.h"
#include "ui/cdrom_progress_form.h"
#include "ui/make_from_cdrom_form.h"

namespace nerit::ui {

using nerit::test::ReadAll;
using nerit::test::RunCommand;
using nerit::test::ShellQuote;
using test::DialogDriver;
using test::JobCanceller;
using test::Press;

namespace {

constexpr std::size_t kFloppyBytes = 1474560;

}  // namespace

class CdromDialogsTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    void init() {
        SetUpWindow();
        // Never a real drive: only the emulated ones each test names.
        qputenv("NERITISO_DEVICE_PATHS", QByteArray(""));
        qputenv("NERITISO_EMULATED_DRIVES", QByteArray(""));
        // As the program's start does.
        drive::StartDriveLayer();
        driver_ = std::make_unique<DialogDriver>();
    }
    void cleanup() {
        driver_.reset();
        TearDownWindow();
    }

    void comboListsTheEmulatedDrives() {
        UseDrives({MakeDisc("data.disc", "data", MakeDataImage())});
        TISOMakeFromCDRomForm form(*prompts_);
        auto* combo = form.findChild<QComboBox*>(QStringLiteral("DriverComboBox"));
        const auto& drives = drive::DriveLayer::Shared().DriveList();
        QCOMPARE(combo->count(), 1);
        QCOMPARE(drives.size(), std::size_t{1});
        QCOMPARE(combo->itemText(0), QString::fromStdString(drives[0].name));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(form.SelectedDrive() != nullptr);
        QCOMPARE(form.SelectedDrive()->path, Path("data.disc"));
    }

    void okNeedsANameAndADrive_data() {
        QTest::addColumn<bool>("withDrive");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("drive and name") << true << "copy.iso" << true;
        QTest::newRow("drive, no name") << true << "" << false;
        QTest::newRow("name, no drive") << false << "copy.iso" << false;
        QTest::newRow("neither") << false << "" << false;
    }
    void okNeedsANameAndADrive() {
        QFETCH(bool, withDrive);
        QFETCH(QString, name);
        QFETCH(bool, offered);
        if (withDrive) {
            UseDrives({MakeDisc("empty.disc", "empty")});
        }
        TISOMakeFromCDRomForm form(*prompts_);
        auto* ok = form.findChild<QPushButton*>(QStringLiteral("OKBitBtn"));
        QVERIFY(!ok->isEnabled());
        form.findChild<QLineEdit*>(QStringLiteral("ISONameEdit"))->setText(name);
        QCOMPARE(ok->isEnabled(), offered);
    }

    // The browse button's chooser: an ISO name, asked before an existing file is replaced.
    void browsePutsTheChosenNameIn() {
        UseDrives({MakeDisc("empty.disc", "empty")});
        TISOMakeFromCDRomForm form(*prompts_);
        prompts_->files = {File("chosen.iso")};
        Press(form, "SpeedButton1");
        QCOMPARE(form.OutputPath(), File("chosen.iso"));
        QCOMPARE(prompts_->fileChoices.at(0).defaultSuffix, QStringLiteral("iso"));
        QCOMPARE(prompts_->fileChoices.at(0).filter, QStringLiteral("ISO Image(*.iso)"));
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("OKBitBtn"))->isEnabled());
    }

    // The copy equals the image the disc was pressed from, as bytes and as isoinfo lists it;
    // no error is shown and the window's document stays the empty one.
    void copyOfADataDiscIsItsImage() {
        const std::string image = MakeDataImage();
        UseDrives({MakeDisc("data.disc", "data", image)});
        Start();
        MakeIsoFromCdrom(Path("copy.iso"), true);
        QCOMPARE(prompts_->errors, QStringList());
        QVERIFY(ReadAll(Path("copy.iso")) == ReadAll(image));
        QVERIFY(RunCommand("isoinfo -R -l -i " + ShellQuote(Path("copy.iso")) +
                           " | grep -q README.TXT"));
        QCOMPARE(window_->windowTitle().contains(QStringLiteral("copy.iso")), false);
    }

    void bootImageOfABootableDisc() {
        const std::string image = MakeBootImage();
        UseDrives({MakeDisc("boot.disc", "data", image)});
        Start();
        MakeIsoFromCdrom(Path("boot.img"), false);
        QCOMPARE(prompts_->errors, QStringList());
        QCOMPARE(std::filesystem::file_size(Path("boot.img")), kFloppyBytes);
        QVERIFY(ReadAll(Path("boot.img")) == ReadAll(Path("tree-boot/floppy.img")));
    }

    void failuresShowTheReadersMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("makeCdImage");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty drive, copy") << "empty" << true << "No CD in CD-ROM";
        QTest::newRow("empty drive, boot") << "empty" << false << "No CD in CD-ROM";
        QTest::newRow("data disc, no boot record")
            << "data" << false << "Not found boot volume,this is nonbootable CD!";
    }
    void failuresShowTheReadersMessage() {
        QFETCH(QString, kind);
        QFETCH(bool, makeCdImage);
        QFETCH(QString, message);
        UseDrives({MakeDisc("disc", kind.toStdString(), MakeDataImage())});
        Start();
        MakeIsoFromCdrom(Path("out.iso"), makeCdImage);
        QCOMPARE(prompts_->errors.size(), 1);
        QCOMPARE(prompts_->errors[0].section(QLatin1Char('\n'), 0, 0), message);
    }

    void cancelledCopyShowsFailedToMakeIso() {
        UseDrives({MakeDisc("data.disc", "data", MakeDataImage())});
        Start();
        JobCanceller canceller;
        MakeIsoFromCdrom(Path("copy.iso"), true);
        QCOMPARE(canceller.presses, 1);
        QCOMPARE(prompts_->errors, QStringList{QStringLiteral("Failed to make ISO!")});
    }

    // Esc in the progress dialog is its Cancel: a job that runs until cancelled ends so.
    void escapeCancelsTheRead() {
        TISOMakeFromCDRomForm choice(*prompts_);
        TISOCDRomProgressForm progress(choice);
        driver_->actions[QStringLiteral("TISOCDRomProgressForm")] = [](QWidget& dialog) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        const Outcome outcome = progress.Run([](const Job& job) -> Outcome {
            while (!job.CancelRequested()) {
                std::this_thread::yield();
            }
            return ResultCode::kCancelled;
        });
        QVERIFY(outcome.Cancelled());
        QCOMPARE(driver_->captions, QStringList{QStringLiteral("Import ISO from CDROM ....")});
    }

    // Cancel in the choice dialog reads nothing and makes no file.
    void cancelInTheChoiceReadsNothing() {
        UseDrives({MakeDisc("data.disc", "data", MakeDataImage())});
        Start();
        driver_->actions[QStringLiteral("TISOMakeFromCDRomForm")] = [this](QWidget& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("ISONameEdit"))->setText(File("no.iso"));
            Press(dialog, "BitBtn3");
        };
        Tool("Make ISO from CDROM")->trigger();
        QCOMPARE(driver_->captions, QStringList{QStringLiteral("Make ISO From CDRom")});
        QVERIFY(!std::filesystem::exists(Path("no.iso")));
        QCOMPARE(prompts_->errors, QStringList());
    }

    // A disc named on the command line opens as an untitled image: its files are there, and
    // Save asks for a new file rather than writing to the drive.
    void aDiscOnTheCommandLineOpensUntitled() {
        const std::string disc = MakeDisc("data.disc", "data", MakeDataImage());
        Start({QString::fromStdString(disc)});
        QCOMPARE(prompts_->errors, QStringList());
        QVERIFY(window_->Document().HasImage());
        QVERIFY(window_->Document().IsUntitled());
        QVERIFY(window_->Document().Root()->FindChild("README.TXT") != nullptr);
        nerit::test::WriteNoise(Path("new.txt"), 100, 4);
        QCOMPARE(window_->Document().Root()->AddFromDisk(Path("new.txt")).result,
                 ResultCode::kSuccess);
        window_->Commands().Save();
        QCOMPARE(prompts_->choosers, QStringList{QStringLiteral("Save ISO File")});
    }

  private:
    QAction* Tool(const QString& caption) const {
        for (QAction* action : window_->findChildren<QAction*>()) {
            if (action->text() == caption) {
                return action;
            }
        }
        return nullptr;
    }
    // Runs the command with the choice dialog filled in and OK pressed; the progress dialog
    // ends by itself.
    void MakeIsoFromCdrom(const std::string& output, bool makeCdImage) {
        driver_->actions[QStringLiteral("TISOMakeFromCDRomForm")] = [output,
                                                                     makeCdImage](QWidget& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("ISONameEdit"))
                ->setText(QString::fromStdString(output));
            dialog
                .findChild<QRadioButton*>(makeCdImage ? QStringLiteral("CDImageRadioButton")
                                                      : QStringLiteral("RadioButton2"))
                ->setChecked(true);
            Press(dialog, "OKBitBtn");
        };
        Tool(QStringLiteral("Make ISO from CDROM"))->trigger();
        QCOMPARE(driver_->captions.value(0), QStringLiteral("Make ISO From CDRom"));
    }
    void UseDrives(const std::vector<std::string>& discs) {
        QByteArray list;
        for (const std::string& disc : discs) {
            list += (list.isEmpty() ? "" : ":") + QByteArray::fromStdString(disc);
        }
        qputenv("NERITISO_EMULATED_DRIVES", list);
    }
    // The disc state file of an emulated drive holding a disc of kind, made from image.
    std::string MakeDisc(const std::string& name, const std::string& kind,
                         const std::string& image = {}) const {
        const std::string disc = Path(name);
        drive::EmulatedDiscRecipe recipe;
        recipe.kind = drive::EmulatedDiscKindNamed(kind).value();
        recipe.image = image;
        std::string error;
        if (!drive::MakeEmulatedDisc(disc, recipe, error)) {
            qFatal("no disc %s: %s", disc.c_str(), error.c_str());
        }
        return disc;
    }
    std::string MakeDataImage() const {
        const std::string tree = Path("tree-data");
        std::filesystem::create_directories(tree + "/DOCS");
        nerit::test::WriteNoise(tree + "/README.TXT", 5000, 1);
        nerit::test::WriteNoise(tree + "/DOCS/BIG.BIN", 300000, 2);
        return Pressed(tree, "data.iso", "");
    }
    std::string MakeBootImage() const {
        const std::string tree = Path("tree-boot");
        std::filesystem::create_directories(tree);
        nerit::test::WriteNoise(tree + "/floppy.img", kFloppyBytes, 3);
        return Pressed(tree, "boot.iso", "-b floppy.img -c boot.cat");
    }
    std::string Pressed(const std::string& tree, const std::string& name,
                        const std::string& options) const {
        const std::string image = Path(name);
        if (!RunCommand("genisoimage -quiet -R " + options + " -o " + ShellQuote(image) + " " +
                        ShellQuote(tree))) {
            qFatal("genisoimage failed");
        }
        return image;
    }

    std::unique_ptr<DialogDriver> driver_;
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::CdromDialogsTest)
#include "cdrom_dialogs_test.moc"
