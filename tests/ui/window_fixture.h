// What each window test starts from and gives back: a scratch folder, settings of its own (so
// no user's Reopen list is touched), prompts the test answers, and the window once the test
// makes it. Giving them back destroys the window first and waits for the folders it handed
// to background disposal, so nothing outlives the test that made it.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "core/disposal_service.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_prompts.h"
#include "ui/iso_maker_form.h"

namespace nerit::ui {

class WindowFixture {
  protected:
    void SetUpWindow() {
        folder_ = std::make_unique<nerit::test::TempDir>();
        settings_ = std::make_unique<QSettings>(File("settings.ini"), QSettings::IniFormat);
        prompts_ = std::make_unique<test::FakePrompts>();
    }
    void TearDownWindow() {
        window_.reset();
        DisposalService::Shared().Drain();
        settings_.reset();
        prompts_.reset();
        folder_.reset();
    }
    // Makes the window and starts it with arguments, as the program does.
    void Start(const QStringList& arguments = {}) {
        window_ = std::make_unique<TISOMakerForm>(*prompts_, *settings_);
        window_->Start(arguments);
    }
    std::string Path(const std::string& name) const { return folder_->File(name); }
    QString File(const std::string& name) const { return QString::fromStdString(Path(name)); }

    std::unique_ptr<nerit::test::TempDir> folder_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<test::FakePrompts> prompts_;
    std::unique_ptr<TISOMakerForm> window_;
};

}  // namespace nerit::ui
