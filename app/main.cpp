// neritiso: the editor's window.
#include <QApplication>
#include <QSettings>
#include <QStyleFactory>
#include <csignal>

#include "app/program_options.h"
#include "core/disposal_service.h"
#include "drive/drive_layer.h"
#include "ui/dialog_prompts.h"
#include "ui/iso_maker_form.h"
#include "ui/quit_signals.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    if (const std::optional<int> status = nerit::app::AnswerTerminalOption(argc, argv)) {
        return *status;
    }
    // A save that passes the file size limit fails with its message instead of ending the
    // program with its work unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    // On the main thread before the window exists, as the drive dialogs expect.
    nerit::drive::StartDriveLayer();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NeritISO"));
    QApplication::setOrganizationName(QStringLiteral("NeritISO"));
    QApplication::setApplicationDisplayName(QStringLiteral("NeritISO"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    int status = 0;
    {
        QSettings settings;
        nerit::ui::DialogPrompts prompts;
        nerit::ui::TISOMakerForm window(prompts, settings);
        // A stop signal closes the window as Exit does, so the workspace folder goes with it.
        const nerit::ui::QuitSignals quitSignals;
        QObject::connect(&quitSignals, &nerit::ui::QuitSignals::quitRequested, &window,
                         &QWidget::close);
        const QStringList arguments = QApplication::arguments().mid(1);
        if (!nerit::ui::TISOMakerForm::BurnerAlone(arguments)) {
            window.show();
        }
        window.Start(arguments);
        status = QApplication::exec();
    }
    // Replaced documents may still be going away in the background.
    nerit::DisposalService::Shared().Drain();
    return status;
}
