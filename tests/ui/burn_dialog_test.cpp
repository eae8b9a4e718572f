// The "Burn CD!" dialog against emulated writers (no device node is scanned): what it offers
// for each writer and disc, a burn read back byte for byte and verified, a verify that catches
// a corrupt sector, a disc too small, a cancel, an erase, the close refusal while a worker runs,
// and "/cdburner" on the command line.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <future>
#include <memory>

#include "drive/cd_image_jobs.h"
#include "drive/drive_layer.h"
#include "drive/emulated_disc_factory.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/window_fixture.h"
#include "ui/iso_burn_cd_form.h"

namespace nerit::ui {

using nerit::test::ReadAll;
using nerit::test::RunCommand;
using nerit::test::ShellQuote;
using test::DialogDriver;

namespace {

// A burn of a few hundred sectors, a read back or an erase of the emulated writer.
constexpr int kWorkerEnds = 120000;  // ms
// The bytes a container never reads: the system area before the volume descriptors.
constexpr std::size_t kSystemAreaBytes = 32768;

template <typename T>
T* Control(QWidget& form, const char* name) {
    auto* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

bool Enabled(QWidget& form, const char* name) {
    return Control<QWidget>(form, name)->isEnabled();
}

QString DiscText(QWidget& form) {
    return Control<QLabel>(form, "discLabel")->text();
}

QColor DiscColour(QWidget& form) {
    return Control<QLabel>(form, "discLabel")->palette().color(QPalette::WindowText);
}

QStringList SpeedTexts(QWidget& form) {
    auto* speeds = Control<QComboBox>(form, "SpeedComboBox");
    QStringList texts;
    for (int item = 0; item < speeds->count(); ++item) {
        texts << speeds->itemText(item);
    }
    return texts;
}

QList<int> SpeedValues(QWidget& form) {
    auto* speeds = Control<QComboBox>(form, "SpeedComboBox");
    QList<int> values;
    for (int item = 0; item < speeds->count(); ++item) {
        values << speeds->itemData(item).toInt();
    }
    return values;
}

}  // namespace

class BurnDialogTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    void init() {
        SetUpWindow();
        // Never a real drive: only the emulated ones each test names.
        qputenv("NERITISO_DEVICE_PATHS", QByteArray(""));
        qputenv("NERITISO_EMULATED_DRIVES", QByteArray(""));
        drive::StartDriveLayer();
        driver_ = std::make_unique<DialogDriver>();
    }
    void cleanup() {
        driver_.reset();
        TearDownWindow();
    }

