// neritiso: the editor's window.
#include <QApplication>
#include <QSettings>
#include <QStyleFactory>
#include <csignal>

#include "core/disposal_service.h"
#include "ui/dialog_prompts.h"
#include "ui/iso_maker_form.h"

int main(int argc, char** argv) {
    // A save that passes the file size limit fails with its message instead of ending the
    // program with its work unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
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
        window.show();
        window.Start(QApplication::arguments().mid(1));
        status = QApplication::exec();
    }
    // Replaced documents may still be going away in the background.
    nerit::DisposalService::Shared().Drain();
    return status;
}
