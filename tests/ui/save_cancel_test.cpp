// The save dialog's Cancel, pressed while the save runs: Save As leaves an existing target byte
// for byte and a new one unmade, Save leaves the image as it was, no temporary file stays, no
// error is shown, and the window keeps its changes; the close query then keeps the window open.
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/result_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/window_fixture.h"
#include "ui/iso_maker_form.h"

namespace nerit::ui {

using nerit::test::ReadAll;
using test::FakePrompts;
using test::JobCanceller;

class SaveCancelTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    void init() {
        SetUpWindow();
        canceller_ = std::make_unique<JobCanceller>();
    }
    void cleanup() {
        window_.reset();
        DisposalService::Shared().Drain();
        canceller_.reset();
        TearDownWindow();
    }

    void cancelledSaveLeavesTheFilesAsTheyWere_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("Save As over an existing file") << false << true;
        QTest::newRow("Save As a new file") << false << false;
        QTest::newRow("Save in place") << true << true;
    }
    void cancelledSaveLeavesTheFilesAsTheyWere() {
        QFETCH(bool, inPlace);
        QFETCH(bool, targetExists);
        const std::string image = MakeImage("open.iso");
        const std::string target = inPlace ? image : Path("target.iso");
        if (targetExists && !inPlace) {
            std::ofstream(target, std::ios::binary) << std::string(4096, '\7');
        }
        const std::vector<std::uint8_t> before = ReadAll(target);
        Start({QString::fromStdString(image)});
        Modify();
        const NeritISOControl* held = &window_->Document();
        const std::vector<std::string> names = folder_->EntryNames();
        if (inPlace) {
            window_->Commands().Save();
        } else {
            prompts_->files = {QString::fromStdString(target)};
            window_->Commands().SaveAs();
        }
        QCOMPARE(canceller_->presses, 1);
        QVERIFY(canceller_->offeredWhenPressed);
        QVERIFY(canceller_->withdrawnAfterPress);
        QVERIFY(prompts_->errors.isEmpty());
        QCOMPARE(ReadAll(target), before);
        QCOMPARE(std::filesystem::exists(target), targetExists);
        QCOMPARE(folder_->EntryNames(), names);
        QCOMPARE(&window_->Document(), held);
        QVERIFY(window_->Document().Modified());
        QVERIFY(window_->Document().Root()->FindChild("extra.txt") != nullptr);
    }

    // Yes to "Do you want to save" and a cancelled save: the changes are neither saved nor
    // dropped, so the window stays.
    void cancelledSaveInTheCloseQueryKeepsTheWindow() {
        Start();
        window_->show();
        Modify();
        prompts_->answers = {Answer::kYes};
        prompts_->files = {File("never.iso")};
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());
        QCOMPARE(canceller_->presses, 1);
        QVERIFY(prompts_->errors.isEmpty());
        QVERIFY(!std::filesystem::exists(Path("never.iso")));
        QVERIFY(window_->Document().Modified());
    }

  private:
    // Enough data that the save has work left after its first report.
    void Modify() {
        const std::string extra = Path("extra.txt");
        std::ofstream{extra};
        std::filesystem::resize_file(extra, 3 << 20);
        QCOMPARE(window_->Document().Root()->AddFromDisk(extra).result, ResultCode::kSuccess);
    }

    // A small image made by another tool.
    std::string MakeImage(const char* name) const {
        const std::string tree = folder_->File("tree");
        std::filesystem::create_directories(tree);
        std::ofstream(tree + "/hello.txt") << "hello";
        const std::string image = folder_->File(name);
        if (!nerit::test::RunCommand("genisoimage -quiet -J -o '" + image + "' '" + tree + "'")) {
            qFatal("genisoimage failed");
        }
        std::filesystem::remove_all(tree);
        return image;
    }

    std::unique_ptr<JobCanceller> canceller_;
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::SaveCancelTest)
#include "save_cancel_test.moc"