    // What the dialog offers once an image is named and a speed chosen, per writer and disc.
    void controlsFollowTheWriterAndDisc_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("features");
        QTest::addColumn<bool>("erase");
        QTest::addColumn<bool>("testWrite");
        QTest::addColumn<bool>("burn");
        QTest::addColumn<QString>("disc");
        QTest::addColumn<bool>("red");
        QTest::newRow("CD-R writer, blank CD-R")
            << "cdr"
            << "" << false << true << true << "CD-R disc in" << false;
        QTest::newRow("writer without test writing")
            << "cdrw"
            << "no-test-write" << true << false << true << "CD-RW disc in" << false;
        QTest::newRow("closed CD-R")
            << "closed-cdr"
            << "" << false << true << false << "The disc is not blank" << true;
        QTest::newRow("blank CD-RW") << "cdrw"
                                     << "" << true << true << true << "CD-RW disc in" << false;
        QTest::newRow("empty drive")
            << "empty"
            << "" << false << true << false << "No CD-R/RW disc in" << true;
    }
    void controlsFollowTheWriterAndDisc() {
        QFETCH(QString, kind);
        QFETCH(QString, features);
        QFETCH(bool, erase);
        QFETCH(bool, testWrite);
        QFETCH(bool, burn);
        QFETCH(QString, disc);
        QFETCH(bool, red);
        UseDrives({MakeDisc("writer.disc", kind.toStdString(), features.toStdString())});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, MakeImage());
        QCOMPARE(Enabled(form, "EraseBitBtn"), erase);
        QCOMPARE(Enabled(form, "TestWriteCheckBox"), testWrite);
        QCOMPARE(Enabled(form, "BurnBitBtn"), burn);
        QCOMPARE(DiscText(form), disc);
        QCOMPARE(DiscColour(form), red ? QColor(Qt::red) : QColor(Qt::blue));
        QCOMPARE(prompts_->notices, QStringList());
    }

    // Without write speed descriptors: every even multiple of 1X up to the maximum write
    // speed; none selected at first, and Burn waits for a choice.
    void speedsFromTheMaximumWaitForAChoice() {
        UseDrives({MakeDisc("writer.disc", "cdr", "no-speed-list,max-write=1764")});
        TISOBurnCDForm form(*prompts_);
        QCOMPARE(SpeedTexts(form), (QStringList{"2X", "4X", "6X", "8X", "10X"}));
        QCOMPARE(SpeedValues(form), (QList<int>{352, 704, 1056, 1408, 1760}));
        QCOMPARE(Control<QComboBox>(form, "SpeedComboBox")->currentIndex(), -1);
        QVERIFY(!Enabled(form, "BurnBitBtn"));
        Control<QLineEdit>(form, "ISONameEdit")->setText(QString::fromStdString(MakeImage()));
        QVERIFY(!Enabled(form, "BurnBitBtn"));
        Control<QComboBox>(form, "SpeedComboBox")->setCurrentIndex(1);
        QVERIFY(Enabled(form, "BurnBitBtn"));
        QCOMPARE(Control<QComboBox>(form, "SpeedComboBox")->currentIndex(), 1);
    }

    void noWriterSaysSoOnce() {
        TISOBurnCDForm form(*prompts_);
        QCOMPARE(prompts_->notices,
                 QStringList{QStringLiteral("Information: Not found CD-R/RW Driver!")});
        for (const char* control :
             {"EraseBitBtn", "BurnBitBtn", "TestWriteCheckBox", "ProofCheckBox", "SpeedComboBox"}) {
            QVERIFY2(!Enabled(form, control), control);
        }
        QCOMPARE(DiscText(form), QStringLiteral("No CD-R/RW disc in"));
        Control<QLineEdit>(form, "ISONameEdit")->setText(QStringLiteral("image.iso"));
        QCOMPARE(prompts_->notices.size(), 1);
    }

    // The chooser offers every image kind, then all files.
    void browsePutsTheChosenImageIn() {
        UseDrives({MakeDisc("writer.disc", "cdr")});
        TISOBurnCDForm form(*prompts_);
        prompts_->files = {File("chosen.iso")};
        test::Press(form, "BrowserBtn");
        QCOMPARE(Control<QLineEdit>(form, "ISONameEdit")->text(), File("chosen.iso"));
        QCOMPARE(prompts_->fileChoices.at(0).filter,
                 QStringLiteral("Win ISO Files (*.iso *.bin *.nrg *.cif *.vcd *.fcd *.mdf);;"
                                "All Files (*)"));
    }

    // The disc read back holds the image's logical sectors, and the status line says the
    // burn was verified.
    void burnReadsBackAsTheImage() {
        const std::string image = MakeImage();
        const std::string disc = MakeDisc("writer.disc", "cdr");
        UseDrives({disc});
        {
            TISOBurnCDForm form(*prompts_);
            ChooseImageAndSpeed(form, image);
            QVERIFY(Control<QCheckBox>(form, "VerifyCheckBox")->isChecked());
            Burn(form, QStringLiteral("Burn CD! (Success)"));
            QCOMPARE(prompts_->errors, QStringList());
            QVERIFY(Control<QLabel>(form, "StatusLabel")->text().endsWith(" verified"));
            QCOMPARE(Control<QPushButton>(form, "CloseBitBtn")->text(), QStringLiteral("&Close"));
            QVERIFY(Enabled(form, "CloseBitBtn"));
        }
        // The system area too: the disc is the image, byte for byte.
        QVERIFY(ReadBack(disc) == ReadAll(image));
    }

    void corruptSectorFailsTheVerify() {
        const std::string disc = MakeDisc("writer.disc", "cdr", "", {"corrupt=20"});
        UseDrives({disc});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, MakeImage());
        Burn(form, QStringLiteral("Burn CD! (Failure)"));
        QCOMPARE(prompts_->errors.size(), 1);
        QVERIFY2(prompts_->errors[0].contains(QStringLiteral("20")),
                 qPrintable(prompts_->errors[0]));
    }

    void imageTooLargeForTheDisc() {
        const std::string image = MakeImage();
        const auto sectors = static_cast<std::uint32_t>(std::filesystem::file_size(image) / 2048);
        // The Part's rule: an image fits only below the disc's capacity plus 150 sectors.
        UseDrives({MakeDisc("writer.disc", "cdr", "", {}, sectors - 150)});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, image);
        Burn(form, QStringLiteral("Burn CD! (Failure)"));
        QCOMPARE(prompts_->errors.value(0).section('\n', 0, 0),
                 QStringLiteral("No enough disk space!"));
    }

    // Close becomes Cancel while burning; pressed at the first figures it stops the burn,
    // and no box is shown. The worker waits until the press is in.
    void cancelStopsTheBurnQuietly() {
        UseDrives({MakeDisc("writer.disc", "cdr")});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, MakeImage());
        auto pressed = std::make_shared<std::promise<void>>();
        bool wasCancel = false;
        connect(
            &form, &TISOBurnCDForm::ProgressPosted, &form,
            [&form, &wasCancel, pressed, first = std::make_shared<bool>(true)] {
                if (std::exchange(*first, false)) {
                    auto* close = Control<QPushButton>(form, "CloseBitBtn");
                    wasCancel = close->text() == QStringLiteral("&Cancel");
                    QTest::mouseClick(close, Qt::LeftButton);
                    pressed->set_value();
                }
            },
            Qt::QueuedConnection);
        connect(
            &form, &TISOBurnCDForm::ProgressPosted, &form,
            [released = pressed->get_future().share(), first = std::make_shared<bool>(true)] {
                if (std::exchange(*first, false)) {
                    released.wait();
                }
            },
            Qt::DirectConnection);
        Burn(form, QStringLiteral("Burn CD! (Cancel)"));
        QVERIFY(wasCancel);
        QCOMPARE(prompts_->errors, QStringList());
    }

    // A burned CD-RW blanked in the dialog is blank again and can be burned once more.
    void eraseMakesTheCdRwBlank() {
        UseDrives({MakeDisc("writer.disc", "cdrw")});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, MakeImage());
        Burn(form, QStringLiteral("Burn CD! (Success)"));
        QCOMPARE(DiscText(form), QStringLiteral("CD-RW disc in, but not blank"));
        QVERIFY(!Enabled(form, "BurnBitBtn"));
        test::Press(form, "EraseBitBtn");
        QCOMPARE(Control<QLabel>(form, "StatusLabel")->text(), QStringLiteral("Erasing now ..."));
        QVERIFY(!Enabled(form, "CloseBitBtn"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.WorkerRunning(), kWorkerEnds);
        QCOMPARE(DiscText(form), QStringLiteral("CD-RW disc in"));
        QVERIFY(Enabled(form, "BurnBitBtn"));
        QVERIFY(Enabled(form, "CloseBitBtn"));
        QCOMPARE(Control<QLabel>(form, "StatusLabel")->text(), QStringLiteral("Erasing now ..."));
    }

    // Neither the window's close nor Esc ends the dialog while a burn runs.
    void closingIsRefusedWhileAWorkerRuns() {
        UseDrives({MakeDisc("writer.disc", "cdr")});
        TISOBurnCDForm form(*prompts_);
        ChooseImageAndSpeed(form, MakeImage());
        form.show();
        auto released = std::make_shared<std::promise<void>>();
        connect(
            &form, &TISOBurnCDForm::ProgressPosted, &form,
            [gate = released->get_future().share(), first = std::make_shared<bool>(true)] {
                if (std::exchange(*first, false)) {
                    gate.wait();
                }
            },
            Qt::DirectConnection);
        test::Press(form, "BurnBitBtn");
        QVERIFY(form.WorkerRunning());
        QVERIFY(!form.close());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        released->set_value();
        QTRY_VERIFY_WITH_TIMEOUT(!form.WorkerRunning(), kWorkerEnds);
        QVERIFY(form.close());
    }

    // The switch in any letter case shows the dialog alone, and the application quits once
    // it has closed.
    void cdburnerShowsTheDialogAlone_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("lower case") << "/cdburner";
        QTest::newRow("upper case") << "/CDBURNER";
    }
    void cdburnerShowsTheDialogAlone() {
        QFETCH(QString, argument);
        UseDrives({MakeDisc("writer.disc", "cdr")});
        driver_->actions[QStringLiteral("TISOBurnCDForm")] = [](QWidget& dialog) {
            test::Press(dialog, "CloseBitBtn");
        };
        Start({argument});
        QCOMPARE(driver_->captions, QStringList{QStringLiteral("Burn CD!")});
        QVERIFY(!window_->isVisible());
        // A quit that never came would leave the loop to this guard.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(kWorkerEnds);
        QCOMPARE(QApplication::exec(), 0);
    }

    // The Tools menu and the toolbar carry the command.
    void commandOpensTheDialog() {
        UseDrives({MakeDisc("writer.disc", "cdr")});
        Start();
        driver_->actions[QStringLiteral("TISOBurnCDForm")] = [](QWidget& dialog) {
            test::Press(dialog, "CloseBitBtn");
        };
        auto* burn = window_->findChild<QAction*>(QStringLiteral("BurnCDfromISO"));
        QVERIFY(burn != nullptr);
        QCOMPARE(burn->text(), QStringLiteral("Burn CD with ISO ..."));
        burn->trigger();
        QCOMPARE(driver_->captions, QStringList{QStringLiteral("Burn CD!")});
    }

  private:
    void ChooseImageAndSpeed(QWidget& form, const std::string& image) {
        Control<QLineEdit>(form, "ISONameEdit")->setText(QString::fromStdString(image));
        auto* speeds = Control<QComboBox>(form, "SpeedComboBox");
        if (speeds->count() > 0) {
            speeds->setCurrentIndex(0);
        }
    }
    void Burn(TISOBurnCDForm& form, const QString& caption) {
        QVERIFY(Enabled(form, "BurnBitBtn"));
        test::Press(form, "BurnBitBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!form.WorkerRunning(), kWorkerEnds);
        QCOMPARE(form.windowTitle(), caption);
    }
    // The whole disc as readcd's copy gives it.
    std::vector<std::uint8_t> ReadBack(const std::string& disc) const {
        drive::CDC_CDROM_INFO info = drive::OpenDriveAt(disc);
        if (!info.Usable()) {
            qFatal("cannot open %s", disc.c_str());
        }
        const std::string copy = Path("readback.iso");
        const drive::CdImageResult read = drive::MakeImageThread(*info.handle, copy, Job());
        if (!read.Ok()) {
            qFatal("read back failed: %s", read.cause.c_str());
        }
        return ReadAll(copy);
    }
    void UseDrives(const std::vector<std::string>& discs) {
        QByteArray list;
        for (const std::string& disc : discs) {
            list += (list.isEmpty() ? "" : ":") + QByteArray::fromStdString(disc);
        }
        qputenv("NERITISO_EMULATED_DRIVES", list);
    }
    // The disc state file of an emulated writer with features, holding a disc of kind.
    std::string MakeDisc(const std::string& name, const std::string& kind,
                         const std::string& features = {},
                         const std::vector<std::string>& faults = {},
                         std::uint32_t sectors = drive::kDefaultBlankSectors) const {
        const std::string disc = Path(name);
        drive::EmulatedDiscRecipe recipe;
        recipe.kind = drive::EmulatedDiscKindNamed(kind).value();
        recipe.sectors = sectors;
        if (!features.empty()) {
            recipe.writer = drive::EmulatedWriterNamed(features).value();
        }
        for (const std::string& fault : faults) {
            recipe.faults.push_back(drive::EmulatedFaultNamed(fault).value());
        }
        std::string error;
        if (!drive::MakeEmulatedDisc(disc, recipe, error)) {
            qFatal("no disc %s: %s", disc.c_str(), error.c_str());
        }
        return disc;
    }
    // A few hundred sectors of files, with noise in the system area (genisoimage -G), as a
    // hybrid image has boot code and partitions there.
    std::string MakeImage() const {
        const std::string tree = Path("tree");
        const std::string image = Path("image.iso");
        if (std::filesystem::exists(image)) {
            return image;
        }
        std::filesystem::create_directories(tree + "/DOCS");
        nerit::test::WriteNoise(tree + "/README.TXT", 5000, 1);
        nerit::test::WriteNoise(tree + "/DOCS/BIG.BIN", 600000, 2);
        nerit::test::WriteNoise(Path("system-area"), kSystemAreaBytes, 3);
        if (!RunCommand("genisoimage -quiet -R -G " + ShellQuote(Path("system-area")) + " -o " +
                        ShellQuote(image) + " " + ShellQuote(tree))) {
            qFatal("genisoimage failed");
        }
        return image;
    }

    std::unique_ptr<DialogDriver> driver_;
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::BurnDialogTest)
#include "burn_dialog_test.moc"
